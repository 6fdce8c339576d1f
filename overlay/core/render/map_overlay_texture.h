// An overlay icon texture: the image of an icon with its anchor. The pixels
// stay in main memory, padded to a power-of-two size where the sampler
// repeats or builds mipmaps, until uploadTexture hands them over once for
// the creation of the GPU texture on the render thread (into the render
// texture the object took at construction). The per-view texture cache
// creates, fills, replaces and resets textures; the overlay items read them
// while they lay out and draw icons. A texture made with a lock (every
// texture of a cache) runs its decoders, uploads and getters under it, so
// the app's texture calls and the items' reads may come from different
// threads.
//
// Outside data: every size is checked in 64 bits, a side may not exceed
// kOverlayTextureMaxSide, a texture may not exceed kOverlayTextureMaxBytes,
// and raw data must hold the bytes its format needs; refusals answer false
// and leave the previous pixels as they were.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "map_modules/business/overlay_texture_types.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class RenderSystem;
class ResourceQueue;
class Texture;
class TextureResource;
}  // namespace vitrel

namespace veld {

// Limits of icon images.
inline constexpr int32_t kOverlayTextureMaxSide = 4096;
inline constexpr uint64_t kOverlayTextureMaxBytes = 64ull * 1024 * 1024;

// Storage codes of the pixel block.
enum OverlayTextureStorage : int32_t {
  kOverlayStorageRGB = 3,
  kOverlayStorageRGBA = 4,
  kOverlayStorageRaw = 5,
  kOverlayStorageRawHalf = 6,
};

// Sampler presets of the uploaded texture and its trace id.
inline constexpr int32_t kOverlaySamplerRepeatMipmaps = 11;
inline constexpr int32_t kOverlaySamplerRepeat = 8;
inline constexpr int32_t kOverlaySamplerMipmaps = 2;
inline constexpr int32_t kOverlaySamplerPlain = 7;
inline constexpr int32_t kOverlayTextureTraceId = 2011;

// Where the image lies in its texture.
struct TexturePadding {
  int32_t row = 0;     // image's top row in the texture
  int32_t column = 0;  // image's left column in the texture
  int32_t width = 0;   // texture width
  int32_t height = 0;  // texture height
};

// The texture size and the image offset for an image of w x h: the image
// itself without mipmaps and repeat; otherwise the next powers of two, the
// image placed so that its anchor falls on the same relative point of the
// texture. False when the offset lies outside the texture or a side is not
// positive.
bool calcTexturePadding(int32_t anchor, int32_t w, int32_t h, bool mipmaps, bool repeat, TexturePadding* out,
                        float xRatio, float yRatio);

class CMapOverlayTexture : public IOverlayTexture {
 public:
  // Takes the render system's empty texture as the render texture (none
  // without a render system).
  explicit CMapOverlayTexture(vitrel::RenderSystem* renderSystem);
  ~CMapOverlayTexture() override;
  CMapOverlayTexture(const CMapOverlayTexture&) = delete;
  CMapOverlayTexture& operator=(const CMapOverlayTexture&) = delete;

  // The id, and the lock when `useLock` (the cache always asks for it).
  void setResID(int32_t resID, bool useLock);
  // Fills the texture from `param` with the decoder of its icon type;
  // `clearFirst` empties the pixel state first (updates). Writes the
  // decoded size of PNG and JPEG data and a cleared isPreMulAlpha for
  // encoded data back into `param`. The decoder's result.
  bool setTextureParam(OverlayTextureParam& param, bool clearFirst);
  // Drops the render texture, sets the id to -1 and empties the pixels.
  void reset();
  // Empty state: no pixels, anchor 4, ratios 0.5, sizes 0, not uploaded.
  void clearData();
  void setName(const char* name);
  const char* getName() const { return m_name; }

  bool doSetTextureByPVR(const uint8_t* data, int32_t size, int32_t anchor, float xRatio, float yRatio,
                         bool isGenMipmaps, bool isRepeat);
  bool doSetTextureByPNG(const uint8_t* data, int32_t size, int32_t anchor, float xRatio, float yRatio,
                         bool isGenMipmaps, bool isRepeat);
  bool doSetTextureByJPG(const uint8_t* data, int32_t size, int32_t anchor, float xRatio, float yRatio,
                         bool isGenMipmaps, bool isRepeat);
  bool doSetTextureByBMP(const uint8_t* data, int32_t size, int32_t anchor, int32_t width, int32_t height, float xRatio,
                         float yRatio, bool isGenMipmaps, bool isRepeat);
  bool doSetTextureByBMP_WEBP(const uint8_t* data, int32_t size, int32_t anchor, int32_t width, int32_t height,
                              float xRatio, float yRatio, bool isGenMipmaps, bool isRepeat);
  bool doSetTextureByRawData(const uint8_t* data, int32_t size, int32_t anchor, int32_t width, int32_t height,
                             float xRatio, float yRatio, bool isGenMipmaps, bool isRepeat);
  bool doSetTextureByRawDataHalf(const uint8_t* data, int32_t size, int32_t anchor, int32_t width, int32_t height,
                                 float xRatio, float yRatio, bool isGenMipmaps, bool isRepeat);

  // IOverlayTexture.
  void setUserData(void* data) override { m_userData = data; }
  void* getUserData() const override { return m_userData; }
  int32_t getResID() const override;
  void getSize(int32_t& width, int32_t& height) const override;
  void getTextureSize(int32_t& width, int32_t& height) const override;
  void getAnchorRatio(float& x, float& y) const override;
  OverlayTextureRect getRect(float x, float y, float scale) override;
  OverlayTextureRect calcRect(int32_t w, int32_t h, float x, float y, float scale) override;
  int32_t getAnchorType() const override;
  // Through the resource queue of the view's engine environment.
  bool uploadTexture(IMapView* view) override;
  vitrel::SmartPtr<vitrel::Texture> GetTexture() override;

  // uploadTexture into `queue` (commits the texture resource to it). Once
  // uploaded: true, and a committed resource that the queue dropped
  // uncreated is committed to `queue` again.
  bool uploadTexture(vitrel::ResourceQueue* queue);

  // Owner-side state (read where the texture is filled).
  bool isUploaded() const { return m_uploaded; }
  bool isRepeat() const { return m_isRepeat; }
  bool isGenMipmaps() const { return m_isGenMipmaps; }
  bool isPreMulAlpha() const override { return m_isPreMulAlpha; }
  int32_t getStorageCode() const { return m_storage; }
  // The pixel block (null once uploaded) and its size.
  const uint8_t* getPixels() const { return m_pixels.get(); }
  int32_t getPixelBytes() const { return m_pixelBytes; }
  const std::vector<OverlayTextureClickArea>& getClickAreas() const { return m_clickAreas; }
  const std::vector<OverlayTextureExcludedArea>& getClickExcludedAreas() const override { return m_clickExcludedAreas; }
  // Under the texture's lock.
  void copyClickAreas(std::vector<OverlayTextureClickArea>& out) const override;

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const { free(p); }
  };
  using PixelBlock = std::unique_ptr<uint8_t[], FreeDeleter>;

  // Holds the texture's lock (when it has one) for a scope.
  using Guard = qtk::OptionalAutoLock;

  // The decoders' common steps for an image of w x h with `bpp` bytes a
  // pixel in `data` (rows top to bottom, `dataBytes` at least w x h x bpp):
  // 3 bytes are stored as RGB, 4 as RGBA.
  // `adopt` (may be null) owns `data`: an image that needs no padding
  // takes that block over instead of a copy.
  bool storePixels(const uint8_t* data, uint64_t dataBytes, int32_t size, int32_t anchor, int32_t w, int32_t h,
                   int32_t bpp, float xRatio, float yRatio, bool isGenMipmaps, bool isRepeat,
                   PixelBlock* adopt = nullptr);
  // PNG and JPEG through the generic image decoder.
  bool decodeEncoded(const char* kind, const uint8_t* data, int32_t size, int32_t anchor, float xRatio, float yRatio,
                     bool isGenMipmaps, bool isRepeat);
  bool storeRaw(const char* kind, int32_t storage, int32_t bpp, const uint8_t* data, int32_t size, int32_t anchor,
                int32_t width, int32_t height, float xRatio, float yRatio, bool isGenMipmaps, bool isRepeat);
  void clearPixelsLocked();

  int32_t m_resID = kOverlayTextureInvalidResID;
  bool m_uploaded = false;
  bool m_isRepeat = true;
  bool m_isGenMipmaps = false;
  bool m_isPreMulAlpha = true;
  void* m_userData = nullptr;
  vitrel::SmartPtr<vitrel::Texture> m_renderTexture;
  // The wrapper the last upload committed, until the queue has created it:
  // one it dropped (not created in its frame's budget, or failed) is
  // committed again at the next upload, so that the pixels it holds still
  // reach the render texture.
  vitrel::SmartPtr<vitrel::TextureResource> m_committed;
  float m_xRatio = 0.5f;
  float m_yRatio = 0.5f;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_anchorType = kMapOverlayIconAnchorCenter;
  PixelBlock m_pixels;
  int32_t m_pixelBytes = 0;
  int32_t m_textureWidth = 0;
  int32_t m_textureHeight = 0;
  std::unique_ptr<qtk::Mutex> m_lock;
  char m_name[64] = {};
  int32_t m_storage = kOverlayStorageRGBA;
  int32_t m_dataSize = 0;
  std::vector<OverlayTextureClickArea> m_clickAreas;
  std::vector<OverlayTextureExcludedArea> m_clickExcludedAreas;
};

}  // namespace veld
