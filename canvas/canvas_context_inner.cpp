/*
 * Turns canvas operations into calls on the embedded renderer `render_`, using the current state
 * of `stack_` for brush, transform, clip and target. Paths are flattened into a cache, expanded
 * into fill or stroke geometry and handed over with a copy of the brush, whose gradient
 * `PrepareBrush` has matched to a ramp texture. The current path lives in `path_` and `cache_`;
 * rectangles and clips use the scratch pair, so they leave it intact. `BeginFrame` sets the
 * tolerances the geometry depends on and must precede drawing, and `EndFrame` flushes before it
 * frees textures.
 */
#include "canvas/canvas_context_inner.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "canvas/canvas_texture_codes.h"
#include "render/base/current_time.h"
#include "render/base/log.h"

namespace canvas_2d {
namespace {

constexpr const char* kInnerLogTag = "canvas";
// Also the smallest target size `DrawRenderTarget` will divide by.
constexpr float kGradientEpsilon = 1e-8f;
constexpr int32_t kFillJoin = vitrel::kLineJoinMiter;

// Callers pass a copy of a state's brush; scaling the state's own would fade it further with each
// draw.
void ScaleAlpha(CanvasBrush* brush, float factor) {
  brush->inner.a *= factor;
  brush->outer.a *= factor;
}

// Clips a normalised source rectangle to the texture and the destination
// with it; false when nothing is left.
bool ClipImageSource(float* u, float* v, float* uw, float* vh, float* dx, float* dy, float* dw, float* dh) {
  // A negative extent is turned into the same area with a positive one: u 0.75 with uw -0.5
  // becomes u 0.25 with uw 0.5. The destination is left alone, so the image is not mirrored.
  if (*uw < 0.0f) {
    *u += *uw;
    *uw = -*uw;
  }
  if (*vh < 0.0f) {
    *v += *vh;
    *vh = -*vh;
  }
  if (MaxFloat(*u, *v) > 1.0f || *uw <= 0.0f || *vh <= 0.0f) return false;
  // Cutting the source cuts the same share of the destination. With u -0.5, uw 2 and dw 100, `cut`
  // is 25, leaving dx 25 further right, dw 75, uw 1.5 and u 0. `cut` has to be taken before u and
  // uw change.
  if (*u < 0.0f) {
    const float cut = -*u / *uw * *dw;
    *dx += cut;
    *dw -= cut;
    *uw += *u;
    *u = 0.0f;
  }
  if (*v < 0.0f) {
    const float cut = -*v / *vh * *dh;
    *dy += cut;
    *dh -= cut;
    *vh += *v;
    *v = 0.0f;
  }
  // Runs on the values left by the cut above: u 0, uw 1.5 and dw 75 lose a third of the width,
  // giving dw 50 and uw 1. `dw` is updated first because it needs the old uw.
  if (*u + *uw > 1.0f) {
    *dw -= (*u + *uw - 1.0f) / *uw * *dw;
    *uw = 1.0f - *u;
  }
  if (*v + *vh > 1.0f) {
    *dh -= (*v + *vh - 1.0f) / *vh * *dh;
    *vh = 1.0f - *v;
  }
  return true;
}

}  // namespace

CanvasContextInner::CanvasContextInner() {
  cache_.points.reserve(128);
  cache_.paths.reserve(16);
  cache_.vertices.reserve(256);
}

CanvasContextInner::~CanvasContextInner() {
  // The ramp textures are deleted through the renderer, so this has to come before its release.
  EvictRamps(true, ::GetCurrentTimeSec());
  render_.Release();
}

std::unique_ptr<CanvasContextInner> CanvasContextInner::Create(vitrel::RenderSystem* rs, const std::string& name) {
  std::unique_ptr<CanvasContextInner> inner(new CanvasContextInner());
  inner->render_.SetFlags(kRenderFlagFringes);
  // On failure the destructor still runs and calls `Release` on a renderer whose `Init` did not
  // succeed.
  if (!inner->render_.Init(rs, name)) return nullptr;
  return inner;
}

// Neither the state stack nor the current path is touched here, so both carry over from the
// previous frame.
void CanvasContextInner::BeginFrame(int32_t mode, float x, float y, float width, float height, float pixel_ratio) {
  frame_mode_ = mode;
  // A zero, negative, infinite or NaN ratio counts as 1, which keeps the divisions below finite.
  // At a ratio of 2 the fringe is 0.5 units wide and both tolerances are halved, so curves are cut
  // more finely.
  const float ratio = pixel_ratio > 0.0f && isfinite(pixel_ratio) ? pixel_ratio : 1.0f;
  tess_tolerance_ = kBaseTessTolerance / ratio;
  dist_tolerance_ = kBaseDistTolerance / ratio;
  fringe_width_ = 1.0f / ratio;
  render_.SetViewport(x, y, width, height);
}

void CanvasContextInner::EndFrame() {
  // The flush comes first because the queued draws still name the adopted textures and the ramps
  // by id.
  render_.Flush(frame_mode_);
  render_.ReleaseAdoptedTextures();
  EvictRamps(false, ::GetCurrentTimeSec());
}

// --- state ---------------------------------------------------------------------------

bool CanvasContextInner::Save() {
  // A refused push leaves the current state in place, so a caller that ignores false would later
  // restore one level too many.
  if (!stack_.Push()) {
    VITREL_LOGI(kInnerLogTag, "Save more than:%d", stack_.Depth());
    return false;
  }
  return true;
}

bool CanvasContextInner::Restore() {
  bool had_clip = false;
  if (!stack_.Pop(&had_clip)) {
    VITREL_LOGI(kInnerLogTag, "Save less than:%d", stack_.Depth());
    return false;
  }
  const CanvasState& now = State();
  // Clips can only narrow, so going back to a wider one means resetting the target's clip and
  // replaying what the restored state holds. The stored paths took their transform when they were
  // built, so the replay does not depend on the present one.
  if (had_clip || !now.clips.empty()) {
    render_.RenderClipReset(now.render_target);
    for (const PathCommandBuffer& clip : now.clips) ApplyClip(now, clip);
  }
  return true;
}

void CanvasContextInner::ResetState() { stack_.ResetCurrent(); }

// --- brushes and ramps ---------------------------------------------------------------

int32_t CanvasContextInner::RampTexture(const std::vector<GradientStop>& stops) {
  // The result is either a positive texture id or -1; an id of 0 or below from the renderer is
  // turned into -1.
  uint8_t texels[kRampBytes];
  if (!FillRampTexels(stops, texels)) return -1;
  const int32_t id = render_.CreateTexture(kTextureKindRgba, static_cast<int32_t>(kRampTexels), 1, 0, texels);
  return id > 0 ? id : -1;
}

bool CanvasContextInner::PrepareBrush(CanvasBrush* brush, CanvasGradient* g) {
  // A brush without a gradient is ready as it is. One that names a gradient cannot be drawn when
  // `g` is null.
  if (brush->gradient == nullptr || g == nullptr) return brush->gradient == nullptr;
  switch (g->kind) {
    case kGradientBox:
      if (g->params[2] < 0.0f || g->params[3] < 0.0f) return false;
      break;
    case kGradientRadial: {
      const float r0 = TransformedRadius0(*g), r1 = TransformedRadius1(*g);
      const CanvasPoint c0 = TransformPoint(g->transform, g->params[0], g->params[1]);
      const CanvasPoint c1 = TransformPoint(g->transform, g->params[3], g->params[4]);
      const bool same_centre = fabsf(c0.x - c1.x) <= kGradientEpsilon && fabsf(c0.y - c1.y) <= kGradientEpsilon;
      // Equal radii leave no gradient if the circles coincide or have no size. Radii 10 and 10 are
      // refused on one centre but accepted on two; radii 0 and 0 are refused either way.
      if (fabsf(r1 - r0) <= kGradientEpsilon && (same_centre || r0 <= kGradientEpsilon)) return false;
      break;
    }
    case kGradientLinear:
      break;
    default:
      return false;
  }
  if (g->stops.empty()) return false;
  const int64_t now = ::GetCurrentTimeSec();
  // The key is the stop list alone, so gradients of different kinds or positions share a ramp when
  // their stops match. A hit renews `last_use` and so puts off eviction.
  auto it = ramps_.find(g->stops);
  if (it != ramps_.end()) {
    brush->image_id = it->second.texture;
    it->second.last_use = now;
  } else {
    const int32_t texture = RampTexture(g->stops);
    // A failure is not cached, so the next draw with these stops tries again.
    if (texture < 0) return false;
    ramps_[g->stops] = RampEntry{texture, now};
    brush->image_id = texture;
  }
  // Written into `g` itself, which belongs to the state or to captured render data. A captured
  // gradient therefore takes the transform in force when it is drawn, not the one at capture.
  g->transform = State().transform;
  return true;
}

void CanvasContextInner::EvictRamps(bool force, int64_t now) {
  // Unforced, nothing is evicted until the cache exceeds kRampCacheKeep, and then only ramps idle
  // for longer than kRampIdleSeconds go. A cache of recently used ramps can therefore stay above
  // that size.
  if (!force && ramps_.size() <= kRampCacheKeep) return;
  for (auto it = ramps_.begin(); it != ramps_.end();) {
    if (force || now - it->second.last_use > kRampIdleSeconds) {
      render_.DeleteTexture(it->second.texture);
      it = ramps_.erase(it);
    } else {
      ++it;
    }
  }
}

// --- drawing -------------------------------------------------------------------------

void CanvasContextInner::BeginPath() {
  // Emptying `cache_.paths` also means that a capture made before the next fill or stroke holds no
  // sub-paths.
  path_.Clear();
  cache_.points.clear();
  cache_.paths.clear();
}

void CanvasContextInner::FillCache(PathCache* cache, const CanvasBrush& brush,
                                   const RenderCompositeOperationState& composite) {
  // A width of 0 builds the fill without its antialiasing fringe.
  const float w = FringesOn() ? fringe_width_ : 0.0f;
  ExpandFill(cache, w, kFillJoin, kFillMiterLimit, fringe_width_);
  render_.RenderFill(State().render_target, brush, composite, cache->paths.data(),
                     static_cast<int32_t>(cache->paths.size()), cache->bounds, fringe_width_);
}

void CanvasContextInner::Fill() {
  CanvasBrush brush = State().fill;
  // The brush is checked before flattening, so a fill that cannot be drawn leaves `cache_` as the
  // last operation left it.
  if (!PrepareBrush(&brush, Cur().fill_gradient.get())) return;
  ScaleAlpha(&brush, State().global_alpha);
  FlattenPath(path_, tess_tolerance_, dist_tolerance_, &cache_);
  FillCache(&cache_, brush, State().composite);
}

void CanvasContextInner::StrokeCache(PathCache* cache) {
  const CanvasState& s = State();
  CanvasBrush brush = s.stroke;
  if (!PrepareBrush(&brush, Cur().stroke_gradient.get())) return;
  const Affine2D& t = s.transform;
  // The path's points are already transformed but the stroke width is not, so it is scaled by the
  // mean length of the transform's two axes. Scaling by 2 in x and 4 in y gives 3, and a width of
  // 2 becomes 6.
  const float scale = (sqrtf(t.a * t.a + t.b * t.b) + sqrtf(t.c * t.c + t.d * t.d)) * 0.5f;
  float width = Clamp(scale * s.stroke_width, 0.0f, kMaxStrokeWidth);
  if (width < fringe_width_) {
    // A stroke thinner than a fringe is drawn a fringe wide and fainter.
    const float factor = Clamp(width / fringe_width_, 0.0f, 1.0f);
    // With width 0.25 and fringe 0.5 the factor is 0.5, so the stroke is drawn 0.5 wide at a
    // quarter of its alpha.
    ScaleAlpha(&brush, factor * factor);
    width = fringe_width_;
  }
  // With fringes the outline grows by half a fringe on each side: width 4 and fringe 1 give 2.5
  // instead of 2.
  const float half = FringesOn() ? width * 0.5f + fringe_width_ * 0.5f : width * 0.5f;
  ExpandStroke(cache, half, fringe_width_, s.line_cap, s.line_join, s.miter_limit, tess_tolerance_);
  // Kept after scaling and widening, since `StrokeRenderData` hands the captured width to the
  // renderer unchanged.
  last_stroke_width_ = width;
  ScaleAlpha(&brush, s.global_alpha);
  render_.RenderStroke(s.render_target, brush, s.composite, cache->paths.data(),
                       static_cast<int32_t>(cache->paths.size()), fringe_width_, width);
}

void CanvasContextInner::Stroke() {
  // `path_` is not consumed, so a path can be filled and then stroked. Each call flattens it again
  // into the shared `cache_`.
  FlattenPath(path_, tess_tolerance_, dist_tolerance_, &cache_);
  StrokeCache(&cache_);
}

// --- render data ---------------------------------------------------------------------

void CanvasRenderData::SetFillColor(const CanvasColor& c) { fill.inner = fill.outer = c; }
// Neither colour setter touches the gradient or `has_brushes`. On data without brushes the getters
// go on returning transparent black.
void CanvasRenderData::SetStrokeColor(const CanvasColor& c) { stroke.inner = stroke.outer = c; }
CanvasColor CanvasRenderData::GetFillColor() const { return has_brushes ? fill.inner : CanvasColor{0, 0, 0, 0}; }
CanvasColor CanvasRenderData::GetStrokeColor() const { return has_brushes ? stroke.inner : CanvasColor{0, 0, 0, 0}; }

namespace {
std::unique_ptr<CanvasGradient> CopyGradient(const CanvasGradient* g) {
  if (g == nullptr) return nullptr;
  std::unique_ptr<CanvasGradient> copy = g->Clone();
  copy->transform = g->transform;
  return copy;
}
}  // namespace

vitrel::SmartPtr<CanvasRenderData> CanvasContextInner::CaptureRenderData() const {
  auto data = vitrel::MakeSmart<CanvasRenderData>();
  memcpy(data->bounds, cache_.bounds, sizeof data->bounds);
  data->vertices = cache_.vertices;
  data->paths = cache_.paths;
  const RenderVertex* base = cache_.vertices.data();
  // Sub-paths point into the vertex array of `cache_`, which later drawing rewrites, so each
  // pointer is turned into an offset and applied to the copy. A run at offset 12 with 6 vertices
  // is kept if the copy holds 18 and becomes null if it holds 17.
  const auto rebase = [&](const RenderVertex* p, int32_t count) -> const RenderVertex* {
    if (p == nullptr || count <= 0 || base == nullptr) return nullptr;
    const ptrdiff_t at = p - base;
    if (at < 0 || static_cast<size_t>(at) + static_cast<size_t>(count) > data->vertices.size()) return nullptr;
    return data->vertices.data() + at;
  };
  for (CanvasSubPath& p : data->paths) {
    p.fill = rebase(p.fill, p.fill_count);
    // The count goes to 0 with the pointer, so that nobody walks vertices that are not there.
    if (p.fill == nullptr) p.fill_count = 0;
    p.stroke = rebase(p.stroke, p.stroke_count);
    if (p.stroke == nullptr) p.stroke_count = 0;
  }
  data->stroke_width = last_stroke_width_;
  data->has_brushes = true;
  // The brushes are stored without the global alpha.
  data->fill = State().fill;
  data->stroke = State().stroke;
  data->fill_gradient = CopyGradient(State().fill_gradient.get());
  data->stroke_gradient = CopyGradient(State().stroke_gradient.get());
  // The copied brushes still point at the state's gradients, which may change or go away before
  // the data is drawn. They must point at the copies owned here.
  data->fill.gradient = data->fill_gradient.get();
  data->stroke.gradient = data->stroke_gradient.get();
  return data;
}

// The captured points already carry the transform they were built with and are not transformed
// again. Target and composite operation come from the current state. Captured brushes are drawn
// without the global alpha, while the state's fill gets it as in `Fill`.
void CanvasContextInner::FillRenderData(const CanvasRenderData& data) {
  CanvasBrush brush;
  bool ready = false;
  if (data.has_brushes) {
    brush = data.fill;
    ready = PrepareBrush(&brush, data.fill_gradient.get());
  } else {
    brush = State().fill;
    ready = PrepareBrush(&brush, Cur().fill_gradient.get());
    ScaleAlpha(&brush, State().global_alpha);
  }
  if (!ready) return;
  render_.RenderFill(State().render_target, brush, State().composite, data.paths.data(),
                     static_cast<int32_t>(data.paths.size()), data.bounds, fringe_width_);
}

void CanvasContextInner::StrokeRenderData(const CanvasRenderData& data) {
  CanvasBrush brush;
  if (data.has_brushes) {
    brush = data.stroke;
    if (!PrepareBrush(&brush, data.stroke_gradient.get())) return;
  } else {
    brush = State().stroke;
    if (!PrepareBrush(&brush, Cur().stroke_gradient.get())) return;
    ScaleAlpha(&brush, State().global_alpha);
  }
  // The captured width is used as it stands, because the geometry was expanded for it; the state's
  // current stroke width plays no part.
  render_.RenderStroke(State().render_target, brush, State().composite, data.paths.data(),
                       static_cast<int32_t>(data.paths.size()), fringe_width_, data.stroke_width);
}

void CanvasContextInner::FillRect(float x, float y, float w, float h) {
  CanvasBrush brush = State().fill;
  if (!PrepareBrush(&brush, Cur().fill_gradient.get())) return;
  ScaleAlpha(&brush, State().global_alpha);
  // Building in the scratch pair keeps the current path usable afterwards and leaves `cache_` as
  // it was for `CaptureRenderData`.
  scratch_path_.Clear();
  scratch_path_.Rect(State().transform, x, y, w, h);
  FlattenPath(scratch_path_, tess_tolerance_, dist_tolerance_, &scratch_cache_);
  FillCache(&scratch_cache_, brush, State().composite);
}

void CanvasContextInner::StrokeRect(float x, float y, float w, float h) {
  scratch_path_.Clear();
  scratch_path_.Rect(State().transform, x, y, w, h);
  FlattenPath(scratch_path_, tess_tolerance_, dist_tolerance_, &scratch_cache_);
  StrokeCache(&scratch_cache_);
}

void CanvasContextInner::ClearRect(float x, float y, float w, float h) {
  // The saved level protects the caller's fill colour. When the stack is full nothing is cleared.
  if (!Save()) return;
  stack_.SetFillColor(CanvasColor{0, 0, 0, 0});
  scratch_path_.Clear();
  scratch_path_.Rect(State().transform, x, y, w, h);
  FlattenPath(scratch_path_, tess_tolerance_, dist_tolerance_, &scratch_cache_);
  // Source times one plus destination times zero: the transparent fill replaces what is there,
  // where ordinary blending would leave it unchanged.
  const RenderCompositeOperationState copy{kBlendOne, kBlendZero, kBlendOne, kBlendZero};
  FillCache(&scratch_cache_, State().fill, copy);
  Restore();
}

void CanvasContextInner::ApplyClip(const CanvasState& state, const PathCommandBuffer& path) {
  // Using the scratch cache lets `Restore` replay clips without disturbing the current path's
  // geometry. The path is flattened anew, at the tolerances of the present frame.
  FlattenPath(path, tess_tolerance_, dist_tolerance_, &scratch_cache_);
  // A fringe width of 0 keeps the clip region to the path's own outline.
  ExpandFill(&scratch_cache_, 0.0f, kFillJoin, kFillMiterLimit, fringe_width_);
  render_.RenderClip(state.render_target, state.fill, scratch_cache_.bounds, scratch_cache_.paths.data(),
                     static_cast<int32_t>(scratch_cache_.paths.size()), fringe_width_);
}

// Each clip narrows the state's clip to its intersection with the path.
void CanvasContextInner::Clip() {
  CanvasState& s = Cur();
  // The state keeps its own copy for `Restore` to replay, and `path_` stays available for a later
  // fill or stroke.
  s.clips.push_back(path_);
  ApplyClip(s, s.clips.back());
}

void CanvasContextInner::DrawImage(int32_t image_id, float u, float v, float uw, float vh, float dx, float dy, float dw,
                                   float dh) {
  if (!ClipImageSource(&u, &v, &uw, &vh, &dx, &dy, &dw, &dh)) return;
  const CanvasState& s = State();
  CanvasBrush brush = s.fill;
  ScaleAlpha(&brush, s.global_alpha);
  // The image colour's alpha is multiplied by the global alpha: 0.5 and 0.5 give 0.25.
  const float colour[4] = {s.image_color[0], s.image_color[1], s.image_color[2], s.image_color[3] * s.global_alpha};
  // The corners go round the rectangle in fan order. For dx 10, dy 20, dw 30 and dh 40 they are
  // (10, 20), (10, 60), (40, 60) and (40, 20); another order would make the fan's triangles
  // overlap.
  const float corners[4][4] = {
      {dx, dy, u, v}, {dx, dy + dh, u, v + vh}, {dx + dw, dy + dh, u + uw, v + vh}, {dx + dw, dy, u + uw, v}};
  RenderVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    // Each corner is transformed by itself, so rotation and skew work; texture coordinates stay as
    // they are.
    const CanvasPoint p = TransformPoint(s.transform, corners[i][0], corners[i][1]);
    quad[i] = RenderVertex{p.x, p.y, 0.0f, corners[i][2], corners[i][3]};
  }
  render_.RenderImage(s.render_target, brush, s.composite, colour, image_id, quad, 4);
}

void CanvasContextInner::DrawTexturedQuad(vitrel::Texture* texture, bool premultiplied, const float vertices[16],
                                          const float colour[4]) {
  const int32_t id = render_.AdoptTexture(texture, premultiplied);
  // An id of 0 means the texture was not adopted, and nothing is drawn.
  if (id == 0) return;
  const CanvasState& s = State();
  CanvasBrush brush = s.fill;
  ScaleAlpha(&brush, s.global_alpha);
  const float tint[4] = {colour[0], colour[1], colour[2], colour[3] * s.global_alpha};
  RenderVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    // Four floats per vertex, so the third one starts at vertices[8].
    const float* v = vertices + i * 4;
    const CanvasPoint p = TransformPoint(s.transform, v[0], v[1]);
    quad[i] = RenderVertex{p.x, p.y, 0.0f, v[2], v[3]};
  }
  render_.RenderImage(s.render_target, brush, s.composite, tint, id, quad, 4);
}

void CanvasContextInner::DrawChar(int32_t image_id, bool stroke, float x, float y, float w, float h,
                                  const float uv[4]) {
  const CanvasState& s = State();
  CanvasBrush brush = stroke ? s.stroke : s.fill;
  // Unlike images, glyphs take the full brush, so text can be filled or stroked with a gradient.
  if (!PrepareBrush(&brush, stroke ? Cur().stroke_gradient.get() : Cur().fill_gradient.get())) return;
  ScaleAlpha(&brush, s.global_alpha);
  const float corners[4][4] = {
      {x, y, uv[0], uv[1]}, {x, y + h, uv[0], uv[3]}, {x + w, y + h, uv[2], uv[3]}, {x + w, y, uv[2], uv[1]}};
  RenderVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    const CanvasPoint p = TransformPoint(s.transform, corners[i][0], corners[i][1]);
    quad[i] = RenderVertex{p.x, p.y, 0.0f, corners[i][2], corners[i][3]};
  }
  render_.RenderGlyphQuad(s.render_target, brush, s.composite, image_id, quad, 4);
}

void CanvasContextInner::AddRenderCallback(RenderCallbackFn callback, void* user_data) {
  render_.RenderCallback(State().render_target, State().fill, callback, user_data);
}

void CanvasContextInner::DrawRenderTarget(int32_t src_id, float sx, float sy, float sw, float sh, float dx, float dy,
                                          float dw, float dh) {
  // A target cannot be drawn into itself, as it would be read and written in the same draw.
  if (src_id == CurrentRenderTarget()) return;
  float tw = 0.0f, th = 0.0f;
  render_.GetRenderTargetSize(src_id, &tw, &th);
  // The sizes start at 0, so a lookup that leaves them unset ends here, as does an empty target,
  // before the divisions below.
  if (tw <= kGradientEpsilon || th <= kGradientEpsilon) return;
  // Pixels become fractions of the target: sx 64 in a target 256 wide gives u 0.25. Clipping works
  // on these top-down values, before v is flipped for the corners.
  float u = sx / tw, v = sy / th, uw = sw / tw, vh = sh / th;
  if (!ClipImageSource(&u, &v, &uw, &vh, &dx, &dy, &dw, &dh)) return;
  const CanvasState& s = State();
  CanvasBrush brush = s.fill;
  brush.inner = CanvasColor{1, 1, 1, s.global_alpha};
  // Target textures are stored bottom-up.
  const float corners[4][4] = {{dx, dy, u, 1.0f - v},
                               {dx, dy + dh, u, 1.0f - v - vh},
                               {dx + dw, dy + dh, u + uw, 1.0f - v - vh},
                               {dx + dw, dy, u + uw, 1.0f - v}};
  // With v 0.25 and vh 0.5, the flip above gives the upper corners 0.75 and the lower ones 0.25.
  RenderVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    const CanvasPoint p = TransformPoint(s.transform, corners[i][0], corners[i][1]);
    quad[i] = RenderVertex{p.x, p.y, 0.0f, corners[i][2], corners[i][3]};
  }
  render_.DrawRenderTarget(s.render_target, src_id, brush, s.composite, quad, 4);
}

}  // namespace canvas_2d
