#include "OrvoCommon/line/gl_tile_line_overlay.h"

#include <math.h>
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

// Whether the kept frame array was made for the frame's slot, view and
// antimeridian shift.
bool SameFrame(int32_t keptLevel, const double* keptVisible, const double* keptCentre, int32_t level,
               const double* visible, const double* centre) {
  return keptLevel == level && keptVisible[0] == visible[0] && keptVisible[1] == visible[1] &&
         keptVisible[2] == visible[2] && keptVisible[3] == visible[3] && keptCentre[0] == centre[0] &&
         keptCentre[1] == centre[1];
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

GLLineMesh* GLTileLineRenderer::BuildMesh(Line* line, std::unique_ptr<GLLinePointSet>* points,
                                          std::unique_ptr<GLLineMesh>* mesh, std::unique_ptr<KeptVertex[]>* vertices) {
  auto set = std::make_unique<GLLinePointSet>();
  bool filled = false;
  if (reducePoints_) {
    const std::vector<int32_t>* kept =
        line->simplifier ? line->simplifier->Level(std::min(level_, reduceLevelLimit_)) : nullptr;
    filled = kept != nullptr && !kept->empty() && set->FromIndexes(line->points, line->count, *kept);
  } else {
    filled = set->FromAll(line->points, line->count);
  }
  if (!filled || set->Count() < 2) return nullptr;
  ++meshBuilds_;
  *mesh = TessellateLinePoints(*set, join_, cap_, closed_ || line->ring, miterLimit_,
                               widthWorld_ * exp2f(zoom_ - static_cast<float>(level_)), std::move(*mesh));
  // Kept until the lines or their style change, as the few values a
  // frame's vertex is made from.
  GLLineMesh* built = mesh->get();
  const auto count = static_cast<size_t>(std::max(built->VertexCount(), 0));
  std::unique_ptr<KeptVertex[]> kept(new (std::nothrow) KeptVertex[count > 0 ? count : 1]);
  if (!kept) return nullptr;
  const LineVertex* from = built->Vertices();
  for (size_t v = 0; v < count; ++v) {
    kept[v] = KeptVertex{{from[v].extrusion[0], from[v].extrusion[1]},
                         from[v].u,
                         from[v].distance,
                         from[v].lengthFactor,
                         from[v].pointIndex};
  }
  built->ReleaseVertices();
  *vertices = std::move(kept);
  *points = std::move(set);
  return built;
}

size_t GLTileLineRenderer::VertexBytes() const {
  size_t vertices = 0;
  for (const Line& line : lines_) {
    for (const std::unique_ptr<GLLineMesh>& mesh : line.levels) vertices += mesh ? mesh->VertexCount() : 0;
    vertices += line.single ? line.single->VertexCount() : 0;
  }
  return vertices * sizeof(KeptVertex);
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
  // The meshes of every level and the single one, with their points and
  // vertices.
  const auto dropMeshes = [](Line& line) {
    line.levels = {};
    line.levelPoints = {};
    line.levelVertices = {};
    line.single.reset();
    line.singlePoints.reset();
    line.singleVertices.reset();
  };
  if (geometryChanged_) {
    geometryChanged_ = false;
    frameKept_ = false;
    largestX_ = 0.0;
    for (Line& line : lines_) {
      dropMeshes(line);
      line.simplifier.reset();
      if (line.ring) line.count += 1;
      // A ring: its first point again at its end.
      line.ring = closedRings_ && line.count >= kRingPoints && line.points[0] == line.points[2 * line.count - 2] &&
                  line.points[1] == line.points[2 * line.count - 1];
      if (line.ring) line.count -= 1;
      if (reducePoints_) {
        line.simplifier = std::make_unique<GLLineSimplifier>();
        line.simplifier->SetTolerance(simplifyTolerance_);
        line.simplifier->SetPoints(line.points, line.count);
      }
    }
  }
  if (meshesChanged_) {
    meshesChanged_ = false;
    frameKept_ = false;
    for (Line& line : lines_) {
      dropMeshes(line);
    }
  }
  zoom_ = mapContext_->GetZoom();
  level_ = GLLineRenderer::LevelForZoom(zoom_);
  widthWorld_ = mapContext_->GetGLUnitWithWin(static_cast<float>(widthPixels_), 0.0f);
  const double* visible = mapContext_->GetVisibleBounds();
  const double* centre = mapContext_->GetMapCenter();
  // A still frame draws the kept array: its meshes, runs and vertices are
  // the ones this frame would make.
  if (frameKept_ && frameCrosses_ == crossesAntimeridian_ &&
      SameFrame(frameKey_.level, frameKey_.visible, frameKey_.centre, level_, visible, centre)) {
    if (!frame_.empty()) RenderBatched(true);
    return;
  }
  frameKept_ = false;
  bool anyRuns = false;
  for (Line& line : lines_) {
    line.runs.clear();
    if (reducePoints_) {
      line.mesh = line.levels[level_] && line.levelVertices[level_]
                      ? line.levels[level_].get()
                      : BuildMesh(&line, &line.levelPoints[level_], &line.levels[level_], &line.levelVertices[level_]);
      line.vertices = line.levelVertices[level_].get();
    } else {
      line.mesh = line.single && line.singleVertices
                      ? line.single.get()
                      : BuildMesh(&line, &line.singlePoints, &line.single, &line.singleVertices);
      line.vertices = line.singleVertices.get();
    }
    if (line.mesh == nullptr || line.vertices == nullptr || line.mesh->VertexCount() == 0) continue;
    if (crossesAntimeridian_ && largestX_ == 0.0) {
      for (int32_t i = 0; i < line.count; ++i) largestX_ = std::max(largestX_, line.points[2 * i]);
    }
    const bool wrapped = crossesAntimeridian_ && visible[0] < largestX_ - kWorldWidthLevel20;
    const double shift = wrapped ? kWorldWidthLevel20 : 0.0;
    CullLineMesh(*line.mesh, visible, shift, &line.runs);
    for (LineRun& run : line.runs) {
      line.mesh->RunVertexRange(run.firstSegment, run.segmentCount, &run.firstVertex, &run.vertexCount);
    }
    line.origin[0] = centre[0] + shift;
    line.origin[1] = centre[1];
    anyRuns = anyRuns || !line.runs.empty();
  }
  frameKey_.level = level_;
  for (int32_t i = 0; i < 4; ++i) frameKey_.visible[i] = visible[i];
  frameKey_.centre[0] = centre[0];
  frameKey_.centre[1] = centre[1];
  frameCrosses_ = crossesAntimeridian_;
  if (anyRuns) {
    RenderBatched(false);
  } else {
    // Nothing of the lines in view: kept as an empty frame.
    frame_.clear();
    frameKept_ = true;
  }
}

void GLTileLineRenderer::GatherFrame(double period) {
  ++frameBuilds_;
  size_t total = 0;
  for (const Line& line : lines_) {
    for (const LineRun& run : line.runs) total += static_cast<size_t>(run.vertexCount);
  }
  // Resized in place: the array grows to the largest frame and stays.
  frame_.resize(total);
  size_t at = 0;
  for (const Line& line : lines_) {
    const double* points = line.mesh != nullptr ? line.mesh->Points() : nullptr;
    const int32_t n = line.mesh != nullptr ? line.mesh->PointCount() : 0;
    for (const LineRun& run : line.runs) {
      for (int32_t v = run.firstVertex; v < run.firstVertex + run.vertexCount; ++v) {
        const KeptVertex& kept = line.vertices[v];
        const int32_t point = kept.pointIndex % n;
        LineVertex& out = frame_[at++];
        out.position[0] = static_cast<float>(points[2 * point] - line.origin[0]);
        out.position[1] = static_cast<float>(points[2 * point + 1] - line.origin[1]);
        out.extrusion[0] = kept.extrusion[0];
        out.extrusion[1] = kept.extrusion[1];
        out.u = kept.u;
        out.distance = kept.distance;
        out.lengthFactor = kept.lengthFactor;
        out.pointIndex = kept.pointIndex;
      }
    }
  }
  RebaseTriangleDistances(frame_.data(), total, period);
  frameKey_.period = period;
  frameKept_ = true;
}

void GLTileLineRenderer::RenderBatched(bool kept) {
  PrepareLineTexture();
  if (!lineTexture_) return;
  double width = 0.0, height = 0.0;
  lineTexture_->GetSize(&width, &height);
  const float ratio = width > 0.0 ? static_cast<float>(height / width) : 1.0f;
  const double period = widthWorld_ * ratio;
  // The runs stay from the frame that culled them; a new line image (or
  // width) only rebases them again.
  if (!kept || period != frameKey_.period) GatherFrame(period);
  const size_t total = frame_.size();
  if (total == 0) return;
  // The kept command: its uniform and attribute entries stay, only their
  // values change; the state below is set in full every frame.
  GLDrawCommand& command = command_;
  command.primitive = kGLPrimitiveTriangles;
  command.texture0 = lineTexture_.get();
  command.stencilTest = false;
  command.colorDuringStencil = false;
  command.stencilReference = 0;
  command.stencilMask = kClipStencilMask;
  command.stencilFunction = kGLStencilAlways;
  command.stencilFailOperation = kGLStencilOpKeep;
  command.depthPassOperation = kGLStencilOpReplace;
  if (stencilClip_) SetLineStencilTest(&command, kGLStencilEqual, kGLStencilOpKeep, kClipStencil, kClipStencilMask);
  if (onGround_) {
    float view[16];
    GroundLineView(mapContext_->GetViewMatrix(), groundHeight_, view);
    command.SetMat4("inViewMatrix", view);
    command.depthTest = true;
    command.depthWrite = false;
    command.depthFunction = kGLDepthLessEqual;
  } else {
    command.SetMat4("inViewMatrix", mapContext_->GetViewMatrix());
    command.depthTest = false;
    command.depthWrite = true;
    command.depthFunction = kGLDepthLess;
  }
  command.SetMat4("inProjMatrix", mapContext_->GetProjectionMatrix());
  command.SetSampler("inTextureUnit", 0);
  command.SetVec4("inColor", color_.r, color_.g, color_.b, color_.a);
  command.SetVec4("renderSetting", widthWorld_ / 2.0f, ratio, opacity_, 0.0f);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(frame_.data());
  command.SetAttribute("attrPosition", base + kLineVertexPositionOffset, kLineVertexStride);
  command.SetAttribute("attrTexture", base + kLineVertexTextureOffset, kLineVertexStride);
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
