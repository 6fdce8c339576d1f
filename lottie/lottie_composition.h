// A Lottie document's top level read into a composition: canvas size,
// frame range and rate, the top-level layer records, the assets
// (precompositions and images) and the named markers; and the layer
// records with their identity, kind, parent link, timing, solid colour and
// size. Only the subset the player plays is read; other members are
// ignored.
#pragma once

#include <cjson/cJSON.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lottie/lottie_ref.h"
#include "qtk/refcount.h"

namespace orvo {
namespace lottie {

class Composition;
class AnimatableTransform;
struct Mask;
template <typename T, typename Animation>
class AnimatableValue;
class FloatKeyframeAnimation;
class ShapeItem;

// Layer types of "ty"; anything else is read but not drawn.
inline constexpr int32_t kLayerTypePrecomp = 0;
inline constexpr int32_t kLayerTypeSolid = 1;
inline constexpr int32_t kLayerTypeImage = 2;
inline constexpr int32_t kLayerTypeNull = 3;
inline constexpr int32_t kLayerTypeShape = 4;
inline constexpr int32_t kLayerTypeUnknown = 6;
// Track mattes of "tt"; other values mean no matte.
inline constexpr int32_t kMatteAlpha = 1;
inline constexpr int32_t kMatteAlphaInverted = 2;
inline constexpr int32_t kMatteNone = 3;
// The largest float: the open end of the last visibility keyframe.
inline constexpr float kLottieFrameForever = 3.4028235e38f;
inline constexpr char kRootLayerName[] = "__container";

inline constexpr uint8_t kLottieOpaque = 255;

// A colour as bytes alpha, red, green, blue.
struct Color {
  uint8_t a = 0;
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};

inline bool operator==(const Color& x, const Color& y) { return x.a == y.a && x.r == y.r && x.g == y.g && x.b == y.b; }

// One visibility span of a layer: the value from frame `startFrame` up to
// `endFrame`.
struct VisibilitySpan {
  float startFrame = 0.0f;
  float endFrame = 0.0f;
  float value = 0.0f;
};

class LayerModel : public qtk::RefBase {
 public:
  static LottieRef<LayerModel> Parse(Composition* composition, const cJSON* json);
  static LottieRef<LayerModel> MakeRoot(Composition* composition);

  Composition* composition = nullptr;
  std::string name;
  std::string refId;
  int32_t index = 0;
  int32_t parent = -1;
  int32_t type = kLayerTypeUnknown;
  int32_t matteType = kMatteNone;
  int32_t solidWidth = 0;
  int32_t solidHeight = 0;
  Color solidColor;
  int32_t width = 0;
  int32_t height = 0;
  float timeStretch = 1.0f;
  float startTime = 0.0f;
  // "hd": kept on the record for the layers that draw it.
  bool hidden = false;
  // "ks"; none when absent (the layer takes its parent's matrix).
  LottieRef<AnimatableTransform> transform;
  // "tm", in seconds.
  LottieRef<AnimatableValue<float, FloatKeyframeAnimation>> timeRemap;
  std::vector<std::unique_ptr<Mask>> masks;
  std::vector<VisibilitySpan> inOutKeyframes;
  // "shapes" of a shape layer.
  std::vector<LottieRef<ShapeItem>> shapes;

  bool HasMatte() const { return matteType == kMatteAlpha || matteType == kMatteAlphaInverted; }
  // Whether the runtime layers make a layer of this type.
  bool IsDrawnType() const { return type >= kLayerTypePrecomp && type <= kLayerTypeShape; }

 protected:
  ~LayerModel() override;
};

struct ImageAsset {
  std::string id;
  std::string fileName;
  float width = 0.0f;
  float height = 0.0f;
};

struct Marker {
  virtual ~Marker() {}
  std::string name;
  float startFrame = 0.0f;
  float durationFrames = 0.0f;
};

class Composition {
 public:
  // Frame rates at or below zero, or not finite, refuse the document.
  // Null for no root object or a refused document.
  static std::unique_ptr<Composition> Parse(const cJSON* root);

  std::map<int32_t, LottieRef<LayerModel>> layerMap;
  std::vector<LottieRef<LayerModel>> layers;
  int32_t width = 0;
  int32_t height = 0;
  int32_t startFrame = 0;
  int32_t endFrame = -1;
  float frameRate = 0.0f;
  std::map<std::string, std::vector<LottieRef<LayerModel>>> precomps;
  std::map<std::string, ImageAsset> images;
  std::map<std::string, Marker> markers;

  float durationFrames() const { return static_cast<float>(endFrame) - static_cast<float>(startFrame); }
  float durationMillis() const;
  const Marker* FindMarker(const std::string& name) const;
};

// The canvas rectangle {0, 0, "w", "h"}; a missing object leaves it.
struct CanvasRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
void ReadCanvasRect(const cJSON* object, CanvasRect* out);

}  // namespace lottie
}  // namespace orvo
