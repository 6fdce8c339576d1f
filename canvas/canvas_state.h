// The drawing states of a canvas: brushes, line style, transform, text
// style, clips and render target, kept as a stack of at most 32 states, and
// the operations that set the current one.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_affine.h"
#include "canvas/canvas_paint.h"
#include "canvas/canvas_path.h"

namespace canvas_2d {

inline constexpr int32_t kMaxCanvasStates = 32;
inline constexpr float kMaxStrokeWidth = 200.0f;
// Fills join with miters within this limit.
inline constexpr float kFillMiterLimit = 2.4f;
inline constexpr float kBaseTessTolerance = 0.25f;
inline constexpr float kBaseDistTolerance = 0.01f;
// Ramps are evicted only above this many, when idle longer than this.
inline constexpr size_t kRampCacheKeep = 50;
inline constexpr int64_t kRampIdleSeconds = 30;
inline constexpr size_t kFontChars = 255;

struct CanvasState {
  RenderCompositeOperationState composite;
  int32_t shape_antialias = 1;
  CanvasBrush fill;
  CanvasBrush stroke;
  float stroke_width = 1.0f;
  float miter_limit = 10.0f;
  int32_t line_join = vitrel::kLineJoinMiter;
  int32_t line_cap = vitrel::kLineCapButt;
  float global_alpha = 1.0f;
  Affine2D transform;
  int32_t text_align = 0;
  int32_t text_baseline = 0;
  std::string font;
  // The clip paths of this state in order; the clip is their intersection.
  std::vector<PathCommandBuffer> clips;
  int32_t render_target = 0;
  float image_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Owned gradients the brushes point at.
  std::unique_ptr<CanvasGradient> fill_gradient;
  std::unique_ptr<CanvasGradient> stroke_gradient;
};

class CanvasStateStack {
 public:
  CanvasStateStack();

  // A copy of the current state on top (gradients cloned, clips copied);
  // false at kMaxCanvasStates.
  bool Push();
  // Drops the current state; false at the last one. `had_clip` tells
  // whether the dropped state had clips.
  bool Pop(bool* had_clip);
  // The current state back to its initial values.
  void ResetCurrent();
  int32_t Depth() const { return depth_; }
  const CanvasState& Current() const { return states_[depth_ - 1]; }
  CanvasState& Current() { return states_[depth_ - 1]; }

  void SetLineCap(int32_t cap) { Current().line_cap = cap; }
  void SetLineJoin(int32_t join) { Current().line_join = join; }
  // Ignored unless positive.
  void SetStrokeWidth(float width);
  void SetMiterLimit(float limit);
  void SetGlobalAlpha(float alpha) { Current().global_alpha = alpha; }
  void SetCompositeOperation(int32_t operation) { Current().composite = CompositeForOperation(operation); }
  void SetFillColor(const CanvasColor& color);
  void SetStrokeColor(const CanvasColor& color);
  // The gradient is taken; the brush's inner colour becomes opaque white.
  void SetFillGradient(std::unique_ptr<CanvasGradient> gradient);
  void SetStrokeGradient(std::unique_ptr<CanvasGradient> gradient);
  // An image pattern: texture, the pattern's box in user space.
  void SetFillPattern(int32_t image_id, float x, float y, float width, float height);
  void Transform(float a, float b, float c, float d, float e, float f);
  void Translate(float x, float y);
  void Rotate(float angle);
  void Scale(float sx, float sy);
  void ResetTransform() { Identity(Current().transform); }
  void SetImageColor(const float rgba[4]);
  void SetFont(const std::string& font) { Current().font = font.substr(0, kFontChars); }
  void SetTextAlign(int32_t align) { Current().text_align = align; }
  void SetTextBaseline(int32_t baseline) { Current().text_baseline = baseline; }
  void BindRenderTarget(int32_t id) { Current().render_target = id; }
  // Narrows the scissor of both brushes to the transformed rectangle.
  void ScissorRect(float x, float y, float w, float h);

 private:
  static void Repoint(CanvasState* state);

  CanvasState states_[kMaxCanvasStates];
  int32_t depth_ = 1;
};

}  // namespace canvas_2d
