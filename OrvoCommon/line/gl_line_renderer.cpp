/*
 * Draws one polyline through the overlay's render device. The setters store values and mostly
 * raise change flags; Draw acts on them by dropping or building meshes, then culls the segments
 * into runs, moves the vertices to a frame origin and submits the passes. The order in Draw
 * matters: the level choice sets the mesh and slot the later steps read, and the runs need their
 * vertex ranges before the rebase walks them. Levels keep their mesh until geometry, join, cap or
 * miter changes. HitTest works on the runs, mesh and shown range that the last Draw left behind.
 */
#include "OrvoCommon/line/gl_line_renderer.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <new>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_texture.h"

using namespace orvo_common;

namespace {

// Outcodes of the cull: inside, below the minimum, above the maximum.
constexpr int32_t kInside = 0;
// The codes are compared for equality, one code per axis, and are not combined as bits.
constexpr int32_t kBelow = 1;
constexpr int32_t kAbove = 2;

// A value exactly on a bound counts as inside, so a point on the window's edge never causes a
// segment to be dropped.
int32_t Outcode(double value, double low, double high) {
  if (value < low) return kBelow;
  if (value > high) return kAbove;
  return kInside;
}

// Projects the point on the segment and clamps the foot to its ends. Point (3, 4) against (0,
// 0)-(2, 0) gives t = 6/4, clamped to 1, so the distance is taken to (2, 0): 1 + 16 = 17. The
// result stays squared; callers compare it with a squared limit.
double SquaredDistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  // Ends that nearly coincide are treated as one point, which keeps the division below away from a
  // zero length.
  if (fabs(dx) < kHitSamePoint && fabs(dy) < kHitSamePoint) return (px - ax) * (px - ax) + (py - ay) * (py - ay);
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  const double cx = ax + dx * t - px;
  const double cy = ay + dy * t - py;
  return cx * cx + cy * cy;
}

// A setting takes `value`, raising `changed` when it differs from the old
// one; the same value changes nothing.
template <class T>
void Renew(T& setting, T value, bool& changed) {
  // The flag is raised here but never lowered, so changing a setting and changing it back before
  // the next Draw still counts as a change.
  if (setting == value) return;
  setting = std::move(value);
  changed = true;
}

}  // namespace

// A dash style decides the image whatever the width is. For the remaining styles a width equal to
// the threshold already takes the wide image.
int32_t LineImageKind(int32_t dash, double widthPixels) {
  if (dash == kLineDashRound) return kLineImageDashRound;
  if (dash == kLineDashSquare) return kLineImageDashSquare;
  return widthPixels < kThinLineWidthPixels ? kLineImageSolidThin : kLineImageSolidWide;
}

// Collects the segments that may touch the view into runs of neighbours, in line order. The two
// vertex fields of each run stay zero here; Draw fills them through RunVertexRange.
void CullLineMesh(const GLLineMesh& mesh, const double visible[4], double shift, std::vector<LineRun>* runs) {
  runs->clear();
  const int32_t n = mesh.PointCount();
  const int32_t segments = mesh.SegmentCount();
  // With fewer than three points there is nothing to gain from culling, so all segments go into
  // one run, visible or not.
  if (n < 3) {
    if (segments > 0) runs->push_back({0, segments, 0, 0});
    return;
  }
  // The window is twice the view's extent. With visible[0] = 100 and visible[2] = 40 it runs from
  // 80 to 160, half an extent beyond 100 and 140, which leaves room for the line's width. The
  // shift moves it along x only.
  const double x0 = visible[0] - visible[2] / 2.0 + shift;
  const double y0 = visible[1] - visible[3] / 2.0;
  const double x1 = x0 + 2.0 * visible[2];
  const double y1 = y0 + 2.0 * visible[3];
  const double* p = mesh.Points();
  int32_t previousX = Outcode(p[0], x0, x1);
  int32_t previousY = Outcode(p[1], y0, y1);
  LineRun run;
  bool open = false;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const int32_t cx = Outcode(p[2 * (i + 1)], x0, x1);
    const int32_t cy = Outcode(p[2 * (i + 1) + 1], y0, y1);
    // A segment is dropped only when both ends lie outside on the same side of one axis. One that
    // goes from left of the window to above it is kept although it may miss the corner: the test
    // can keep too much but never loses a segment whose centre line crosses the window.
    const bool dropped = (cx == previousX && cx != kInside) || (cy == previousY && cy != kInside);
    if (dropped) {
      // A dropped segment ends the current run, since a run has to stay contiguous to map to one
      // vertex range.
      if (open) runs->push_back(run);
      open = false;
    } else if (open) {
      ++run.segmentCount;
    } else {
      run = {i, 1, 0, 0};
      open = true;
    }
    // Each point's codes are carried over as the start of the next segment, so no point is
    // classified twice.
    previousX = cx;
    previousY = cy;
  }
  if (open) runs->push_back(run);
  // The closing segment from the last point back to the first is outside the loop and is added as
  // its own run without a view test.
  if (mesh.Closed()) runs->push_back({n - 1, 1, 0, 0});
}

// Rewrites the positions of the runs' vertices relative to the origin; vertices outside the runs
// keep old values, so this has to follow each new cull. Positions are derived from the source
// points each time, so no rounding error builds up over frames.
void RebaseLineRuns(GLLineMesh* mesh, const std::vector<LineRun>& runs, const double origin[2]) {
  const double* p = mesh->Points();
  const int32_t n = mesh->PointCount();
  LineVertex* vertices = mesh->Vertices();
  for (const LineRun& run : runs) {
    for (int32_t v = run.firstVertex; v < run.firstVertex + run.vertexCount; ++v) {
      // The remainder maps an index equal to the point count back to point 0, where a closed line
      // ends.
      const int32_t point = vertices[v].pointIndex % n;
      // The subtraction is done in double before narrowing. Near 200000000 neighbouring floats are
      // 16 apart, so 200000000.25 would lose its fraction, while the difference to an origin of
      // 200000000 is kept as 0.25.
      vertices[v].position[0] = static_cast<float>(p[2 * point] - origin[0]);
      vertices[v].position[1] = static_cast<float>(p[2 * point + 1] - origin[1]);
    }
  }
}

// The mesh only references the points, so the caller must keep the point set alive and unchanged
// for as long as the mesh is used. Passing an old mesh in `reuse` lets its vertex buffer serve
// again.
std::unique_ptr<GLLineMesh> TessellateLinePoints(const GLLinePointSet& points, int32_t join, int32_t cap, bool closed,
                                                 double miterLimit, float width, std::unique_ptr<GLLineMesh> reuse) {
  std::unique_ptr<GLLineMesh> mesh = reuse ? std::move(reuse) : std::make_unique<GLLineMesh>();
  mesh->SetPoints(points.Points(), points.Count(), false);
  mesh->SetJoinType(join);
  mesh->SetCapType(cap);
  mesh->SetClosed(closed);
  mesh->SetMiterLimit(static_cast<float>(miterLimit));
  mesh->SetWidth(width);
  // Comes last because the join, cap, closing, miter limit and width set above are built into the
  // triangles.
  mesh->Tessellate();
  return mesh;
}

// Gives null when there is no style, no image or an empty one, or no texture manager. The line
// passes then submit nothing for that texture.
std::shared_ptr<GLTexture> LoadLineImageTexture(GLOverlayMapContext* context, int32_t kind) {
  GLOverlayVectorStyle* style = context->GetStyleConfig();
  const ImageRef image = style != nullptr ? style->GetLineImage(kind) : nullptr;
  const std::shared_ptr<GLTextureManager> textures = context->GetRenderContext()->GetTextureManager();
  return image && !image->empty() && textures ? textures->GetImageTexture(image) : nullptr;
}

GLLineRenderer::GLLineRenderer()
    : color_{kShapeDefaultColor[0], kShapeDefaultColor[1], kShapeDefaultColor[2], kShapeDefaultColor[3]} {}

GLLineRenderer::~GLLineRenderer() = default;

// Rounds up, so a zoom of 15.2 uses level 16 if the limits allow it. The result is used as an
// index into the level slots and must stay within the limits.
int32_t GLLineRenderer::LevelForZoom(float zoom) {
  const float level = ceilf(zoom);
  // Written as a negated comparison so that a NaN zoom also ends at the lowest level instead of
  // reaching the integer cast.
  if (!(level >= static_cast<float>(kLineMinLevel))) return kLineMinLevel;
  if (level > static_cast<float>(kLineMaxLevel)) return kLineMaxLevel;
  return static_cast<int32_t>(level);
}

// Keeps the pointer, not a copy: the array must stay valid while the renderer uses it. The flag is
// raised even for the same pointer, so calling this again is how points edited in place are picked
// up.
void GLLineRenderer::SetPoints(const double* xy, int32_t count) {
  points_ = xy;
  count_ = xy != nullptr && count > 0 ? count : 0;
  geometryChanged_ = true;
}

void GLLineRenderer::SetJoinType(int32_t join) {
  // A value outside the known range is ignored and the earlier join stays.
  if (join >= 0 && join <= kLineJoinMax) Renew(join_, join, joinChanged_);
}

void GLLineRenderer::SetCapType(int32_t cap) {
  if (cap >= 0 && cap <= kLineCapMax) Renew(cap_, cap, capChanged_);
}

// The dash is purely a matter of the line image, so the texture is reloaded and the meshes stay.
void GLLineRenderer::SetDashStyle(int32_t dash) {
  if (dash < 0 || dash > kLineDashMax) return;
  dash_ = dash;
  lineTextureReload_ = true;
}

void GLLineRenderer::SetMiterLimit(double limit) { Renew(miterLimit_, limit, miterChanged_); }

// The image takes effect on the program choice at once, while the texture is fetched in the next
// Draw that gets as far as its texture refresh.
void GLLineRenderer::SetTexture(ImageRef image) { Renew(customImage_, std::move(image), customTextureChanged_); }

void GLLineRenderer::SetFootprintImage(ImageRef image) {
  if (image == footprintImage_) return;
  // The stamps' length follows the image's aspect ratio, so a new size needs new stamps. An image
  // of the same size only swaps the texture.
  const bool resized =
      !footprintImage_ || !image || footprintImage_->width != image->width || footprintImage_->height != image->height;
  footprintImage_ = std::move(image);
  footprintTextureChanged_ = true;
  if (resized) {
    // The single slot is not visited, because SelectLevel takes a slot from the levels whenever
    // the line has footprints.
    for (LevelSlot& slot : levels_) {
      if (slot.points) slot.points->footprint = true;
    }
  }
}

void GLLineRenderer::SetFootprintGap(float gap) {
  if (gap == footprintGap_) return;
  footprintGap_ = gap;
  for (LevelSlot& slot : levels_) {
    if (slot.points) slot.points->footprint = true;
  }
}

void GLLineRenderer::SetClosed(bool closed) { Renew(closed_, closed, geometryChanged_); }

// Begin and end are fractional indexes of the input points. Every level keeps its own translation
// of them, so each built slot is flagged and translated when it is next drawn.
void GLLineRenderer::SetShowRange(double begin, double end) {
  if (begin == showBegin_ && end == showEnd_) return;
  showBegin_ = begin;
  showEnd_ = end;
  for (LevelSlot& slot : levels_) {
    if (slot.points) slot.points->range = true;
  }
  // The single mesh follows the range too: a line drawn without reduction
  // moves its shown part like any other.
  if (single_.points) single_.points->range = true;
}

void GLLineRenderer::SetErase(const EraseSettings& erase) {
  erase_ = erase;
  eraseTextureChanged_ = true;
}

// Depends on the image that was set, not on whether its texture could be loaded.
int32_t GLLineRenderer::ColorMode() const { return customImage_ ? kLineColorTexture : kLineColorSingle; }

const char* GLLineRenderer::ProgramName() const {
  switch (ColorMode()) {
    case kLineColorSingle:
      return gl_program_name::kPolylineSingleColor;
    case kLineColorList:
      return gl_program_name::kPolylineMultiColor;
    default:
      return gl_program_name::kPolylineTexture;
  }
}

// A custom texture takes precedence over the line image. Both sizes stay zero when neither is
// loaded, and the callers then use a ratio of 1.
void GLLineRenderer::LineTextureSize(double* width, double* height) const {
  *width = 0.0;
  *height = 0.0;
  const std::shared_ptr<GLTexture>& texture = customTexture_ ? customTexture_ : lineTexture_;
  if (texture) texture->GetSize(width, height);
}

// The world width of the line at the engine's current zoom, or at zoom 0 when the context has no
// owner.
float GLLineRenderer::PixelWidthToWorld() const {
  if (mapContext_ == nullptr) return 0.0f;
  OverlayContainerOwner* owner = mapContext_->GetOwnerEngine();
  const float zoom = owner != nullptr ? owner->GetEngineZoom() : 0.0f;
  return mapContext_->GetGLUnitWithWin(static_cast<float>(widthPixels_), zoom);
}

// The mesh and slot pointers point into the slots, and the runs are indexes into the mesh, so all
// of them have to be cleared together with the meshes.
void GLLineRenderer::DropMeshes() {
  for (LevelSlot& slot : levels_) {
    slot.mesh.reset();
    slot.points.reset();
  }
  single_.mesh.reset();
  single_.points.reset();
  mesh_ = nullptr;
  slot_ = nullptr;
  runs_.clear();
}

void GLLineRenderer::Draw() {
  // Cleared before any early return, so a line that was not drawn cannot be hit. The change flags
  // survive such a return and are handled by a later Draw.
  runs_.clear();
  if (mapContext_ == nullptr || widthPixels_ <= 0.0 || opacity_ == 0.0f || count_ < 2 || points_ == nullptr) return;
  GLRenderContext* render = mapContext_->GetRenderContext();
  if (render == nullptr) return;
  render->GetShaderManager()->GetProgram(ProgramName());
  if (HasFootprint()) render->GetShaderManager()->GetProgram(gl_program_name::kPolylineFootPrint);

  if (geometryChanged_) {
    geometryChanged_ = false;
    // Minus one marks the largest x as unknown, and empty input distances mark them as not
    // computed. CullSegments and RemapShownRange fill them again when they need them.
    largestX_ = -1.0;
    simplifier_.reset();
    inputDistances_.clear();
    DropMeshes();
    if (reducePoints_ && externalSimplifier_ == nullptr) {
      simplifier_ = std::make_unique<GLLineSimplifier>();
      simplifier_->SetTolerance(simplifyTolerance_);
      simplifier_->SetPoints(points_, count_);
    }
  }
  // These settings are part of the triangles, so every level has to be built again. The input
  // points did not change, so the simplifier and its results are kept.
  if (capChanged_ || joinChanged_ || miterChanged_) {
    capChanged_ = joinChanged_ = miterChanged_ = false;
    DropMeshes();
  }
  const std::shared_ptr<GLTextureManager> textures = render->GetTextureManager();
  // The flag is lowered before the load, which makes one attempt per change, not one per frame. A
  // removed image clears its texture.
  auto refresh = [&textures](bool* flag, const ImageRef& image, std::shared_ptr<GLTexture>* texture) {
    if (!*flag) return;
    *flag = false;
    *texture = image && textures ? textures->GetImageTexture(image) : nullptr;
  };
  refresh(&eraseTextureChanged_, erase_.image, &eraseTexture_);
  refresh(&footprintTextureChanged_, footprintImage_, &footprintTexture_);
  refresh(&customTextureChanged_, customImage_, &customTexture_);

  // Zoom, level and visible bounds are read once here, so that all the steps of this frame work
  // with the same values.
  zoom_ = mapContext_->GetZoom();
  level_ = LevelForZoom(zoom_);
  for (int i = 0; i < 4; ++i) visible_[i] = mapContext_->GetVisibleBounds()[i];

  mesh_ = SelectLevel(level_);
  if (mesh_ == nullptr) return;
  if (HasFootprint()) UpdateFootprints();
  CullSegments();
  if (runs_.empty()) return;
  lineWidthWorld_ = PixelWidthToWorld();
  // The cull knows segments only. The vertex ranges have to be filled in before the rebase below,
  // which would otherwise walk empty ranges.
  for (LineRun& run : runs_)
    mesh_->RunVertexRange(run.firstSegment, run.segmentCount, &run.firstVertex, &run.vertexCount);
  RebaseVertices();
  // While the range is switched off the slot's flag simply stays raised, and the translation is
  // made in the first frame that needs it.
  if (showRangeEnabled_) RemapShownRange();
  FrameHook();
  RenderRuns();
}

// Without reduction the level plays no part and all input points are used. With it, false means
// that there is no simplifier or that it kept nothing for this level.
bool GLLineRenderer::BuildLevelPoints(GLLinePointSet* points, int32_t level) {
  if (!reducePoints_) return points->FromAll(points_, count_);
  GLLineSimplifier* simplifier = ActiveSimplifier();
  if (simplifier == nullptr) return false;
  const std::vector<int32_t>* kept = simplifier->Level(level);
  if (kept == nullptr || kept->empty()) return false;
  return points->FromIndexes(points_, count_, *kept);
}

GLLineMesh* GLLineRenderer::BuildLevelMesh(LevelSlot* slot, int32_t level) {
  auto points = std::make_unique<GLLinePointSet>();
  if (!BuildLevelPoints(points.get(), level) || points->Count() < 2) return nullptr;
  // Takes the width from the current zoom to that of the level. At zoom 15.5 and level 16 the
  // factor is 2 to the power -0.5, about 0.71. The width matters only for the joints' overlap
  // case, as extrusions are stored in half widths.
  const float scale = exp2f(zoom_ - static_cast<float>(level));
  slot->mesh = TessellateLinePoints(*points, join_, cap_, closed_, miterLimit_, PixelWidthToWorld() * scale,
                                    std::move(slot->mesh));
  // Stored after the mesh has switched to the new points: the old set, which a reused mesh
  // referenced until then, is freed by this assignment. Moving the pointer does not move the set
  // itself.
  slot->points = std::move(points);
  return slot->mesh.get();
}

GLLineMesh* GLLineRenderer::SelectLevel(int32_t level) {
  // An unreduced line without footprints has the same points at every level and shares one slot.
  // Footprints need a slot per level because their size and gap are scaled to the level.
  LevelSlot* slot = reducePoints_ || HasFootprint() ? &levels_[level] : &single_;
  slot_ = slot;
  if (slot->mesh) return slot->mesh.get();
  GLLineMesh* mesh = BuildLevelMesh(slot, level);
  // A failed build leaves no current slot, which the steps that read it check for.
  if (mesh == nullptr) slot_ = nullptr;
  return mesh;
}

void GLLineRenderer::UpdateFootprints() {
  if (slot_ == nullptr || !slot_->points->footprint) return;
  // The stamp's length per line width. An image 20 wide and 10 high gives 0.5, so a line of 12
  // pixels gets stamps 6 pixels long.
  const double ratio =
      footprintImage_ && footprintImage_->width > 0.0 ? footprintImage_->height / footprintImage_->width : 1.0;
  const float scale = exp2f(zoom_ - static_cast<float>(level_));
  const float stamp = mapContext_->GetGLUnitWithWin(static_cast<float>(ratio * widthPixels_), 0.0f) * scale;
  const float gap = mapContext_->GetGLUnitWithWin(footprintGap_, 0.0f) * scale;
  if (gap > 0.0f) mesh_->SetFootprintGap(gap);
  mesh_->SetStampSize(stamp);
  mesh_->BuildFootprints(reducePoints_);
  // Lowered once the stamps are built, so later frames reuse them until the gap or image size
  // changes.
  slot_->points->footprint = false;
}

void GLLineRenderer::CullSegments() {
  runs_.clear();
  // The scan over all points runs once per geometry. Starting at zero ends the unknown state even
  // when no x is positive.
  if (crossesAntimeridian_ && largestX_ < 0.0) {
    largestX_ = 0.0;
    for (int32_t i = 0; i < count_; ++i) largestX_ = std::max(largestX_, points_[2 * i]);
  }
  // Points past the world's right edge are also seen one world width further left. With the
  // largest x 50 past the edge and a view starting at 10, the view shows that copy, and the cull
  // window moves right by one world to meet the points.
  inWrappedCopy_ = crossesAntimeridian_ && visible_[0] < largestX_ - kWorldWidthLevel20;
  CullLineMesh(*mesh_, visible_, inWrappedCopy_ ? kWorldWidthLevel20 : 0.0, &runs_);
}

void GLLineRenderer::RebaseVertices() {
  // Uses the same shift as the cull. In the wrapped copy a point 30 past the edge with the map
  // centre at 20 becomes 10, as if it had been stored without the extra world.
  origin_[0] = mapContext_->GetMapCenter()[0] + (inWrappedCopy_ ? kWorldWidthLevel20 : 0.0);
  origin_[1] = mapContext_->GetMapCenter()[1];
  RebaseLineRuns(mesh_, runs_, origin_);
}

// Translates an input index into an index on the reduced line by distance along the input. With
// points 1 apart and indexes 0, 4, 9 kept, input 6.5 falls between 4 and 9 at 2.5 of 5, giving
// 1.5.
double GLLineRenderer::InputToLevelIndex(double f) const {
  const std::vector<int32_t>& indexes = slot_->points->Indexes();
  const int32_t levelCount = static_cast<int32_t>(indexes.size());
  // Without reduction both indexes are the same, and the input distances used below have not been
  // computed.
  if (!reducePoints_ || levelCount < 2) return f;
  // Returning here for the last point also guarantees that the point after `whole` exists.
  if (f >= static_cast<double>(count_ - 1)) return static_cast<double>(levelCount - 1);
  const int32_t whole = static_cast<int32_t>(floor(f));
  const auto above = std::upper_bound(indexes.begin(), indexes.end(), whole);
  // The last kept point at or before `whole`; the lower limit covers an index before the first
  // kept one.
  const int32_t j = std::max<int32_t>(0, static_cast<int32_t>(above - indexes.begin()) - 1);
  if (j >= levelCount - 1) return static_cast<double>(levelCount - 1);
  const double start = inputDistances_[indexes[j]];
  const double end = inputDistances_[indexes[j + 1]];
  const double at = inputDistances_[whole] +
                    (f - whole) * (inputDistances_[std::min(whole + 1, count_ - 1)] - inputDistances_[whole]);
  const double length = end - start;
  // Kept points at the same place give a zero length, and the position then stays at the first of
  // them.
  const double fraction = length > 0.0 ? std::min(1.0, (at - start) / length) : 0.0;
  return j + fraction;
}

void GLLineRenderer::RemapShownRange() {
  if (slot_ == nullptr || !slot_->points->range) return;
  slot_->points->range = false;
  // The running distances belong to the input, not to a level, so one computation serves all
  // levels until the geometry changes.
  if (reducePoints_ && inputDistances_.empty()) {
    inputDistances_.assign(static_cast<size_t>(count_), 0.0f);
    for (int32_t i = 1; i < count_; ++i) {
      inputDistances_[i] =
          inputDistances_[i - 1] + static_cast<float>(hypot(points_[2 * i] - points_[2 * (i - 1)],
                                                            points_[2 * i + 1] - points_[2 * (i - 1) + 1]));
    }
  }
  const double last = static_cast<double>(count_ - 1);
  // Both ends are clamped to the input points first: on a line of 10 points an end of 50 becomes
  // 9.
  slot_->points->rangeBegin = InputToLevelIndex(std::clamp(showBegin_, 0.0, last));
  slot_->points->rangeEnd = InputToLevelIndex(std::clamp(showEnd_, 0.0, last));
}

void GLLineRenderer::ClearStencil() {
  GLClearRecord record;
  record.clearStencil = true;
  record.stencil = 0;
  mapContext_->GetRenderContext()->GetRenderDevice()->Clear(record);
}

void GLLineRenderer::PrepareLineTexture() {
  if (customTexture_) return;
  // The kind is worked out on every call, because a width change raises no flag for the image.
  // With a custom texture the line image is not needed and the reload stays pending.
  const int32_t kind = LineImageKind(dash_, widthPixels_);
  // A width across the thin-line threshold changes the image as well.
  if (!lineTextureReload_ && kind == lineTextureKind_) return;
  lineTextureReload_ = false;
  lineTextureKind_ = kind;
  lineTexture_ = LoadLineImageTexture(mapContext_, kind);
}

void GLLineRenderer::RenderRuns() {
  if (runs_.empty()) return;
  PrepareLineTexture();
  const bool eraseVisible = erase_.visible;
  // When the line lets the ground through, the shown and erased parts must not overlap or they
  // would blend twice, so the stencil separates them.
  const bool translucent = opacity_ <= kOpaqueLineOpacity;
  // Cleared once before all runs, and only in the cases below that use the stencil. Bits left from
  // earlier drawing would otherwise hide the erased part or let stamps through.
  if (showRangeEnabled_ && ((eraseVisible && translucent) || (!eraseVisible && HasFootprint()))) ClearStencil();
  // The world size of one pixel. Segment ends of the shown range shorter than this are left out by
  // SplitRunForRange.
  const float onePixel = widthPixels_ > 0.0 ? static_cast<float>(lineWidthWorld_ / widthPixels_) : 0.0f;
  LineVertex* vertices = mesh_->Vertices();
  for (const LineRun& run : runs_) {
    LineVertexRange whole;
    whole.data = vertices + run.firstVertex;
    whole.count = run.vertexCount;
    if (!showRangeEnabled_) {
      SplitLongSegments(&whole);
      DrawLinePass(whole, false, kLineStencilNone, false);
      DrawFootprintPass(run, false);
      continue;
    }
    LineVertexRange shown = mesh_->SplitRunForRange(run.firstSegment, run.segmentCount, slot_->points->rangeBegin,
                                                    slot_->points->rangeEnd, onePixel);
    SplitLongSegments(&shown);
    if (eraseVisible) {
      SplitLongSegments(&whole);
      if (!translucent) {
        // An opaque line is simply painted over: first the whole run in the erase look, then the
        // shown part on top. The order must not be swapped.
        DrawLinePass(whole, false, kLineStencilNone, true);
        DrawLinePass(shown, false, kLineStencilNone, false);
      } else {
        // The shown part marks its pixels first, and the erase pass then fills only the pixels
        // without the mark.
        DrawLinePass(shown, true, kLineStencilMark, false);
        DrawLinePass(whole, true, kLineStencilOutside, true);
      }
      // With the erased part visible the stamps cover the whole run, so they are not limited to
      // the shown range.
      DrawFootprintPass(run, false);
    } else if (HasFootprint()) {
      // Stamps are complete quads and do not end where the range ends. The mark lets the footprint
      // pass cut them off at the shown part.
      DrawLinePass(shown, true, kLineStencilMark, false);
      DrawFootprintPass(run, true);
    } else {
      DrawLinePass(shown, false, kLineStencilNone, false);
    }
  }
}

namespace {

// Whether the six vertices at `v` are a segment's quad: start-left,
// start-right, end-left, end-left, start-right, end-right on two points.
bool IsQuad(const LineVertex* v) {
  // Reads six vertices, so the caller must make sure they exist. A triangle whose vertices sit on
  // one point fails the a != b test.
  const int32_t a = v[0].pointIndex;
  const int32_t b = v[2].pointIndex;
  return a != b && v[1].pointIndex == a && v[4].pointIndex == a && v[3].pointIndex == b && v[5].pointIndex == b &&
         v[0].segmentStart == v[5].segmentStart;
}

// Whatever is not interpolated keeps the value of `from`: the side, the point index and the
// segment. That is right for two vertices on the same side of a quad. The rebased distance is
// stale afterwards and has to be set by the caller.
LineVertex Lerp(const LineVertex& from, const LineVertex& to, float t) {
  LineVertex v = from;
  for (int c = 0; c < 2; ++c) {
    v.position[c] = from.position[c] + (to.position[c] - from.position[c]) * t;
    v.extrusion[c] = from.extrusion[c] + (to.extrusion[c] - from.extrusion[c]) * t;
  }
  for (int c = 0; c < 4; ++c) v.color[c] = from.color[c] + (to.color[c] - from.color[c]) * t;
  v.distance = from.distance + (to.distance - from.distance) * t;
  v.lengthFactor = from.lengthFactor + (to.lengthFactor - from.lengthFactor) * t;
  return v;
}

}  // namespace

// Keeps the texture distances small enough for float: each quad or loose triangle gets distances
// counted from a nearby multiple of the texture period, and quads that span too much are cut. The
// mesh's own vertices are used as long as nothing has to be cut.
void GLLineRenderer::SplitLongSegments(LineVertexRange* range) {
  if (range->empty()) return;
  double width = 0.0, height = 0.0;
  LineTextureSize(&width, &height);
  const double period = lineWidthWorld_ * (width > 0.0 ? height / width : 1.0);
  if (!(period > 0.0)) return;
  const double pixels8192 = mapContext_ != nullptr ? mapContext_->GetGLUnitWithWin(kMaxSpanPixels, 0.0f) : 0.0;
  // A piece may always be one period long, even if the pixel limit is smaller; without a map
  // context the limit is exactly one period.
  const double longest = std::max(period, std::min(kMaxSpanPeriods * period, pixels8192));
  // Only whole periods are subtracted, so the image does not move. With period 16 and base 100 the
  // shift is 96, and distances 100 and 116 become 4 and 20.
  auto rebase = [period](LineVertex* v, int32_t count, double base) {
    const double shift = period * floor(base / period);
    for (int32_t k = 0; k < count; ++k) v[k].rebasedDistance = static_cast<float>(v[k].distance - shift);
  };
  // How many vertices the cut quads add.
  int64_t extra = 0;
  // This count must agree with the cutting loop below, or the buffer would have the wrong size. A
  // span of 50 with a limit of 20 becomes 3 pieces, which adds 2 quads or 12 vertices.
  for (int32_t t = 0; t + kVerticesPerQuad <= range->count; t += kVerticesPerTriangle) {
    const LineVertex* v = range->data + t;
    if (!IsQuad(v)) continue;
    const double span = v[5].distance - v[0].distance;
    if (span > longest) extra += kVerticesPerQuad * (static_cast<int64_t>(ceil(span / longest)) - 1);
    t += kVerticesPerTriangle;  // the quad's second triangle
  }
  if (extra == 0) {
    RebaseTriangleDistances(range->data, static_cast<size_t>(range->count), period);
    return;
  }
  const int64_t total = range->count + extra;
  std::unique_ptr<LineVertex[]> out(new (std::nothrow) LineVertex[static_cast<size_t>(total)]);
  if (!out) {
    printf("[MOrvoKit] Error: memory alloc failed, size=%d \n", static_cast<int32_t>(total * kLineVertexStride));
    return;
  }
  int64_t at = 0;
  for (int32_t t = 0; t + 2 < range->count; t += kVerticesPerTriangle) {
    const LineVertex* v = range->data + t;
    // The length check comes first, since IsQuad reads six vertices and only three may be left.
    const bool quad = t + kVerticesPerQuad <= range->count && IsQuad(v);
    const double span = quad ? v[5].distance - v[0].distance : 0.0;
    if (!quad || span <= longest) {
      const int32_t n = quad ? kVerticesPerQuad : kVerticesPerTriangle;
      for (int32_t k = 0; k < n; ++k) out[at + k] = v[k];
      if (quad) {
        rebase(&out[at], kVerticesPerQuad, v[0].distance);
      } else {
        // The smallest of the three distances is the base, so no vertex gets a negative distance.
        rebase(&out[at], kVerticesPerTriangle, std::min({v[0].distance, v[1].distance, v[2].distance}));
      }
      at += n;
      if (quad) t += kVerticesPerTriangle;
      continue;
    }
    // Pieces of equal length; the last ends exactly at the quad's end.
    const int64_t pieces = static_cast<int64_t>(ceil(span / longest));
    for (int64_t p = 0; p < pieces; ++p) {
      // The end of a piece and the start of the next come from the same division, so neighbours
      // meet without a crack.
      const float t0 = static_cast<float>(p) / static_cast<float>(pieces);
      const float t1 = p + 1 == pieces ? 1.0f : static_cast<float>(p + 1) / static_cast<float>(pieces);
      const LineVertex sl = Lerp(v[0], v[2], t0);
      const LineVertex sr = Lerp(v[1], v[5], t0);
      LineVertex el = Lerp(v[0], v[2], t1);
      LineVertex er = Lerp(v[1], v[5], t1);
      // The quad's real end vertices are copied, which also restores their point index;
      // interpolated ones would still name the start point.
      if (p + 1 == pieces) {
        el = v[2];
        er = v[5];
      }
      LineVertex* q = &out[at];
      q[0] = sl;
      q[1] = sr;
      q[2] = el;
      q[3] = el;
      q[4] = sr;
      q[5] = er;
      // Each piece has its own base. Where two pieces meet, their distances may differ by whole
      // periods, which is why they cannot share vertices.
      rebase(q, kVerticesPerQuad, sl.distance);
      at += kVerticesPerQuad;
    }
    t += kVerticesPerTriangle;
  }
  // The range may already own the buffer that `data` points into. The assignment frees it, so it
  // has to come after the last read, and `data` must be set again at once.
  range->owned = std::move(out);
  range->data = range->owned.get();
  range->count = static_cast<int32_t>(at);
}

void GLLineRenderer::Submit(GLDrawCommand& command) {
  mapContext_->GetRenderContext()->GetRenderDevice()->draw(command);
}

void GLLineRenderer::DrawLinePass(const LineVertexRange& range, bool useStencil, int32_t stencilMode, bool erasePass) {
  if (range.empty()) return;
  GLTexture* texture = nullptr;
  if (!erasePass) {
    texture = customTexture_ ? customTexture_.get() : lineTexture_.get();
  } else {
    // The erase image counts only on a line with a custom texture. Otherwise the erased part uses
    // the plain line image, tinted with the erase colour.
    texture = customTexture_ && eraseTexture_ ? eraseTexture_.get() : lineTexture_.get();
  }
  SubmitLinePass(range, useStencil, stencilMode, erasePass, texture);
}

void GLLineRenderer::SubmitLinePass(const LineVertexRange& range, bool useStencil, int32_t stencilMode, bool erasePass,
                                    GLTexture* texture) {
  // Without an image the programs would sample nothing bound.
  if (texture == nullptr || range.empty()) return;
  double width = 0.0, height = 0.0;
  LineTextureSize(&width, &height);
  const float ratio = width > 0.0 ? static_cast<float>(height / width) : 1.0f;
  GLDrawCommand command;
  command.primitive = kGLPrimitiveTriangles;
  command.programName = ProgramName();
  command.texture0 = texture;
  // Marking draws every pixel and writes the bit. Any other mode draws where the bit is missing
  // and leaves the stencil as it was.
  if (useStencil && stencilMode == kLineStencilMark) {
    command.SetStencil(true, kGLStencilAlways, kLineStencilBit, kLineStencilBit, kGLStencilOpReplace, true);
  } else if (useStencil) {
    command.SetStencil(true, kGLStencilNotEqual, kLineStencilBit, kLineStencilBit, kGLStencilOpKeep, true);
  }
  command.SetMat4("inViewMatrix", mapContext_->GetViewMatrix());
  command.SetMat4("inProjMatrix", mapContext_->GetProjectionMatrix());
  command.SetSampler("inTextureUnit", 0);
  if (!erasePass) {
    command.SetVec4("inColor", color_.r, color_.g, color_.b, color_.a);
  } else if (texture == eraseTexture_.get() && customTexture_) {
    command.SetVec4("inColor", 1.0f, 1.0f, 1.0f, 1.0f);
  } else {
    command.SetVec4("inColor", erase_.color.r, erase_.color.g, erase_.color.b, erase_.color.a);
  }
  command.SetVec4("renderSetting", lineWidthWorld_ / 2.0f, ratio, opacity_, 0.0f);
  // The colour-list program draws the erased part in the erase colour.
  command.SetVec4("eraseSetting", erasePass ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
  command.SetVec4("eraseColor", erase_.color.r, erase_.color.g, erase_.color.b, erase_.color.a);
  // The attributes point straight into the range's memory, so the range must stay alive until
  // Submit returns.
  const uint8_t* base = reinterpret_cast<const uint8_t*>(range.data);
  command.SetAttribute("attrPosition", base + kLineVertexPositionOffset, kLineVertexStride);
  command.SetAttribute("attrTexture", base + kLineVertexTextureOffset, kLineVertexStride);
  command.SetAttribute("attrColor", base + kLineVertexColorOffset, kLineVertexStride);
  command.vertexCount = range.count;
  Submit(command);
}

// Copies the stamps whose centre lies in the same enlarged window CullLineMesh uses. The first
// vertex's centre stands for the whole stamp, and the window's bounds are inclusive.
void StampsInView(const LineStampVertex* stamps, int32_t count, const double visible[4], double shift,
                  std::vector<LineStampVertex>* out) {
  out->clear();
  const double x0 = visible[0] - visible[2] / 2.0 + shift;
  const double y0 = visible[1] - visible[3] / 2.0;
  const double x1 = x0 + 2.0 * visible[2];
  const double y1 = y0 + 2.0 * visible[3];
  for (int32_t i = 0; i + kStampVertices <= count; i += kStampVertices) {
    const double* c = stamps[i].center;
    if (c[0] >= x0 && c[0] <= x1 && c[1] >= y0 && c[1] <= y1)
      out->insert(out->end(), stamps + i, stamps + i + kStampVertices);
  }
}

void GLLineRenderer::DrawFootprintPass(const LineRun& run, bool useStencil) {
  if (!HasFootprint() || !footprintTexture_ || mesh_ == nullptr) return;
  const std::vector<int32_t>& starts = mesh_->StampStarts();
  if (starts.empty()) return;
  const int32_t last = static_cast<int32_t>(starts.size()) - 1;
  // The entry after a run's last segment is its end. With starts 0, 12, 12, 30 a run of segments 1
  // and 2 draws vertices 12 to 30; segment 1 has no stamps of its own.
  const int32_t first = starts[std::min(run.firstSegment, last)];
  const int32_t end = starts[std::min(run.firstSegment + run.segmentCount, last)];
  if (end <= first) return;
  LineStampVertex* stamps = mesh_->Stamps() + first;
  int32_t count = end - first;
  // A run of very many stamps draws only those in view.
  if (count >= kStampViewFilterVertices) {
    StampsInView(stamps, count, visible_, inWrappedCopy_ ? kWorldWidthLevel20 : 0.0, &stampsInView_);
    if (stampsInView_.empty()) return;
    stamps = stampsInView_.data();
    count = static_cast<int32_t>(stampsInView_.size());
  }
  // The origin moves with the map, so positions are recomputed from the double centres in each
  // pass, either in the mesh's stamps or in the filtered copy.
  for (int32_t i = 0; i < count; ++i) {
    stamps[i].position[0] = static_cast<float>(stamps[i].center[0] - origin_[0]);
    stamps[i].position[1] = static_cast<float>(stamps[i].center[1] - origin_[1]);
  }
  const double ratio =
      footprintImage_ && footprintImage_->width > 0.0 ? footprintImage_->height / footprintImage_->width : 1.0;
  GLDrawCommand command;
  command.primitive = kGLPrimitiveTriangles;
  command.programName = gl_program_name::kPolylineFootPrint;
  command.texture0 = footprintTexture_.get();
  // Draws only on pixels that the shown part of the line has marked.
  if (useStencil) command.SetStencil(true, kGLStencilEqual, kLineStencilBit, kLineStencilBit, kGLStencilOpKeep, true);
  command.SetMat4("inViewMatrix", mapContext_->GetViewMatrix());
  command.SetMat4("inProjMatrix", mapContext_->GetProjectionMatrix());
  command.SetSampler("inTextureUnit", 0);
  const float half = lineWidthWorld_ / 2.0f;
  // Half the stamp's length and half its width, with the same image ratio that UpdateFootprints
  // used for the spacing.
  command.SetVec4("renderSetting", static_cast<float>(ratio) * half, half, opacity_, 0.0f);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(stamps);
  command.SetAttribute("attrPosition", base, static_cast<int32_t>(sizeof(LineStampVertex)));
  // 8, 16 and 24 are the byte offsets of extrudeX, extrudeY and texCoord in LineStampVertex and
  // must follow any change to its layout.
  command.SetAttribute("attrExtrudeX", base + 8, static_cast<int32_t>(sizeof(LineStampVertex)));
  command.SetAttribute("attrExtrudeY", base + 16, static_cast<int32_t>(sizeof(LineStampVertex)));
  command.SetAttribute("attrTexCoord", base + 24, static_cast<int32_t>(sizeof(LineStampVertex)));
  command.vertexCount = count;
  Submit(command);
}

// Tests against the runs of the last Draw, so a part of the line that was culled cannot be hit.
bool GLLineRenderer::HitTest(double x, double y, double tolerance) {
  if (mapContext_ == nullptr || runs_.empty() || widthPixels_ <= 0.0 || opacity_ == 0.0f || mesh_ == nullptr) {
    return false;
  }
  const double world = PixelWidthToWorld();
  // The tolerance is in pixels and is taken off the width. On a 10 pixel line a tolerance of -6
  // gives 16 pixels, so points up to 8 pixels from the centre line hit; a small positive one
  // narrows the line.
  const double effective = world * (widthPixels_ - tolerance) / widthPixels_;
  const double limit = (effective / 2.0) * (effective / 2.0);
  const double* p = mesh_->Points();
  const int32_t n = mesh_->PointCount();
  double begin = 0.0;
  double end = static_cast<double>(mesh_->SegmentCount());
  if (showRangeEnabled_ && slot_ != nullptr) {
    begin = slot_->points->rangeBegin;
    end = slot_->points->rangeEnd;
  }
  auto test = [&](double px) {
    for (const LineRun& run : runs_) {
      for (int32_t s = run.firstSegment; s < run.firstSegment + run.segmentCount; ++s) {
        // Each segment is cut to the shown range. For a range from 2.5 to 4, segment 2 is tested
        // from its middle on, segment 3 completely, and segment 4 is skipped as empty.
        const double from = std::max(begin, static_cast<double>(s));
        const double to = std::min(end, static_cast<double>(s + 1));
        if (from >= to) continue;
        // The remainder leads the closing segment back to the first point.
        const int32_t next = (s + 1) % n;
        const double dx = p[2 * next] - p[2 * s];
        const double dy = p[2 * next + 1] - p[2 * s + 1];
        const double fa = from - s;
        const double fb = to - s;
        if (SquaredDistanceToSegment(px, y, p[2 * s] + dx * fa, p[2 * s + 1] + dy * fa, p[2 * s] + dx * fb,
                                     p[2 * s + 1] + dy * fb) < limit) {
          return true;
        }
      }
    }
    return false;
  };
  if (test(x)) return true;
  // A point seen in the wrapped copy is stored one world width further right, so it is tried there
  // too.
  return crossesAntimeridian_ && test(x + kWorldWidthLevel20);
}

// Drops the images along with the textures, so the owner has to set custom, erase and footprint
// images again. The line image is found again through its reload flag, and the meshes are kept.
void GLLineRenderer::ReleaseResources() {
  lineTexture_.reset();
  lineTextureReload_ = true;
  eraseTexture_.reset();
  erase_.image.reset();
  footprintTexture_.reset();
  footprintImage_.reset();
  customTexture_.reset();
  customImage_.reset();
}
