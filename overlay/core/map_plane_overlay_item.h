// The screen plane item: a picture fixed to a window rectangle of the
// screen. Guidance uses it for the raster junction image, which is merged
// from an arrow picture and a background picture: the picture's magenta
// (255, 0, 255) pixels take the background's colour.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "canvas/quad_mesh_builder.h"
#include "map_modules/business/overlay_texture_types.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"

namespace vitrel {
class ImageDecoder;
}  // namespace vitrel

namespace veld {

// The colour of the picture's pixels that show the background instead.
inline constexpr uint8_t kPlaneKeyRed = 255;
inline constexpr uint8_t kPlaneKeyGreen = 0;
inline constexpr uint8_t kPlaneKeyBlue = 255;
inline constexpr uint8_t kPlaneOpaqueAlpha = 255;
// Packed format-code bits of the decoded formats a plane image may have
// (8-bit RGBA and RGB families), and the bit of the 3-byte family.
inline constexpr uint32_t kPlaneDecodedFormatBits = 0x300000;
inline constexpr uint32_t kPlaneThreeByteFormatBit = 0x200000;
// Largest plane image, in RGBA8 bytes (a full-screen picture of a large
// device is about 16 MB); larger images are refused before any allocation.
inline constexpr uint64_t kPlaneMaxImageBytes = 64ull * 1024 * 1024;
inline constexpr int32_t kPlaneRgbaBytes = 4;
inline constexpr int32_t kPlaneNoTexture = -1;
// The screen quad builder keeps this many renderers for reuse.
inline constexpr size_t kPlaneQuadCapacity = 8;

// Decodes one image of the kind `kind` into `decoder`: PNG (kOverlayIconPNG)
// and JPEG (kOverlayIconJPG), gzip-wrapped or not, accepted only in an
// 8-bit RGBA or RGB format with a non-zero size; raw RGBA (kOverlayIconRGBA)
// of `width` x `height` whose length is exactly width x height x 4, copied
// into a buffer the decoder owns. False for any other kind and for bad data.
bool decoderImage(vitrel::ImageDecoder& decoder, const void* data, uint32_t length, int32_t kind, int32_t width,
                  int32_t height);

// The decoded pixels as tight RGBA8 rows: RGBA8 as they are, RGB8 with an
// opaque alpha. False (out emptied) for another format, an image over
// kPlaneMaxImageBytes or pixels shorter than the size says.
bool PlaneImageToRgba8(const vitrel::ImageDecoder& decoder, std::vector<uint8_t>& out);

// Merges two RGBA8 images of `pixelCount` pixels in place into `picture`:
// a picture pixel of exactly (255, 0, 255) takes the background's R, G, B;
// alpha becomes 255 everywhere. False, nothing written, when either buffer
// holds fewer than pixelCount x 4 bytes.
bool MergePlaneImages(std::vector<uint8_t>& picture, const std::vector<uint8_t>& background, uint64_t pixelCount);

class MapPlaneOverLayItem : public MapBaseOverlayItem {
 public:
  MapPlaneOverLayItem(int32_t priority, bool lock);
  ~MapPlaneOverLayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;

  // The rectangle's top-left corner in screen pixels.
  void setPlaneItemScreenCoord(int32_t winx, int32_t winy);
  void setPlaneItemScreenSize(int32_t win_width, int32_t win_height);
  void setTextureBkResId(int32_t id);
  void setTextureResId(int32_t id);
  // Merges `picture` with `background` (same size) and creates the texture
  // of the picture's id from the result in `cache`; on success the item
  // shows that texture. The image bytes are outside data.
  bool SetCrossImageData(OverlayTextureParam& picture, OverlayTextureParam& background, IMapOverLayTextureCache* cache);

  void getPlaneItemScreenRect(int32_t& winx, int32_t& winy, int32_t& win_width, int32_t& win_height) const;
  int32_t getTextureBkResId() const;
  int32_t getTextureResId() const;

 private:
  IMapView* ownerView() const;
  // The overlay texture `id` of the view, uploaded for drawing; null when it
  // does not exist or is not ready.
  vitrel::SmartPtr<vitrel::Texture> readyTexture(IMapView* view, int32_t id) const;

  int32_t m_winx = 0;
  int32_t m_winy = 0;
  int32_t m_winWidth = 0;
  int32_t m_winHeight = 0;
  int32_t m_bkResId = kPlaneNoTexture;
  int32_t m_resId = kPlaneNoTexture;
  // The textures of the frame being laid out, handed to the quad builders.
  vitrel::SmartPtr<vitrel::Texture> m_frameBackground;
  vitrel::SmartPtr<vitrel::Texture> m_framePicture;
  std::unique_ptr<QuadMeshBuilder> m_backgroundQuad;
  std::unique_ptr<QuadMeshBuilder> m_pictureQuad;
};

}  // namespace veld
