// The shape items of a shape layer and what they become at run time. Items
// ("gr", "st", "gs", "fl", "gf", "tr", "sh", "el", "rc", "tm", "sr", "mm",
// "rp") are read by the shape item parser into counted models; each model
// makes its content for a layer. Path contents (rectangles, ellipses,
// polystars, shape paths) build one draw object per frame; drawing contents
// (fills, strokes, gradients) paint the paths their group hands them; trim
// paths cut paths by length; groups apply their transform and opacity and
// hand their contents their neighbours. Merge paths and repeaters are read
// and have no effect; dashes are animated and not drawn.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "lottie/lottie_animatable_value.h"
#include "lottie/lottie_keyframe_animation.h"
#include "lottie/lottie_mask.h"
#include "lottie/lottie_position.h"
#include "lottie/lottie_ref.h"
#include "lottie/lottie_render_obj.h"
#include "lottie/lottie_shape_values.h"
#include "lottie/lottie_transform.h"
#include "render/geometry/canvas_path.h"

namespace orvo {
namespace lottie {

class BaseLayer;
class Content;
class LottieAnimationImpl;
class TrimPathContent;

// Type flags of a content.
inline constexpr uint32_t kContentPath = 1;
inline constexpr uint32_t kContentDrawing = 2;
inline constexpr uint32_t kContentTrim = 4;
// Trim types ("m" minus 1): several shapes as one, each shape.
inline constexpr int32_t kTrimSimultaneously = 0;
inline constexpr int32_t kTrimIndividually = 1;
// Polystar types.
inline constexpr int32_t kPolystarStar = 1;
inline constexpr int32_t kPolystarPolygon = 2;
// The most points a polystar is drawn with.
inline constexpr int32_t kPolystarMaxPoints = 1000;

using DrawList = std::vector<vitrel::SmartPtr<RenderObj>>;
using PointAnimationRef = LottieRef<BaseKeyframeAnimation<Vector2_f, Vector2_f>>;

class ShapeItem : public qtk::RefBase {
 public:
  // The content of this item for `layer`; none for items without one (and
  // for items that lack a value their content animates, logged).
  virtual std::unique_ptr<Content> toContent(LottieAnimationImpl* owner, BaseLayer* layer) const = 0;
  virtual bool isTransform() const { return false; }
  std::string name;

 protected:
  ~ShapeItem() override {}
};
using ShapeItemRef = LottieRef<ShapeItem>;

class ShapeGroup : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl* owner, BaseLayer* layer) const override;
  std::vector<ShapeItemRef> items;

 protected:
  ~ShapeGroup() override {}
};

// "tr" of a group.
class TransformItem : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl*, BaseLayer*) const override { return nullptr; }
  bool isTransform() const override { return true; }
  LottieRef<AnimatableTransform> transform;

 protected:
  ~TransformItem() override {}
};

class ShapeItemParser {
 public:
  // Empty for a null item or a "ty" outside the table.
  static ShapeItemRef parse(const Composition* composition, const cJSON* item);
  // The items of an array, those that give a model.
  static std::vector<ShapeItemRef> parseList(const Composition* composition, const cJSON* array);
};

class Content : public AnimationListener {
 public:
  Content();
  ~Content() override;
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;

  virtual const std::string& getName() const { return m_name; }
  virtual uint32_t getTypeFlags() const = 0;
  virtual void setContents(const std::vector<Content*>& before, const std::vector<Content*>& after) {
    (void)before;
    (void)after;
  }
  virtual void draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out, int32_t mode) {
    (void)params, (void)parent, (void)alpha, (void)out, (void)mode;
  }
  void getBounds(float out[4]) const { out[0] = out[1] = out[2] = out[3] = 0.0f; }
  virtual void getPaths(LottieRenderParam& params, const DrawStyle& style, const Matrix& matrix, DrawList* out) {
    (void)params, (void)style, (void)matrix, (void)out;
  }
  void onValueChanged() override {}
  vitrel::CanvasPath* canvasPath() { return m_path.get(); }

 protected:
  std::string m_name;
  std::unique_ptr<vitrel::CanvasPath> m_path;
};

// Draws `list`: appends it to `out` while collecting, else draws each now.
void EmitDrawList(LottieRenderParam& params, LottieAnimationImpl* owner, const Matrix& parent, int32_t mode,
                  DrawList* list, DrawList* out);
// The group alpha of a content: clamp(parent / 255 x opacity / 100, 0, 1).
float ContentAlpha(int32_t parentAlpha, int32_t opacity);
// The point animation of a position value.
PointAnimationRef MakePointAnimation(const AnimatableKeyframeValue* value);

// The animation of `holder` with `listener` registered and the layer's
// progress driving it; empty for no holder.
template <typename A, typename H>
LottieRef<A> AnimateHolder(const H* holder, BaseLayer* layer, AnimationListener* listener);

class ContentGroup : public Content {
 public:
  ContentGroup(LottieAnimationImpl* owner, BaseLayer* layer, const ShapeGroup& group);
  ~ContentGroup() override;
  uint32_t getTypeFlags() const override { return kContentPath | kContentDrawing; }
  void setContents(const std::vector<Content*>& before, const std::vector<Content*>& after) override;
  void draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out, int32_t mode) override;
  void getPaths(LottieRenderParam& params, const DrawStyle& style, const Matrix& matrix, DrawList* out) override;
  const std::vector<std::unique_ptr<Content>>& contents() const { return m_contents; }
  bool hasTransform() const { return m_transform != nullptr; }

 private:
  std::vector<std::unique_ptr<Content>> m_contents;
  std::unique_ptr<TransformAnimation> m_transform;
  Matrix m_matrix;
};

class TrimPathContent : public Content {
 public:
  TrimPathContent(BaseLayer* layer, const std::string& name, int32_t type, const AnimatableFloatValue* start,
                  const AnimatableFloatValue* end, const AnimatableFloatValue* offset);
  uint32_t getTypeFlags() const override { return kContentTrim; }
  int32_t type() const { return m_type; }
  void addListener(AnimationListener* listener) { m_listeners.push_back(listener); }
  void onValueChanged() override;
  float startValue();
  float endValue();
  float offsetValue();

 private:
  int32_t m_type;
  std::vector<AnimationListener*> m_listeners;
  LottieRef<FloatKeyframeAnimation> m_start;
  LottieRef<FloatKeyframeAnimation> m_end;
  LottieRef<FloatKeyframeAnimation> m_offset;
};

// Cuts the object's path (TrimRenderObj) by the trim path's values in percent
// and degrees; nothing without a trim path.
void TrimRenderObj(RenderObj* obj, TrimPathContent* trim);

// The trims of "m" 1 in `before`, which a path content applies.
std::vector<TrimPathContent*> CompoundTrims(const std::vector<Content*>& before, AnimationListener* listener);
// Applies the trims from the last to the first, each on what the one before
// it left.
void ApplyCompoundTrims(const std::vector<TrimPathContent*>& trims, RenderObj* obj);

// --- path contents

class PathContentBase : public Content {
 public:
  explicit PathContentBase(LottieAnimationImpl* owner) : m_owner(owner) {}
  uint32_t getTypeFlags() const override { return kContentPath; }
  void setContents(const std::vector<Content*>& before, const std::vector<Content*>& after) override;

 protected:
  // A new draw object on the content's path, placed for a collected frame.
  vitrel::SmartPtr<RenderObj> begin(const LottieRenderParam& params, const Matrix& parent);
  // Trims, prepares and appends the object.
  void finish(LottieRenderParam& params, const DrawStyle& style, vitrel::SmartPtr<RenderObj> obj, DrawList* out);

  LottieAnimationImpl* m_owner;
  std::vector<TrimPathContent*> m_trims;
};

class RectangleContent : public PathContentBase {
 public:
  RectangleContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name,
                   const AnimatableKeyframeValue* position, const AnimatablePointValue* size,
                   const AnimatableFloatValue* roundness);
  void getPaths(LottieRenderParam& params, const DrawStyle& style, const Matrix& matrix, DrawList* out) override;

 private:
  PointAnimationRef m_position;
  LottieRef<PointKeyframeAnimation> m_size;
  LottieRef<FloatKeyframeAnimation> m_roundness;
};

class ShapeContent : public PathContentBase {
 public:
  ShapeContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name,
               const AnimatableShapeValue* shape);
  void getPaths(LottieRenderParam& params, const DrawStyle& style, const Matrix& matrix, DrawList* out) override;

 private:
  LottieRef<ShapeKeyframeAnimation> m_shape;
};

class EllipseContent : public PathContentBase {
 public:
  EllipseContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name,
                 const AnimatableKeyframeValue* position, const AnimatablePointValue* size, bool reversed);
  void getPaths(LottieRenderParam& params, const DrawStyle& style, const Matrix& matrix, DrawList* out) override;

 private:
  PointAnimationRef m_position;
  LottieRef<PointKeyframeAnimation> m_size;
  bool m_reversed;
};

struct PolystarValues {
  int32_t type = kPolystarStar;
  const AnimatableFloatValue* points = nullptr;
  const AnimatableKeyframeValue* position = nullptr;
  const AnimatableFloatValue* rotation = nullptr;
  const AnimatableFloatValue* innerRadius = nullptr;
  const AnimatableFloatValue* outerRadius = nullptr;
  const AnimatableFloatValue* innerRoundness = nullptr;
  const AnimatableFloatValue* outerRoundness = nullptr;
};

class PolystarContent : public PathContentBase {
 public:
  PolystarContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name, const PolystarValues& v);
  void getPaths(LottieRenderParam& params, const DrawStyle& style, const Matrix& matrix, DrawList* out) override;

 private:
  void buildStar(RenderObj* obj);
  void buildPolygon(RenderObj* obj);
  float value(FloatKeyframeAnimation* animation, float fallback);

  int32_t m_type;
  LottieRef<FloatKeyframeAnimation> m_points;
  PointAnimationRef m_position;
  LottieRef<FloatKeyframeAnimation> m_rotation;
  LottieRef<FloatKeyframeAnimation> m_outerRadius;
  LottieRef<FloatKeyframeAnimation> m_outerRoundness;
  LottieRef<FloatKeyframeAnimation> m_innerRadius;
  LottieRef<FloatKeyframeAnimation> m_innerRoundness;
};

// --- drawing contents

// A fill of the paths that follow it in its group: the paths it collects,
// its style and opacity, and the draw list of a frame.
class FillContentBase : public Content {
 public:
  uint32_t getTypeFlags() const override { return kContentDrawing; }
  void setContents(const std::vector<Content*>& before, const std::vector<Content*>& after) override;
  const DrawStyle& drawStyle() const { return m_style; }

 protected:
  explicit FillContentBase(LottieAnimationImpl* owner);
  // The paths with the style set, at the content's opacity under `alpha`.
  void drawPaths(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out, int32_t mode);

  LottieAnimationImpl* m_owner;
  DrawStyle m_style;
  std::vector<Content*> m_paths;
  LottieRef<IntegerKeyframeAnimation> m_opacity;
  DrawList m_frame;
};

class FillContent : public FillContentBase {
 public:
  FillContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name, const AnimatableColorValue* color,
              const AnimatableIntegerValue* opacity);
  void draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out, int32_t mode) override;

 private:
  LottieRef<ColorKeyframeAnimation> m_color;
};

class GradientFillContent : public FillContentBase {
 public:
  GradientFillContent(LottieAnimationImpl* owner, BaseLayer* layer, bool radial,
                      const AnimatableGradientColorValue* colors, const AnimatableIntegerValue* opacity,
                      const AnimatablePointValue* start, const AnimatablePointValue* end);
  void draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out, int32_t mode) override;

 private:
  LottieRef<GradientColorKeyframeAnimation> m_colors;
  LottieRef<PointKeyframeAnimation> m_start;
  LottieRef<PointKeyframeAnimation> m_end;
};

struct StrokeValues {
  int32_t lineCap = kStyleCapButt;
  int32_t lineJoin = kStyleJoinRound;
  float miterLimit = 0.0f;
  const AnimatableIntegerValue* opacity = nullptr;
  const AnimatableFloatValue* width = nullptr;
  std::vector<const AnimatableFloatValue*> dashes;
  const AnimatableFloatValue* dashOffset = nullptr;
};

class BaseStrokeContent : public Content {
 public:
  struct PathGroup {
    std::vector<Content*> paths;
    TrimPathContent* trim = nullptr;
  };

  BaseStrokeContent(LottieAnimationImpl* owner, BaseLayer* layer, const StrokeValues& values);
  uint32_t getTypeFlags() const override { return kContentDrawing; }
  void setContents(const std::vector<Content*>& before, const std::vector<Content*>& after) override;
  void draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out, int32_t mode) override;
  const std::vector<PathGroup>& pathGroups() const { return m_groups; }
  const DrawStyle& drawStyle() const { return m_style; }
  // The dash values of the last draw (each dash at least 1, gap 0.1).
  const std::vector<float>& dashValues() const { return m_dashValues; }

 protected:
  DrawStyle m_style;

 private:
  void trimGroup(LottieRenderParam& params, const PathGroup& group, const Matrix& parent);

  LottieAnimationImpl* m_owner;
  std::vector<float> m_dashValues;
  LottieRef<FloatKeyframeAnimation> m_width;
  LottieRef<IntegerKeyframeAnimation> m_opacity;
  std::vector<LottieRef<FloatKeyframeAnimation>> m_dashes;
  LottieRef<FloatKeyframeAnimation> m_dashOffset;
  std::vector<PathGroup> m_groups;
  DrawList m_frame;
  DrawList m_scratch;
};

class StrokeContent : public BaseStrokeContent {
 public:
  StrokeContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name, const StrokeValues& values,
                const AnimatableColorValue* color);
  void draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out, int32_t mode) override;

 private:
  LottieRef<ColorKeyframeAnimation> m_color;
};

class GradientStrokeContent : public BaseStrokeContent {
 public:
  GradientStrokeContent(LottieAnimationImpl* owner, BaseLayer* layer, const std::string& name,
                        const StrokeValues& values, bool radial, const AnimatableGradientColorValue* colors,
                        const AnimatablePointValue* start, const AnimatablePointValue* end);
  void draw(LottieRenderParam& params, const Matrix& parent, int32_t alpha, DrawList* out, int32_t mode) override;

 private:
  LottieRef<GradientColorKeyframeAnimation> m_colors;
  LottieRef<PointKeyframeAnimation> m_start;
  LottieRef<PointKeyframeAnimation> m_end;
};

// Sets the gradient of `style` from the animations; false when its stop
// positions and colours differ in count.
bool TakeGradient(GradientColorKeyframeAnimation* colors, PointKeyframeAnimation* start, PointKeyframeAnimation* end,
                  DrawStyle* style);

void AddLayerAnimation(BaseLayer* layer, KeyframeAnimationBase* animation);

template <typename A, typename H>
LottieRef<A> AnimateHolder(const H* holder, BaseLayer* layer, AnimationListener* listener) {
  if (holder == nullptr) return LottieRef<A>();
  LottieRef<A> animation = holder->createTypedAnimation();
  animation->addUpdateListener(listener);
  AddLayerAnimation(layer, animation.Get());
  return animation;
}

}  // namespace lottie
}  // namespace orvo
