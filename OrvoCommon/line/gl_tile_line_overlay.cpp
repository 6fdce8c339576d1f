#include "OrvoCommon/line/gl_tile_line_overlay.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_texture.h"

using namespace orvo_common;

namespace {

// The stencil value of the areas clipped lines show in.
constexpr uint8_t kClipStencil = 2;
// The clip compares every stencil bit.
constexpr uint8_t kClipStencilMask = 0xff;
// The fewest points of a ring (three corners and the first again).
constexpr int32_t kRingPoints = 4;
// The line program puts every vertex at this height over the plane.
constexpr float kLineProgramHeight = 1.0f;
// Lines on the ground are drawn this fraction of their distance nearer the
// eye: along their own sight lines, so they stay where they lie on screen,
// in front of the surface's triangles that cut under them between its
// vertices, yet behind any nearer ridge.
constexpr float kGroundLineNearer = 0.002f;

// `view` with the program's points lifted from its height to `height` and
// then drawn the bias nearer the eye (column-major).
void GroundLineView(const float* view, double height, float* out) {
  const float lift = static_cast<float>(height) - kLineProgramHeight;
  const float keep = 1.0f - kGroundLineNearer;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 3; ++row) {
      float value = view[column * 4 + row];
      // The translation column takes the lift along the view's z column.
      if (column == 3) value += view[2 * 4 + row] * lift;
      out[column * 4 + row] = value * keep;
    }
    float w = view[column * 4 + 3];
    if (column == 3) w += view[2 * 4 + 3] * lift;
    out[column * 4 + 3] = w;
  }
}

// `view` (column-major) with a translation by (dx, dy) before it: the
// view of points taken from another origin than the frame's centre.
void TranslatedView(const float* view, double dx, double dy, float* out) {
  for (int i = 0; i < 12; ++i) out[i] = view[i];
  for (int row = 0; row < 4; ++row) {
    out[12 + row] = static_cast<float>(static_cast<double>(view[row]) * dx + static_cast<double>(view[4 + row]) * dy +
                                       static_cast<double>(view[12 + row]));
  }
}

}  // namespace

void GLTileLineRenderer::SetGroundHeight(double units) {
  if (!std::isfinite(units)) return;
  onGround_ = true;
  groundHeight_ = units;
}

GLMultiLineOptions::GLMultiLineOptions() : GLLineOptions(kTypePolyline) {}

void GLMultiLineOptions::SetLineGroups(const std::vector<GLLineGroup>& groups, bool copy) {
  groups_.clear();
  owned_.clear();
  for (const GLLineGroup& group : groups) {
    if (!copy) {
      groups_.push_back(group);
      continue;
    }
    if (group.first == nullptr || group.second <= 0) continue;
    std::unique_ptr<double[]> points(new (std::nothrow) double[2 * static_cast<size_t>(group.second)]());
    if (!points) continue;
    memcpy(points.get(), group.first, 16 * static_cast<size_t>(group.second));
    groups_.emplace_back(points.get(), group.second);
    owned_.push_back(std::move(points));
  }
  SetUpdateFlags(GetUpdateFlags() | kUpdatePointsChanged);
}

void GLTileLineRenderer::SetLines(const std::vector<GLLineGroup>& lines) {
  lines_.clear();
  lines_.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    lines_[i].points = lines[i].first;
    lines_[i].count = lines[i].first != nullptr ? std::max(lines[i].second, 0) : 0;
  }
  geometryChanged_ = true;
}

namespace {

// Sets `field` to `value` and raises `dirty` where that changes it.
template <typename T>
void ChangeSetting(T* field, T value, bool* dirty) {
  if (*field == value) return;
  *field = value;
  *dirty = true;
}

}  // namespace

void GLTileLineRenderer::SetReduceLevelLimit(int32_t level) {
  ChangeSetting(&reduceLevelLimit_, std::clamp(level, kLineMinLevel, kLineMaxLevel), &meshesChanged_);
}

void GLTileLineRenderer::SetClosedRings(bool rings) { ChangeSetting(&closedRings_, rings, &geometryChanged_); }

void GLTileLineRenderer::SetJoinType(int32_t join) {
  if (join >= 0 && join <= kLineJoinMax) ChangeSetting(&join_, join, &meshesChanged_);
}

void GLTileLineRenderer::SetCapType(int32_t cap) {
  if (cap >= 0 && cap <= kLineCapMax) ChangeSetting(&cap_, cap, &meshesChanged_);
}

void GLTileLineRenderer::SetDashStyle(int32_t dash) {
  if (dash >= 0 && dash <= kLineDashMax) ChangeSetting(&dash_, dash, &lineTextureReload_);
}

void GLTileLineRenderer::SetMiterLimit(double limit) { ChangeSetting(&miterLimit_, limit, &meshesChanged_); }

void GLTileLineRenderer::SetClosed(bool closed) { ChangeSetting(&closed_, closed, &geometryChanged_); }

void GLTileLineRenderer::ReleaseResources() {
  lineTexture_.reset();
  lineTextureReload_ = true;
}

void GLTileLineRenderer::BuildSlot(Slot* slot, int32_t level) {
  slot->vertices.clear();
  slot->built = true;
  slot->period = 0.0;
  const float width = widthWorld_ * exp2f(zoom_ - static_cast<float>(level_));
  // Room for the most every line can make, so that the array is not
  // moved while it fills; what is left over goes at the end.
  int64_t most = 0;
  for (Line& line : lines_) {
    const std::vector<int32_t>* kept = reducePoints_ && line.simplifier ? line.simplifier->Level(level) : nullptr;
    const int32_t points = reducePoints_ ? (kept != nullptr ? static_cast<int32_t>(kept->size()) : 0) : line.count;
    if (points >= 2) most += GLLineMesh::EstimateVertexCount(points, join_, cap_, closed_ || line.ring);
  }
  slot->vertices.reserve(static_cast<size_t>(std::max<int64_t>(most, 0)));
  std::unique_ptr<GLLineMesh> mesh;
  GLLinePointSet set;
  for (Line& line : lines_) {
    bool filled = false;
    if (reducePoints_) {
      const std::vector<int32_t>* kept = line.simplifier ? line.simplifier->Level(level) : nullptr;
      filled = kept != nullptr && !kept->empty() && set.FromIndexes(line.points, line.count, *kept);
    } else {
      filled = set.FromAll(line.points, line.count);
    }
    if (!filled || set.Count() < 2) continue;
    ++meshBuilds_;
    mesh = TessellateLinePoints(set, join_, cap_, closed_ || line.ring, miterLimit_, width, std::move(mesh));
    const LineVertex* from = mesh->Vertices();
    const auto count = static_cast<size_t>(std::max(mesh->VertexCount(), 0));
    const double* points = mesh->Points();
    const int32_t n = mesh->PointCount();
    if (from == nullptr || points == nullptr || n <= 0) continue;
    for (size_t v = 0; v < count; ++v) {
      const int32_t point = from[v].pointIndex % n;
      slot->vertices.push_back(SlotVertex{
          {static_cast<float>(points[2 * point] - origin_[0]), static_cast<float>(points[2 * point + 1] - origin_[1])},
          {from[v].extrusion[0], from[v].extrusion[1]},
          from[v].u,
          from[v].distance,
          from[v].lengthFactor,
          from[v].distance});
    }
  }
  // Kept until the lines or their style change: no room past the vertices.
  slot->vertices.shrink_to_fit();
}

size_t GLTileLineRenderer::VertexBytes() const {
  size_t vertices = 0;
  for (const Slot& slot : slots_) vertices += slot.vertices.size();
  return vertices * sizeof(SlotVertex);
}

void GLTileLineRenderer::PrepareLineTexture() {
  const int32_t kind = LineImageKind(dash_, widthPixels_);
  if (!lineTextureReload_ && kind == lineTextureKind_) return;
  lineTextureReload_ = false;
  lineTextureKind_ = kind;
  lineTexture_ = LoadLineImageTexture(mapContext_, kind);
}

void GLTileLineRenderer::Draw() {
  drawCount_ = 0;
  if (mapContext_ == nullptr || widthPixels_ <= 0.0 || opacity_ == 0.0f) return;
  GLRenderContext* render = mapContext_->GetRenderContext();
  if (render == nullptr) return;
  // The name is kept in the command: no string made per frame.
  if (command_.programName.empty()) command_.programName = gl_program_name::kPolylineSingleColor;
  render->GetShaderManager()->GetProgram(command_.programName);
  const auto dropSlots = [this] {
    for (Slot& slot : slots_) {
      std::vector<SlotVertex>().swap(slot.vertices);
      slot.built = false;
      slot.period = 0.0;
    }
  };
  if (geometryChanged_) {
    geometryChanged_ = false;
    dropSlots();
    largestX_ = 0.0;
    origin_[0] = origin_[1] = 0.0;
    bool haveOrigin = false;
    for (Line& line : lines_) {
      line.simplifier.reset();
      if (line.ring) line.count += 1;
      // A ring: its first point again at its end.
      line.ring = closedRings_ && line.count >= kRingPoints && line.points[0] == line.points[2 * line.count - 2] &&
                  line.points[1] == line.points[2 * line.count - 1];
      if (line.ring) line.count -= 1;
      if (!haveOrigin && line.count > 0) {
        haveOrigin = true;
        origin_[0] = line.points[0];
        origin_[1] = line.points[1];
      }
      if (crossesAntimeridian_) {
        for (int32_t i = 0; i < line.count; ++i) largestX_ = std::max(largestX_, line.points[2 * i]);
      }
      if (reducePoints_) {
        line.simplifier = std::make_unique<GLLineSimplifier>();
        line.simplifier->SetTolerance(simplifyTolerance_);
        line.simplifier->SetPoints(line.points, line.count);
      }
    }
    largestComputed_ = crossesAntimeridian_;
  }
  if (meshesChanged_) {
    meshesChanged_ = false;
    dropSlots();
  }
  if (crossesAntimeridian_ && !largestComputed_) {
    largestComputed_ = true;
    for (const Line& line : lines_) {
      for (int32_t i = 0; i < line.count; ++i) largestX_ = std::max(largestX_, line.points[2 * i]);
    }
  }
  zoom_ = mapContext_->GetZoom();
  level_ = GLLineRenderer::LevelForZoom(zoom_);
  widthWorld_ = mapContext_->GetGLUnitWithWin(static_cast<float>(widthPixels_), 0.0f);
  Slot* slot = reducePoints_ ? &slots_[static_cast<size_t>(level_)] : &slots_[kSlots - 1];
  if (!slot->built) BuildSlot(slot, std::min(level_, reduceLevelLimit_));
  if (!slot->vertices.empty()) RenderBatched(slot);
}

void GLTileLineRenderer::RenderBatched(Slot* slot) {
  PrepareLineTexture();
  if (!lineTexture_) return;
  double width = 0.0, height = 0.0;
  lineTexture_->GetSize(&width, &height);
  const float ratio = width > 0.0 ? static_cast<float>(height / width) : 1.0f;
  const double period = widthWorld_ * ratio;
  // The distances of each triangle rebased on the line image's period: in
  // place, only when the period is another than the slot's.
  if (period > 0.0 && period != slot->period) {
    ++rebases_;
    slot->period = period;
    RebaseTriangleDistances(slot->vertices.data(), slot->vertices.size(), period);
  }
  const size_t total = slot->vertices.size();
  // Beyond the antimeridian the lines are drawn a world further east.
  const double* visible = mapContext_->GetVisibleBounds();
  const double* centre = mapContext_->GetMapCenter();
  const bool wrapped = crossesAntimeridian_ && visible[0] < largestX_ - kWorldWidthLevel20;
  const double shift = wrapped ? kWorldWidthLevel20 : 0.0;
  float translated[16];
  TranslatedView(mapContext_->GetViewMatrix(), origin_[0] + shift - centre[0], origin_[1] - centre[1], translated);
  // The kept command: its uniform and attribute entries stay, only their
  // values change; the state below is set in full every frame.
  GLDrawCommand& command = command_;
  command.primitive = kGLPrimitiveTriangles;
  command.texture0 = lineTexture_.get();
  if (stencilClip_) {
    command.SetStencil(true, kGLStencilEqual, kClipStencil, kClipStencilMask, kGLStencilOpKeep, true);
  } else {
    command.SetStencil(false, kGLStencilAlways, 0, kClipStencilMask, kGLStencilOpReplace, false);
  }
  if (onGround_) {
    float view[16];
    GroundLineView(translated, groundHeight_, view);
    command.SetMat4("inViewMatrix", view);
    command.depthTest = true;
    command.depthWrite = false;
    command.depthFunction = kGLDepthLessEqual;
  } else {
    command.SetMat4("inViewMatrix", translated);
    command.depthTest = false;
    command.depthWrite = true;
    command.depthFunction = kGLDepthLess;
  }
  command.SetMat4("inProjMatrix", mapContext_->GetProjectionMatrix());
  command.SetSampler("inTextureUnit", 0);
  command.SetVec4("inColor", color_.r, color_.g, color_.b, color_.a);
  command.SetVec4("renderSetting", widthWorld_ / 2.0f, ratio, opacity_, 0.0f);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(slot->vertices.data());
  command.SetAttribute("attrPosition", base + offsetof(SlotVertex, position), sizeof(SlotVertex));
  command.SetAttribute("attrTexture", base + offsetof(SlotVertex, u), sizeof(SlotVertex));
  command.vertexCount = static_cast<int32_t>(total);
  mapContext_->GetRenderContext()->GetRenderDevice()->draw(command);
  ++drawCount_;
}

GLTileLineOverlay::GLTileLineOverlay() : renderer_(std::make_unique<GLTileLineRenderer>()) {}

GLTileLineOverlay::~GLTileLineOverlay() = default;

void GLTileLineOverlay::SetClosed(bool closed) {
  if (closed == closed_) return;
  closed_ = closed;
  SetChangeBits(kPolylineDirtyClosed);
  RequestRedraw();
}

void GLTileLineOverlay::SetStencilClip(bool clip) {
  stencilClip_ = clip;
  renderer_->SetStencilClip(clip);
}

void GLTileLineOverlay::Release() {
  renderer_->ReleaseResources();
  renderer_->SetMapContext(nullptr);
}

void GLTileLineOverlay::Draw() {
  auto* options = dynamic_cast<GLMultiLineOptions*>(GetOptions());
  if (IsHidden() || GetWidth() <= 0.0 || !(GetAlpha() > 0.0f) || options == nullptr) return;
  renderer_->SetMapContext(GetMapContext());
  if (options->PointsChanged()) {
    renderer_->SetLines(options->GetLineGroups());
    options->ClearPointsChanged();
  }
  renderer_->SetCapType(GetLineCap());
  renderer_->SetJoinType(GetLineJoin());
  renderer_->SetDashStyle(GetDashType());
  renderer_->SetMiterLimit(GetMiterValue());
  renderer_->SetColor(GetColor());
  const uint32_t bits = ShapeDirtyBits();
  if (bits & kPolylineDirtyClosed) renderer_->SetClosed(closed_);
  ClearShapeDirtyBits(bits);
  renderer_->SetCrossesAntimeridian(options->CrossesWorldEdge());
  renderer_->SetOpacity(GetAlpha());
  renderer_->SetWidth(GetWidth());
  renderer_->Draw();
}
