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
#include "canvas/canvas_state.h"
#include "render/base/ref_counted.h"

namespace canvas_2d {

// The geometry of the last fill or stroke expansion, with copies of the
// fill and stroke brushes of the moment: drawn again by FillRenderData and
// StrokeRenderData. Shared by counted reference between the caller and the
// pages that name it.
class CanvasRenderData : public vitrel::RefCounted {
 public:
  CanvasRenderData() = default;
  CanvasRenderData(const CanvasRenderData&) = delete;
  CanvasRenderData& operator=(const CanvasRenderData&) = delete;

  // Sets the inner and outer colour of that brush.
  void SetFillColor(const CanvasColor& c);
  void SetStrokeColor(const CanvasColor& c);
  // The brush's inner colour; (0, 0, 0, 0) without brushes.
  CanvasColor GetFillColor() const;
  CanvasColor GetStrokeColor() const;

  float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<CanvasSubPath> paths;  // pointing into `vertices`
  std::vector<RenderVertex> vertices;
  float stroke_width = 0.0f;
  bool has_brushes = false;
  CanvasBrush fill;
  CanvasBrush stroke;
  std::unique_ptr<CanvasGradient> fill_gradient;
  std::unique_ptr<CanvasGradient> stroke_gradient;
};

// Texture coordinates of a whole texture: u0, v0, u1, v1.
inline constexpr float kWholeTexture[4] = {0.0f, 0.0f, 1.0f, 1.0f};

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
  int32_t GetDepth() const { return stack_.Depth(); }
  const CanvasState& State() const { return stack_.Current(); }
  // The setters of the current state.
  CanvasStateStack& Style() { return stack_; }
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
  // The whole bound target made transparent, as a clear of the target
  // rather than a drawn rectangle.
  void ClearTarget() { render_.RenderClearColour(State().render_target); }
  // Normalised source (u, v, uw, vh) of texture `image_id` into the
  // destination rectangle.
  void DrawImage(int32_t image_id, float u, float v, float uw, float vh, float dx, float dy, float dw, float dh);
  // An engine texture over four vertices in fan order (x, y, u, v each,
  // transformed by the current transform) in `colour` (straight; its alpha
  // times the global alpha). The texture is held until the frame ends.
  void DrawTexturedQuad(vitrel::Texture* texture, bool premultiplied, const float vertices[16], const float colour[4]);
  // A glyph quad from the atlas texture, with the stroke or the fill brush.
  // `uv` is the glyph's rectangle in the texture (u0, v0, u1, v1).
  void DrawChar(int32_t image_id, bool stroke, float x, float y, float w, float h, const float uv[4] = kWholeTexture);
  void AddRenderCallback(RenderCallbackFn callback, void* user_data);
  // The current path's last expansion with the current brushes.
  vitrel::SmartPtr<CanvasRenderData> CaptureRenderData() const;
  // Draws captured geometry with its brush (the current one, at the global
  // alpha, when it holds none).
  void FillRenderData(const CanvasRenderData& data);
  void StrokeRenderData(const CanvasRenderData& data);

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

  CanvasState& Cur() { return stack_.Current(); }
  // Brings `brush` (a copy) ready to draw: the ramp texture of its
  // gradient `g` (the state's, which takes the current transform); false
  // when it cannot be drawn.
  bool PrepareBrush(CanvasBrush* brush, CanvasGradient* g);
  int32_t RampTexture(const std::vector<GradientStop>& stops);
  void ApplyClip(const CanvasState& state, const PathCommandBuffer& path);
  void FillCache(PathCache* cache, const CanvasBrush& brush, const RenderCompositeOperationState& composite);
  void StrokeCache(PathCache* cache);
  bool FringesOn() const { return edge_antialias_ && State().shape_antialias != 0; }

  int32_t frame_mode_ = 0;
  CanvasRender render_;
  bool edge_antialias_ = true;
  CanvasStateStack stack_;
  PathCommandBuffer path_;
  PathCache cache_;
  // Rectangles and clips are built here, away from the current path.
  PathCommandBuffer scratch_path_;
  PathCache scratch_cache_;
  float tess_tolerance_ = kBaseTessTolerance;
  float dist_tolerance_ = kBaseDistTolerance;
  float fringe_width_ = 1.0f;
  std::map<std::vector<GradientStop>, RampEntry, StopsLess> ramps_;
  float last_stroke_width_ = 0.0f;
};

}  // namespace canvas_2d
