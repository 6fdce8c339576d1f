/*
 * Keeps the canvas drawing states in a fixed array, where setters change the top entry and Push
 * copies it into the next slot. Each state owns its two gradients while its brushes hold raw
 * pointers to them, so code that replaces a gradient must also refresh the brush, through Repoint
 * or by installing a new one. The scissor lives inside both brushes and is carried over when a
 * setter replaces one with a colour or pattern.
 */
#include "canvas/canvas_state.h"

#include <string.h>

namespace canvas_2d {
namespace {

// Builds the new brush from defaults, so the old image, gradient and transform do not survive.
// Only the scissor is copied, because clipping must outlast a change of colour.
CanvasBrush ColourBrushKeepingScissor(const CanvasBrush& old, const CanvasColor& color) {
  CanvasBrush brush;
  memcpy(brush.scissor, old.scissor, sizeof brush.scissor);
  brush.scissor_enabled = old.scissor_enabled;
  brush.feather = 1.0f;
  brush.inner = color;
  brush.outer = color;
  return brush;
}

void ResetStateValues(CanvasState* s) {
  s->composite = RenderCompositeOperationState();
  s->shape_antialias = 1;
  // The old brush passed here is a blank one, so a reset also drops the scissor that the colour
  // setters would keep.
  s->fill = ColourBrushKeepingScissor(CanvasBrush(), CanvasColor{0, 0, 0, 1});
  s->stroke = s->fill;
  s->stroke_width = 1.0f;
  s->miter_limit = 10.0f;
  s->line_join = vitrel::kLineJoinMiter;
  s->line_cap = vitrel::kLineCapButt;
  s->global_alpha = 1.0f;
  Identity(s->transform);
  s->text_align = 0;
  s->text_baseline = 0;
  s->font.clear();
  s->clips.clear();
  s->render_target = 0;
  for (float& c : s->image_color) c = 1.0f;
  s->fill_gradient.reset();
  s->stroke_gradient.reset();
}

}  // namespace

CanvasStateStack::CanvasStateStack() { ResetStateValues(&states_[0]); }

void CanvasStateStack::Repoint(CanvasState* state) {
  state->fill.gradient = state->fill_gradient.get();
  state->stroke.gradient = state->stroke_gradient.get();
}

bool CanvasStateStack::Push() {
  if (depth_ >= kMaxCanvasStates) return false;
  const CanvasState& from = states_[depth_ - 1];
  CanvasState& to = states_[depth_];
  to.composite = from.composite;
  to.shape_antialias = from.shape_antialias;
  to.fill = from.fill;
  to.stroke = from.stroke;
  to.stroke_width = from.stroke_width;
  to.miter_limit = from.miter_limit;
  to.line_join = from.line_join;
  to.line_cap = from.line_cap;
  to.global_alpha = from.global_alpha;
  to.transform = from.transform;
  to.text_align = from.text_align;
  to.text_baseline = from.text_baseline;
  to.font = from.font;
  to.clips = from.clips;
  to.render_target = from.render_target;
  memcpy(to.image_color, from.image_color, sizeof to.image_color);
  to.fill_gradient = from.fill_gradient ? from.fill_gradient->Clone() : nullptr;
  to.stroke_gradient = from.stroke_gradient ? from.stroke_gradient->Clone() : nullptr;
  if (to.fill_gradient) to.fill_gradient->transform = from.fill_gradient->transform;
  if (to.stroke_gradient) to.stroke_gradient->transform = from.stroke_gradient->transform;
  // The copied brushes still point at the gradients of the state below; this turns them to the
  // clones owned by the new state.
  Repoint(&to);
  ++depth_;
  return true;
}

bool CanvasStateStack::Pop(bool* had_clip) {
  // The bottom state is never removed, so Current() has an entry to index. had_clip is left
  // unwritten on this path.
  if (depth_ <= 1) return false;
  CanvasState& dropped = states_[depth_ - 1];
  *had_clip = !dropped.clips.empty();
  // The slot stays in the array after the pop, so its clips and gradients are released here rather
  // than when a later push overwrites them.
  dropped.clips.clear();
  dropped.fill_gradient.reset();
  dropped.stroke_gradient.reset();
  Repoint(&dropped);
  --depth_;
  return true;
}

void CanvasStateStack::ResetCurrent() { ResetStateValues(&Current()); }

void CanvasStateStack::SetStrokeWidth(float width) {
  if (width > 0.0f) Current().stroke_width = width;
}

void CanvasStateStack::SetMiterLimit(float limit) {
  if (limit > 0.0f) Current().miter_limit = limit;
}

void CanvasStateStack::SetFillColor(const CanvasColor& color) {
  CanvasState& s = Current();
  s.fill = ColourBrushKeepingScissor(s.fill, color);
  s.fill_gradient.reset();
}

void CanvasStateStack::SetStrokeColor(const CanvasColor& color) {
  CanvasState& s = Current();
  s.stroke = ColourBrushKeepingScissor(s.stroke, color);
  s.stroke_gradient.reset();
}

void CanvasStateStack::SetFillGradient(std::unique_ptr<CanvasGradient> gradient) {
  CanvasState& s = Current();
  s.fill_gradient = std::move(gradient);
  s.fill.image_id = 0;
  s.fill.inner = CanvasColor{1, 1, 1, 1};
  // Runs after the move, since the brush must take the address of the newly owned gradient; a null
  // gradient leaves a null pointer.
  Repoint(&s);
}

void CanvasStateStack::SetStrokeGradient(std::unique_ptr<CanvasGradient> gradient) {
  CanvasState& s = Current();
  s.stroke_gradient = std::move(gradient);
  s.stroke.image_id = 0;
  s.stroke.inner = CanvasColor{1, 1, 1, 1};
  Repoint(&s);
}

void CanvasStateStack::SetFillPattern(int32_t image_id, float x, float y, float width, float height) {
  CanvasState& s = Current();
  CanvasBrush brush = ColourBrushKeepingScissor(s.fill, CanvasColor{1, 1, 1, 1});
  canvas_2d::Translate(brush.transform, x, y);
  // The current transform is baked into the pattern here, so later transform calls do not move it.
  Multiply(brush.transform, s.transform);
  brush.extent[0] = width;
  brush.extent[1] = height;
  brush.image_id = image_id;
  s.fill = brush;
  s.fill_gradient.reset();
}

void CanvasStateStack::Transform(float a, float b, float c, float d, float e, float f) {
  const Affine2D t{a, b, c, d, e, f};
  Premultiply(Current().transform, t);
}

void CanvasStateStack::Translate(float x, float y) {
  Affine2D t;
  canvas_2d::Translate(t, x, y);
  Premultiply(Current().transform, t);
}

void CanvasStateStack::Rotate(float angle) {
  Affine2D t;
  canvas_2d::Rotate(t, angle);
  Premultiply(Current().transform, t);
}

void CanvasStateStack::Scale(float sx, float sy) {
  Affine2D t;
  canvas_2d::Scale(t, sx, sy);
  Premultiply(Current().transform, t);
}

void CanvasStateStack::SetImageColor(const float rgba[4]) { memcpy(Current().image_color, rgba, sizeof(float) * 4); }

void CanvasStateStack::ScissorRect(float x, float y, float w, float h) {
  CanvasState& s = Current();
  const CanvasPoint p0 = TransformPoint(s.transform, x, y);
  const CanvasPoint p1 = TransformPoint(s.transform, x + w, y + h);
  float rect[4];
  if (s.fill.scissor_enabled) {
    // For example, an old scissor of 10, 10, 100, 100 and new corners (50, 50) and (200, 80) give
    // 50, 50, 60, 30. Without overlap the size clamps to 0, which leaves an enabled but empty
    // scissor.
    const float* old = s.fill.scissor;
    rect[0] = MaxFloat(p0.x, old[0]);
    rect[1] = MaxFloat(p0.y, old[1]);
    rect[2] = MaxFloat(MinFloat(p1.x, old[0] + old[2]) - rect[0], 0.0f);
    rect[3] = MaxFloat(MinFloat(p1.y, old[1] + old[3]) - rect[1], 0.0f);
  } else {
    rect[0] = p0.x;
    rect[1] = p0.y;
    rect[2] = MaxFloat(p1.x - p0.x, 0.0f);
    rect[3] = MaxFloat(p1.y - p0.y, 0.0f);
  }
  // Both brushes get the same rectangle, which is why reading only the fill's old scissor above is
  // enough.
  for (CanvasBrush* b : {&s.fill, &s.stroke}) {
    memcpy(b->scissor, rect, sizeof rect);
    b->scissor_enabled = true;
  }
}

}  // namespace canvas_2d
