// The drawing state machine of a canvas on the render thread: a stack of
// drawing states (brushes, line style, transform, clip, render target), the
// current path and the path cache its geometry is built in, and a cache of
// gradient ramps; fills, strokes, rectangles, clips, images and glyphs
// become draw calls of the embedded renderer, drawn when a frame ends.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_affine.h"
#include "canvas/canvas_paint.h"
#include "canvas/canvas_path.h"
#include "canvas/canvas_render.h"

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

class CanvasContextInner {
 public:
  CanvasContextInner();
  ~CanvasContextInner();
  CanvasContextInner(const CanvasContextInner&) = delete;
  CanvasContextInner& operator=(const CanvasContextInner&) = delete;

  // Null when the renderer cannot be initialised.
  static std::unique_ptr<CanvasContextInner> Create(vitrel::RenderSystem* rs, const std::string& name);

  void BeginFrame(int32_t mode, float x, float y, float width, float height, float pixel_ratio);
  void EndFrame();

  // --- state ----------------------------------------------------------------
  // False when refused (32 states, or the last one).
  bool Save();
  bool Restore();
  void ResetState();
  int32_t GetDepth() const { return depth_; }
  const CanvasState& State() const { return states_[depth_ - 1]; }

  void SetLineCap(int32_t cap) { Cur().line_cap = cap; }
  void SetLineJoin(int32_t join) { Cur().line_join = join; }
  void SetStrokeWidth(float width);
  void SetMiterLimit(float limit);
  void SetGlobalAlpha(float alpha) { Cur().global_alpha = alpha; }
  void SetCompositeOperation(int32_t operation) { Cur().composite = CompositeForOperation(operation); }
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
  void ResetTransform() { Identity(Cur().transform); }
  void SetImageColor(const float rgba[4]);
  void SetFont(const std::string& font) { Cur().font = font.substr(0, kFontChars); }
  void SetTextAlign(int32_t align) { Cur().text_align = align; }
  void SetTextBaseline(int32_t baseline) { Cur().text_baseline = baseline; }
  void BindRenderTarget(int32_t id) { Cur().render_target = id; }
  int32_t CurrentRenderTarget() const { return State().render_target; }

  // --- paths ----------------------------------------------------------------
  void BeginPath();
  void MoveTo(float x, float y) { path_.MoveTo(Cur().transform, x, y); }
  void LineTo(float x, float y) { path_.LineTo(Cur().transform, x, y); }
  void QuadTo(float cx, float cy, float x, float y) { path_.QuadTo(Cur().transform, cx, cy, x, y); }
  void BezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    path_.BezierTo(Cur().transform, c1x, c1y, c2x, c2y, x, y);
  }
  void Arc(int32_t direction, float cx, float cy, float r, float a0, float a1) {
    path_.Arc(Cur().transform, direction, cx, cy, r, a0, a1);
  }
  void ArcTo(float x1, float y1, float x2, float y2, float r) {
    path_.ArcTo(Cur().transform, x1, y1, x2, y2, r, dist_tolerance_);
  }
  void Rect(float x, float y, float w, float h) { path_.Rect(Cur().transform, x, y, w, h); }
  void RoundedRect(float x, float y, float w, float h, float r) { path_.RoundedRect(Cur().transform, x, y, w, h, r); }
  void Ellipse(float cx, float cy, float rx, float ry) { path_.Ellipse(Cur().transform, cx, cy, rx, ry); }
  void Circle(float cx, float cy, float r) { path_.Circle(Cur().transform, cx, cy, r); }
  void ClosePath() { path_.Close(); }

  // --- drawing --------------------------------------------------------------
  void Fill();
  void Stroke();
  void Clip();
  void FillRect(float x, float y, float w, float h);
  void StrokeRect(float x, float y, float w, float h);
  void ClearRect(float x, float y, float w, float h);
  void ScissorRect(float x, float y, float w, float h);
  // Normalised source (u, v, uw, vh) of texture `image_id` into the
  // destination rectangle.
  void DrawImage(int32_t image_id, float u, float v, float uw, float vh, float dx, float dy, float dw, float dh);
  // A glyph quad from the atlas texture, with the stroke or the fill brush.
  void DrawChar(int32_t image_id, bool stroke, float x, float y, float w, float h);
  void AddRenderCallback(RenderCallbackFn callback, void* user_data);

  // --- render targets -------------------------------------------------------
  bool CreateRenderTarget(int32_t id, float width, float height, float scale) {
    return render_.CreateRenderTarget(id, width, height, scale);
  }
  void DestroyRenderTarget(int32_t id) { render_.DestroyRenderTarget(id); }
  void SwapRenderTargets(int32_t a, int32_t b) { render_.SwapRenderTargets(a, b); }
  // Draws the source rectangle of target `src_id` (its pixels) into the
  // current target.
  void DrawRenderTarget(int32_t src_id, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh);
  bool ReadCurrentTarget(CanvasPixelCallback callback, void* user_data, int32_t x, int32_t y, int32_t w, int32_t h) {
    return render_.GetRenderTargetData(callback, user_data, CurrentRenderTarget(), x, y, w, h);
  }

  CanvasRender& Renderer() { return render_; }
  float FringeWidth() const { return fringe_width_; }
  float LastStrokeWidth() const { return last_stroke_width_; }
  size_t RampCount() const { return ramps_.size(); }
  // Evicts idle ramps (all when forced) once more than kRampCacheKeep are
  // held; `now` in seconds.
  void EvictRamps(bool force, int64_t now);

 private:
  struct RampEntry {
    int32_t texture = 0;
    int64_t last_use = 0;
  };
  struct StopsLess {
    bool operator()(const std::vector<GradientStop>& a, const std::vector<GradientStop>& b) const {
      return StopListLess(a, b);
    }
  };

  CanvasState& Cur() { return states_[depth_ - 1]; }
  // Brings `brush` (a copy) ready to draw: the ramp texture of its
  // gradient `g` (the state's, which takes the current transform); false
  // when it cannot be drawn.
  bool PrepareBrush(CanvasBrush* brush, CanvasGradient* g);
  int32_t RampTexture(const std::vector<GradientStop>& stops);
  void ApplyClip(const CanvasState& state, const PathCommandBuffer& path);
  void FillCache(PathCache* cache, const CanvasBrush& brush, const RenderCompositeOperationState& composite);
  void StrokeCache(PathCache* cache);
  bool FringesOn() const { return edge_antialias_ && State().shape_antialias != 0; }
  static void Repoint(CanvasState* state);

  int32_t frame_mode_ = 0;
  CanvasRender render_;
  bool edge_antialias_ = true;
  CanvasState states_[kMaxCanvasStates];
  int32_t depth_ = 1;
  PathCommandBuffer path_;
  PathCache cache_;
  PathCache scratch_cache_;
  float tess_tolerance_ = kBaseTessTolerance;
  float dist_tolerance_ = kBaseDistTolerance;
  float fringe_width_ = 1.0f;
  std::map<std::vector<GradientStop>, RampEntry, StopsLess> ramps_;
  float last_stroke_width_ = 0.0f;
};

}  // namespace canvas_2d
