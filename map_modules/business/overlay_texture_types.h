// The overlay icon textures of a map view as the view's facets and the
// overlay items see them: the parameter record an icon is created from, the
// anchor table, the texture interface and the interface of the view's
// texture cache. The implementations live with the overlays.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/system/texture.h"

namespace veld {

class IMapView;

// Where the anchor point of an icon lies (x grows right, y grows down).
enum MapOverlayIconAnchor : int32_t {
  kMapOverlayIconAnchorTopLeft = 0,
  kMapOverlayIconAnchorTopRight = 1,
  kMapOverlayIconAnchorBottomLeft = 2,
  kMapOverlayIconAnchorBottomRight = 3,
  kMapOverlayIconAnchorCenter = 4,
  kMapOverlayIconAnchorBottomCenter = 5,
  kMapOverlayIconAnchorTopCenter = 6,
  kMapOverlayIconAnchorLeftCenter = 7,
  kMapOverlayIconAnchorRightCenter = 8,
  // (xRatio x width, yRatio x height) from the top-left corner, each ratio
  // clamped to [0, 1].
  kMapOverlayIconAnchorCustom = 9,
};

// Kinds of icon data.
enum OverlayTextureIconType : int32_t {
  kOverlayIconPVR = 0,
  kOverlayIconPNG = 1,
  kOverlayIconRGBA = 2,
  kOverlayIconJPG = 3,
  kOverlayIconRawData = 4,
  kOverlayIconRawDataHalf = 5,
  kOverlayIconNone = 6,
  kOverlayIconWebpRGBA = 7,
};

// Ids that never name a texture.
inline constexpr int32_t kOverlayTextureInvalidResID = -1;
inline constexpr int32_t kOverlayTextureInvalidResID2 = -999;
inline bool IsInvalidOverlayTextureResID(int64_t id) {
  return id == kOverlayTextureInvalidResID || id == kOverlayTextureInvalidResID2;
}

// Error codes the cache writes into OverlayTextureParam::errorCode.
enum OverlayTextureErrorCode : int32_t {
  kOverlayTextureErrorInvalidResID = 0,
  kOverlayTextureErrorCacheFull = 1,
  kOverlayTextureErrorBMPNotR8G8B8A8 = 2,
};

// An area of the image that taps report by id, in image pixels from the
// top-left corner.
struct OverlayTextureClickArea {
  int32_t areaId = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// An area of the image where a tap does not hit the icon.
struct OverlayTextureExcludedArea {
  int32_t id = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// What an icon texture is made from. The data is borrowed for the call; the
// texture and the cache write `width`, `height`, `isPreMulAlpha` and
// `errorCode` back.
struct OverlayTextureParam {
  int32_t resID = kOverlayTextureInvalidResID;
  const uint8_t* dataBuffer = nullptr;
  int32_t dataSize = 0;
  int32_t anchorType = kMapOverlayIconAnchorCenter;
  int32_t width = 0;
  int32_t height = 0;
  float xRatio = 0.5f;
  float yRatio = 0.5f;
  int32_t iconType = kOverlayIconPNG;
  bool isGenMipmaps = false;
  bool isRepeat = false;
  int32_t errorCode = -1;
  char name[64] = {};
  bool isPreMulAlpha = false;
  std::vector<OverlayTextureClickArea> clickAreas;
  std::vector<OverlayTextureExcludedArea> clickExcludedAreas;
};

// A screen rectangle of an icon.
struct OverlayTextureRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// One icon image with its placement rule (a counted engine object).
class IOverlayTexture : public vitrel::RefCounted {
 public:
  ~IOverlayTexture() override {}

  virtual void setUserData(void* data) = 0;
  virtual void* getUserData() const = 0;
  virtual int32_t getResID() const = 0;
  // The image's own size.
  virtual void getSize(int32_t& width, int32_t& height) const = 0;
  // The padded size of the texture.
  virtual void getTextureSize(int32_t& width, int32_t& height) const = 0;
  virtual void getAnchorRatio(float& x, float& y) const = 0;
  // calcRect with the image's own size.
  virtual OverlayTextureRect getRect(float x, float y, float scale) = 0;
  // The rectangle of a w x h icon scaled by `scale` whose anchor lies at
  // (x, y); anchor 9 clamps the stored ratios to [0, 1] and keeps them.
  virtual OverlayTextureRect calcRect(int32_t w, int32_t h, float x, float y, float scale) = 0;
  virtual int32_t getAnchorType() const = 0;
  // Whether the pixels carry premultiplied alpha.
  virtual bool isPreMulAlpha() const = 0;
  // Areas of the image where a tap does not hit the icon.
  virtual const std::vector<OverlayTextureExcludedArea>& getClickExcludedAreas() const = 0;
  // A copy of the areas of the image that taps report by id.
  virtual void copyClickAreas(std::vector<OverlayTextureClickArea>& out) const = 0;
  // Queues the pixels once for the creation of the GPU texture on the
  // render thread; true when they are (or were) queued.
  virtual bool uploadTexture(IMapView* view) = 0;
  // A new reference to the render texture.
  virtual vitrel::SmartPtr<vitrel::Texture> GetTexture() = 0;
};

// The overlay textures of one view by 64-bit id; the id's upper 32 bits name
// a group that destroyTextures removes at once.
class IMapOverLayTextureCache {
 public:
  virtual ~IMapOverLayTextureCache() {}

  // The param's resID, or -1 (errorCode set for refusals).
  virtual int32_t createTexture(OverlayTextureParam& param, int64_t uniqueResID) = 0;
  // True when a texture with the id exists and its new data decoded.
  virtual bool updateTexture(OverlayTextureParam& param, int64_t uniqueResID) = 0;
  virtual bool destroyTexture(int64_t uniqueResID) = 0;
  virtual vitrel::SmartPtr<IOverlayTexture> findTexture(int64_t uniqueResID) = 0;
  // Every texture of a group (all for group 0); then the pending ones.
  virtual void destroyTextures(int32_t group) = 0;
  virtual void uploadTextures(IMapView* view) = 0;
  virtual uint32_t getCapacity() const = 0;
  virtual uint32_t getTextureCount() const = 0;
  // Releases the textures destroyed since the last call.
  virtual void releasePendingTextures() = 0;
};

}  // namespace veld
