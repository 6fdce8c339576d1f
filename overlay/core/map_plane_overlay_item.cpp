/*
 * Draws a picture, with an optional background beneath it, in a fixed rectangle of the screen.
 * Setters store the rectangle and two texture ids under the item's lock; Layout copies them out
 * through the locked getters, finds and uploads the textures and lays out one quad per layer. The
 * quad builders pull their textures from m_frameBackground and m_framePicture, so Layout must set
 * these before it calls layoutQuad. SetCrossImageData takes another path: it decodes two images,
 * brings both to RGBA8, merges them in memory, creates a texture from the result and makes that
 * the picture.
 */
#include "overlay/core/map_plane_overlay_item.h"

#include <stdlib.h>
#include <string.h>

#include <utility>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/map_base_overlay.h"
#include "qtk/codec/image_decoder.h"
#include "qtk/codec/pixel_format.h"
#include "render/system/texture.h"

namespace veld {
namespace {

constexpr char kPlaneTag[] = "overlay.plane";
constexpr char kPlaneFrameTag[] = "overlay.vector";
constexpr int32_t kRgbBytes = 3;
constexpr int kPlaneMatrixSize = 16;
constexpr uint32_t kPlaneQuadColor = 0xFFFFFFFFu;

// Holds the item's lock to the end of the enclosing scope. It uses `this` and a fixed variable
// name, so it fits member functions only, once per scope.
#define PLANE_LOCKED() ItemLock itemLock_(this, __LINE__)
#define PLANE_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

uint32_t FormatCodeOf(int32_t format) {
  const int32_t code = vitrel::GetGLFormatCode(format);
  // A negative code has its high bits set and would pass the bit tests below, so it becomes 0,
  // which matches no format.
  return code < 0 ? 0u : static_cast<uint32_t>(code);
}

bool DecodeEncoded(vitrel::ImageDecoder& decoder, const void* data, uint32_t length, bool png) {
  const bool decoded = png ? decoder.CreateFromPNG(data, length) : decoder.CreateFromJPEG(data, length);
  if (!decoded) {
    VELD_LOGI(kPlaneTag, png ? " CreateFromPNG false" : " CreateFromJPG false");
    return false;
  }
  // Either format bit is enough here. PlaneImageToRgba8 later narrows the choice to exactly RGBA8
  // and RGB8.
  if ((FormatCodeOf(decoder.format) & kPlaneDecodedFormatBits) != 0 && decoder.width != 0 && decoder.height != 0) {
    return true;
  }
  VELD_LOGI(kPlaneTag,
            png ? " CreateFromPNG false width = %x height = %d" : " CreateFromJPG false width = %x height = %d",
            static_cast<unsigned>(decoder.width), static_cast<int>(decoder.height));
  return false;
}

// The column-major matrix that carries screen pixels (y down) of a
// width x height screen to clip space, depth z' = -0.5 z + 0.5.
void ScreenToClip(float width, float height, float out[kPlaneMatrixSize]) {
  memset(out, 0, sizeof(float) * kPlaneMatrixSize);
  // With a width of 1080, x = 0 maps to -1, x = 540 to 0 and x = 1080 to 1. The negative y scale
  // puts y = 0 at the top (1) and y = height at the bottom (-1). Both sizes must be above zero,
  // which Layout checks first.
  out[0] = 2.0f / width;
  out[5] = -2.0f / height;
  out[10] = -0.5f;
  out[12] = -1.0f;
  out[13] = 1.0f;
  out[14] = 0.5f;
  out[15] = 1.0f;
}

}  // namespace

// `width` and `height` count only for raw RGBA; PNG and JPEG bring their own size. A refused raw
// image leaves the decoder's size and format fields as they were.
bool decoderImage(vitrel::ImageDecoder& decoder, const void* data, uint32_t length, int32_t kind, int32_t width,
                  int32_t height) {
  if (data == nullptr || length == 0) return false;
  switch (kind) {
    case kOverlayIconJPG:
      return DecodeEncoded(decoder, data, length, false);
    case kOverlayIconPNG:
      return DecodeEncoded(decoder, data, length, true);
    case kOverlayIconRGBA: {
      // The decoder keeps its size in 16-bit fields, so a larger side would be cut by the casts
      // below.
      if (width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX) return false;
      // The product needs 64 bits: 65535 x 65535 x 4 is 17179344900, far beyond 32 bits.
      const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kPlaneRgbaBytes;
      // A 2 x 3 image must bring exactly 24 bytes. The size limit is inclusive, so 4096 x 4096,
      // which is 64 MiB, still passes.
      if (bytes != length || bytes > kPlaneMaxImageBytes) return false;
      void* copy = malloc(length);
      if (copy == nullptr) return false;
      memcpy(copy, data, length);
      // On success the block belongs to the decoder's pixels and must not be freed here; on
      // failure it is still ours.
      if (!decoder.pixels.SetData(copy, length, vitrel::kDataBlockTakeOver)) {
        free(copy);
        return false;
      }
      decoder.width = static_cast<uint16_t>(width);
      decoder.height = static_cast<uint16_t>(height);
      decoder.format = vitrel::kPixelFormatRGBA8;
      decoder.row_size = static_cast<uint32_t>(width) * kPlaneRgbaBytes;
      decoder.has_alpha = 1;
      return true;
    }
    default:
      return false;
  }
}

bool PlaneImageToRgba8(const vitrel::ImageDecoder& decoder, std::vector<uint8_t>& out) {
  // Emptied before the first check, so a refused image cannot leave older pixels in `out`.
  out.clear();
  const uint32_t code = FormatCodeOf(decoder.format);
  const bool rgba = decoder.format == vitrel::kPixelFormatRGBA8;
  const bool rgb = decoder.format == vitrel::kPixelFormatRGB8;
  if (!rgba && !rgb) return false;
  // The 3-byte family is told by its format-code bit; the two must agree.
  if (rgb != ((code & kPlaneThreeByteFormatBit) != 0)) return false;
  const uint64_t pixels = static_cast<uint64_t>(decoder.width) * decoder.height;
  const uint64_t outBytes = pixels * kPlaneRgbaBytes;
  if (pixels == 0 || outBytes > kPlaneMaxImageBytes) return false;
  const uint64_t step = rgb ? kRgbBytes : kPlaneRgbaBytes;
  const uint8_t* in = static_cast<const uint8_t*>(decoder.pixels.data());
  // The size fields do not prove that the bytes are there: a 10 x 10 RGB image must hold at least
  // 300 before the loop or the memcpy reads them.
  if (in == nullptr || decoder.pixels.size() < pixels * step) return false;
  out.resize(static_cast<size_t>(outBytes));
  if (rgba) {
    memcpy(out.data(), in, out.size());
    return true;
  }
  // Source and target advance by different steps: pixel 2 is read from bytes 6 to 8 and written to
  // bytes 8 to 11.
  for (uint64_t i = 0; i < pixels; ++i) {
    out[i * kPlaneRgbaBytes] = in[i * kRgbBytes];
    out[i * kPlaneRgbaBytes + 1] = in[i * kRgbBytes + 1];
    out[i * kPlaneRgbaBytes + 2] = in[i * kRgbBytes + 2];
    out[i * kPlaneRgbaBytes + 3] = kPlaneOpaqueAlpha;
  }
  return true;
}

bool MergePlaneImages(std::vector<uint8_t>& picture, const std::vector<uint8_t>& background, uint64_t pixelCount) {
  // Dividing the limit instead of multiplying the count keeps a huge count from wrapping round.
  // The most that passes is 16777216 pixels.
  if (pixelCount > kPlaneMaxImageBytes / kPlaneRgbaBytes) return false;
  const uint64_t bytes = pixelCount * kPlaneRgbaBytes;
  if (picture.size() < bytes || background.size() < bytes) return false;
  for (uint64_t i = 0; i < bytes; i += kPlaneRgbaBytes) {
    uint8_t* p = &picture[i];
    // The match is exact, without tolerance: (255, 0, 255) over a background of (10, 20, 30)
    // becomes (10, 20, 30), while (254, 0, 255) stays as it is.
    if (p[0] == kPlaneKeyRed && p[1] == kPlaneKeyGreen && p[2] == kPlaneKeyBlue) {
      p[0] = background[i];
      p[1] = background[i + 1];
      p[2] = background[i + 2];
    }
    // Done for replaced and kept pixels alike, so the alpha of both source images is dropped.
    p[3] = kPlaneOpaqueAlpha;
  }
  return true;
}

MapPlaneOverLayItem::MapPlaneOverLayItem(int32_t priority, bool lock)
    : MapBaseOverlayItem(priority, lock),
      m_backgroundQuad(std::make_unique<QuadMeshBuilder>(kPlaneQuadCapacity)),
      m_pictureQuad(std::make_unique<QuadMeshBuilder>(kPlaneQuadCapacity)) {
  addItemType(kMapOverlayItemTypePlane);
  // The lambda reads the member when it is called, not when it is set here, so one provider serves
  // every frame. It ignores the texture name.
  m_backgroundQuad->setTextureProvider([this](vitrel::Framework*, const std::string&) { return m_frameBackground; });
  m_pictureQuad->setTextureProvider([this](vitrel::Framework*, const std::string&) { return m_framePicture; });
}

MapPlaneOverLayItem::~MapPlaneOverLayItem() = default;

IMapView* MapPlaneOverLayItem::ownerView() const {
  // Null stands for an item without an owner as well as for an owner without a view; Layout draws
  // nothing in either case.
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

void MapPlaneOverLayItem::setPlaneItemScreenCoord(int32_t winx, int32_t winy) {
  VELD_LOGI(kPlaneTag, "[this=%p]winx = %d, winy = %d", static_cast<void*>(this), winx, winy);
  PLANE_LOCKED();
  m_winx = winx;
  m_winy = winy;
}

// Zero and negative sizes are stored as given. Layout is what refuses them.
void MapPlaneOverLayItem::setPlaneItemScreenSize(int32_t win_width, int32_t win_height) {
  VELD_LOGI(kPlaneTag, "[this=%p]win_width = %d, win_height = %d", static_cast<void*>(this), win_width, win_height);
  PLANE_LOCKED();
  m_winWidth = win_width;
  m_winHeight = win_height;
}

// A negative id means no background, and the picture is then drawn alone.
void MapPlaneOverLayItem::setTextureBkResId(int32_t id) {
  VELD_LOGI(kPlaneTag, "[this=%p]bkResId = %d", static_cast<void*>(this), id);
  PLANE_LOCKED();
  m_bkResId = id;
}

void MapPlaneOverLayItem::setTextureResId(int32_t id) {
  VELD_LOGI(kPlaneTag, "[this=%p]resId = %d", static_cast<void*>(this), id);
  PLANE_LOCKED();
  m_resId = id;
}

void MapPlaneOverLayItem::getPlaneItemScreenRect(int32_t& winx, int32_t& winy, int32_t& win_width,
                                                 int32_t& win_height) const {
  // One lock covers all four reads, so a setter cannot change the position or the size halfway
  // through them.
  PLANE_LOCKED();
  winx = m_winx;
  winy = m_winy;
  win_width = m_winWidth;
  win_height = m_winHeight;
}

int32_t MapPlaneOverLayItem::getTextureBkResId() const {
  PLANE_LOCKED_READ();
  return m_bkResId;
}

int32_t MapPlaneOverLayItem::getTextureResId() const {
  PLANE_LOCKED_READ();
  return m_resId;
}

// Decoding and merging run without the item's lock, which is taken only to store the new id. Until
// the texture exists under the requested id, the item goes on showing what it had.
bool MapPlaneOverLayItem::SetCrossImageData(OverlayTextureParam& picture, OverlayTextureParam& background,
                                            IMapOverLayTextureCache* cache) {
  if (cache == nullptr) {
    VELD_LOGI(kPlaneTag, "[this=%p]SetCrossImageData pTexCache NULL", static_cast<void*>(this));
    return false;
  }
  // The sizes are signed and are cast to unsigned below, so negative ones must stop here.
  if (picture.dataBuffer == nullptr || picture.dataSize <= 0 || background.dataBuffer == nullptr ||
      background.dataSize <= 0 || picture.resID == kOverlayTextureInvalidResID2) {
    return false;
  }
  vitrel::ImageDecoder pictureImage;
  vitrel::ImageDecoder backgroundImage;
  if (!decoderImage(pictureImage, picture.dataBuffer, static_cast<uint32_t>(picture.dataSize), picture.iconType,
                    picture.width, picture.height) ||
      !decoderImage(backgroundImage, background.dataBuffer, static_cast<uint32_t>(background.dataSize),
                    background.iconType, background.width, background.height)) {
    return false;
  }
  // The merge pairs pixels by index alone, so images of equal area but different shape, such as
  // 200 x 100 and 100 x 200, would mix unrelated places.
  if (pictureImage.width != backgroundImage.width || pictureImage.height != backgroundImage.height) return false;
  // Both go to RGBA8 first, so images of different layouts merge pixel by
  // pixel and nothing is written past the receiving buffer.
  std::vector<uint8_t> merged;
  std::vector<uint8_t> backgroundRgba;
  if (!PlaneImageToRgba8(pictureImage, merged) || !PlaneImageToRgba8(backgroundImage, backgroundRgba)) return false;
  const uint64_t pixelCount = static_cast<uint64_t>(pictureImage.width) * pictureImage.height;
  if (!MergePlaneImages(merged, backgroundRgba, pixelCount)) return false;

  // Works on a copy, so the caller's buffer pointer, size and icon type stay untouched; only the
  // error code is handed back.
  OverlayTextureParam param = picture;
  // `merged` is local: the pointer is good during createTexture and must not be kept after this
  // method returns.
  param.dataBuffer = merged.data();
  // The cast cannot overflow, because PlaneImageToRgba8 caps the image at 64 MiB.
  param.dataSize = static_cast<int32_t>(merged.size());
  param.width = pictureImage.width;
  param.height = pictureImage.height;
  param.iconType = kOverlayIconRGBA;
  const int32_t created = cache->createTexture(param, picture.resID);
  // Copied before the result is tested, so the caller also gets the code of a failed creation.
  picture.errorCode = param.errorCode;
  if (created != picture.resID) return false;
  PLANE_LOCKED();
  // Only the picture id changes. A background id set earlier stays in force and Layout still looks
  // it up.
  m_resId = created;
  return true;
}

vitrel::SmartPtr<vitrel::Texture> MapPlaneOverLayItem::readyTexture(IMapView* view, int32_t id) const {
  if (id < 0) return vitrel::SmartPtr<vitrel::Texture>();
  vitrel::SmartPtr<OverlayTextureHandler> handler = GetMapBusinessMessageFacet(view);
  vitrel::SmartPtr<IOverlayTexture> texture = handler ? handler->findTexture(id) : vitrel::SmartPtr<IOverlayTexture>();
  // A failed upload yields null, not an error: the layer is left out of this frame and the next
  // Layout asks again.
  if (!texture || !texture->uploadTexture(view)) return vitrel::SmartPtr<vitrel::Texture>();
  return texture->GetTexture();
}

void MapPlaneOverLayItem::Layout(vitrel::LayoutParameter* layout) {
  IMapView* view = ownerView();
  if (view == nullptr || layout == nullptr || !isItemVisible() || !ZoomState().isInZoomRange()) return;
  if (view->isGhostDrawState() && !ZoomState().isShowInStateMode()) return;
  int32_t winx = 0, winy = 0, width = 0, height = 0;
  // From here on Layout uses copies, so setters on other threads are not held up while the
  // textures are looked up and uploaded.
  getPlaneItemScreenRect(winx, winy, width, height);
  const int32_t resId = getTextureResId();
  const int32_t bkResId = getTextureBkResId();
  // The picture is required and the background is not: a background without a picture is never
  // drawn.
  if (resId < 0 || width <= 0 || height <= 0) return;
  m_framePicture = readyTexture(view, resId);
  if (!m_framePicture) return;
  IMapViewPosture* posture = view->getPosture();
  if (posture == nullptr) return;
  float screenW = 0.0f;
  float screenH = 0.0f;
  posture->getScreenSize(screenW, screenH);
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
  // ScreenToClip divides by both values.
  if (!(screenW > 0.0f) || !(screenH > 0.0f)) return;
  float matrix[kPlaneMatrixSize];
  ScreenToClip(screenW, screenH, matrix);
  const float x0 = static_cast<float>(winx);
  const float y0 = static_cast<float>(winy);
  // Added in 64 bits, because a corner near 2147483647 plus the width would overflow int32_t.
  const float x1 = static_cast<float>(static_cast<int64_t>(winx) + width);
  const float y1 = static_cast<float>(static_cast<int64_t>(winy) + height);
  vitrel::Framework* framework = view->GetMapEnv();
  // The background goes under the picture; a missing or not yet uploaded
  // one only drops that layer.
  m_frameBackground = readyTexture(view, bkResId);
  const bool bkIsReady =
      m_frameBackground && m_backgroundQuad->layoutQuad(layout, framework, x0, y0, x1, y1, matrix, kPlaneQuadColor);
  m_pictureQuad->layoutQuad(layout, framework, x0, y0, x1, y1, matrix, kPlaneQuadColor);
  VELD_LOGI(kPlaneFrameTag, "[this=%p]planeOverLay draw in, bkIsReady=%d", static_cast<void*>(this), bkIsReady ? 1 : 0);
  // The overlay textures keep the render textures alive for the frame.
  m_frameBackground = nullptr;
  m_framePicture = nullptr;
}

}  // namespace veld
