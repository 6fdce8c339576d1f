/*
 * Draws two kinds of coloured cells on the map: cells binned from weighted points, and cells
 * supplied ready made. Options hold the data and overlays hold the style and zoom range. On a
 * draw, an overlay first checks visibility, then rebuilds its meshes if data or change bits ask
 * for it, and finally submits them through a shared helper. The meshes sit behind a mutex because
 * counting and release also touch them. Point queries bypass the meshes and read either the last
 * binning or the raw points.
 */
#include "OrvoCommon/gl_heat_map_overlays.h"

#include <math.h>

#include <algorithm>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/render/gl_render_context.h"

namespace {

int32_t KnownType(int32_t type) { return type == 1 || type == 2 ? type : 0; }

// The options' new-data bit (kind change bit 0).
constexpr uint64_t kNewDataBit = uint64_t{1} << 32;

// Whether the overlay draws at all this frame: bound, shown, in its zoom range.
bool HeatMapVisible(const GLOverlay& overlay, int32_t typeCode, float minZoom, float maxZoom) {
  // Both draws rely on this check: after it passes they use the map context and render context
  // without testing for null, and cast the options by their type code. The zoom limits are
  // inclusive, so a range of 3 to 20 still draws at exactly 3 and 20.
  const GLOverlayMapContext* context = overlay.GetMapContext();
  const GLOverlayOptions* options = overlay.GetOptions();
  if (overlay.IsHidden() || !(overlay.GetAlpha() > 0.0f) || context == nullptr || options == nullptr ||
      options->TypeCode() != typeCode || context->GetRenderContext() == nullptr) {
    return false;
  }
  const float zoom = context->GetZoom();
  return !(zoom > maxZoom || zoom < minZoom);
}

void DrawHeatMapMeshes(const GLOverlay& overlay, const std::vector<HeatMapMesh>& meshes) {
  GLOverlayMapContext* context = overlay.GetMapContext();
  GLRenderContext* render = context->GetRenderContext();
  render->GetShaderManager()->GetProgram(gl_program_name::kAggregate);
  const double* centre = context->GetMapCenter();
  // The centre is taken relative to the heat map origin while still in double, then cut to a whole
  // unit, so 1234.9 becomes 1234. Subtracting after the conversion to float would lose the low
  // digits of large world coordinates.
  const float offset[2] = {static_cast<float>(static_cast<int64_t>(centre[0] - kHeatMapOriginX)),
                           static_cast<float>(static_cast<int64_t>(centre[1] - kHeatMapOriginY))};
  for (const HeatMapMesh& mesh : meshes) {
    if (mesh.vertices.empty() || !mesh.indexes || mesh.indexes->empty()) continue;
    GLDrawCommand command;
    command.programName = gl_program_name::kAggregate;
    command.primitive = kGLPrimitiveTriangles;
    // A 16-bit index reaches vertices 0 to 65535, which bounds the size of a single mesh.
    command.indexKind = kGLIndex16;
    command.indices16 = mesh.indexes;
    command.vertexCount = static_cast<int32_t>(mesh.vertices.size());
    const uint8_t* base = reinterpret_cast<const uint8_t*>(mesh.vertices.data());
    command.SetAttribute("aVertex", base, static_cast<int32_t>(sizeof(HeatMapVertex)));
    // The colour is read 12 bytes into each vertex, with the struct size as stride. A change to
    // the layout of HeatMapVertex must be matched here.
    command.SetAttribute("aColor", base + 12, static_cast<int32_t>(sizeof(HeatMapVertex)));
    command.SetMat4("aViewMatrix", context->GetViewMatrix());
    command.SetMat4("aProjMatrix", context->GetProjectionMatrix());
    command.SetUniform("aOffset", GLUniformValue::Floats(offset, 2));
    command.SetFloat("aOpacity", overlay.GetAlpha());
    render->GetRenderDevice()->draw(command);
  }
}

}  // namespace

GLHeatMapOptions::GLHeatMapOptions() : GLOverlayOptions(orvo_common::kTypeHeatMap) {}

// Does not compare with the held points, so every call raises the new-data bit. Without copy, the
// caller's array must stay alive and in place until the next SetPoints, because drawing and
// queries read it directly.
void GLHeatMapOptions::SetPoints(const double* xyi, int32_t count, bool copy) {
  Note("SetPoints");
  if (xyi == nullptr || count <= 0) {
    ownHeat_.clear();
    heat_ = nullptr;
    heatCount_ = 0;
    SetBoundRect(kNoPointsBounds);
    SetUpdateFlags(GetUpdateFlags() | kNewDataBit);
    return;
  }
  // Widened before multiplying: 800000000 points make 2400000000 doubles, more than an int32_t can
  // hold.
  const size_t doubles = static_cast<size_t>(count) * kDoublesPerHeatPoint;
  if (copy) {
    ownHeat_.assign(xyi, xyi + doubles);
    heat_ = ownHeat_.data();
  } else {
    ownHeat_.clear();
    heat_ = xyi;
  }
  heatCount_ = count;
  // The first point seeds the limits and the loop starts at the second. Points at (10, 20) and
  // (30, 5) give a rectangle at (10, 5) of 20 by 15; a single point gives one of zero size.
  double minX = heat_[0], maxX = heat_[0], minY = heat_[1], maxY = heat_[1];
  for (size_t i = kDoublesPerHeatPoint; i < doubles; i += kDoublesPerHeatPoint) {
    minX = std::min(minX, heat_[i]);
    maxX = std::max(maxX, heat_[i]);
    minY = std::min(minY, heat_[i + 1]);
    maxY = std::max(maxY, heat_[i + 1]);
  }
  SetBoundRect(Rect{minX, minY, maxX - minX, maxY - minY});
  SetUpdateFlags(GetUpdateFlags() | kNewDataBit);
}

void GLHeatMapOverlay::SetSize(double size) {
  Note("SetSize");
  if (size == size_) return;
  size_ = size;
  RequestRedraw();
}

void GLHeatMapOverlay::SetMaxIntensity(int32_t maxIntensity) {
  Note("SetMaxIntensity");
  if (maxIntensity == maxIntensity_) return;
  maxIntensity_ = maxIntensity;
  RequestRedraw();
}

void GLHeatMapOverlay::SetStartPoints(const std::vector<float>& startPoints) {
  Note("SetStartPoints");
  if (startPoints == startPoints_) return;
  startPoints_ = startPoints;
  RequestRedraw();
}

void GLHeatMapOverlay::SetGap(float gap) {
  Note("SetGap");
  if (gap == gap_) return;
  gap_ = gap;
  RequestRedraw();
}

// The maximum comes first. Both values are plain floats, so swapped arguments compile and leave a
// range in which nothing draws.
void GLHeatMapOverlay::SetZoomRange(float maxZoom, float minZoom) {
  Note("SetZoomRange");
  if (maxZoom == maxZoom_ && minZoom == minZoom_) return;
  maxZoom_ = maxZoom;
  minZoom_ = minZoom;
  RequestRedraw();
}

void GLHeatMapOverlay::SetLatitude(double latitude) {
  Note("SetLatitude");
  if (latitude == latitude_) return;
  latitude_ = latitude;
  RequestRedraw();
}

void GLHeatMapOverlay::SetType(int32_t type) {
  Note("SetType");
  // Normalised before the comparison, so asking for type 7 while 0 is held counts as no change.
  type = KnownType(type);
  if (type == type_) return;
  type_ = type;
  RequestRedraw();
}

void GLHeatMapOverlay::SetColors(const std::vector<HeatMapColor>& colors) {
  Note("SetColors");
  if (colors == colors_) return;
  colors_ = colors;
  // The gradient is an input to mesh building, so a redraw alone would show the old colours. This
  // bit makes the next draw rebuild.
  SetChangeBits(kChangeColors);
  RequestRedraw();
}

void GLHeatMapOverlay::Draw() {
  if (!HeatMapVisible(*this, orvo_common::kTypeHeatMap, minZoom_, maxZoom_)) return;
  auto* options = static_cast<GLHeatMapOptions*>(GetOptions());
  const bool newData = (options->GetUpdateFlags() & kNewDataBit) != 0;
  if (!built_ || newData || (ChangeBits() & (kChangeRebuild | kChangeColors)) != 0) {
    built_ = true;
    const HeatMapShape shape = MakeHeatMapShape(size_, gap_, latitude_, type_);
    // Aggregate must run before BuildMeshes, which works from the cells it leaves in binning_.
    // QueryCell reads the same cells later.
    binning_.Aggregate(options->HeatPoints(), options->HeatPointCount(), shape);
    std::vector<HeatMapRgba> colors(colors_.begin(), colors_.end());
    std::vector<HeatMapMesh> meshes =
        binning_.BuildMeshes(colors, startPoints_, static_cast<uint32_t>(std::max(maxIntensity_, 0)));
    {
      // Building runs outside the lock, so a thread counting meshes waits just for this move. The
      // inner scope must end before the lock is taken again below, as std::mutex cannot be locked
      // twice by one thread.
      std::lock_guard<std::mutex> lock(meshMutex_);
      meshes_ = std::move(meshes);
    }
    ClearChangeBits(kChangeRebuild | kChangeColors);
    options->SetUpdateFlags(options->GetUpdateFlags() & ~kNewDataBit);
  }
  // Held through the submission because the commands point straight into the vertex arrays of
  // meshes_.
  std::lock_guard<std::mutex> lock(meshMutex_);
  DrawHeatMapMeshes(*this, meshes_);
}

void GLHeatMapOverlay::Release() {
  std::lock_guard<std::mutex> lock(meshMutex_);
  meshes_.clear();
  // Makes the next draw rebuild even when neither data nor colours have changed since.
  built_ = false;
}

std::shared_ptr<HeatMapCell> GLHeatMapOverlay::QueryCell(double x, double y) const {
  if (IsHidden()) return nullptr;
  return binning_.QueryCell(x, y);
}

size_t GLHeatMapOverlay::MeshCount() const {
  std::lock_guard<std::mutex> lock(meshMutex_);
  return meshes_.size();
}

size_t GLHeatMapOverlay::MeshCells(size_t mesh) const {
  std::lock_guard<std::mutex> lock(meshMutex_);
  if (mesh >= meshes_.size()) return 0;
  // Twelve vertices count as two hexagons or three squares. An index past the last mesh gives 0.
  const size_t corners = type_ == kHeatMapGridTypeHexagon ? kHeatMapHexagonCorners : kHeatMapSquareCorners;
  return meshes_[mesh].vertices.size() / corners;
}

double GLHeatMapOverlay::ItemRadius() const {
  // A zoom outside 0..20 (or NaN) is taken as the deepest.
  const float zoom = maxZoom_ >= 0.0f && maxZoom_ <= kHeatMapDeepestZoom ? maxZoom_ : kHeatMapDeepestZoom;
  // Each zoom level below the deepest doubles the reach: size 40 gives 40 units at a maximum zoom
  // of 20 and 160 at 18. A negative, infinite or NaN result becomes 0.
  const double radius = size_ * exp2(static_cast<double>(kHeatMapDeepestZoom - zoom));
  return radius > 0.0 && std::isfinite(radius) ? radius : 0.0;
}

// Scans the options' points directly, so it answers before anything has been drawn, unlike
// QueryCell. The cost grows with the number of points.
std::shared_ptr<HeatMapQueryResult> GLHeatMapOverlay::QueryItem(double x, double y) const {
  const auto* options = dynamic_cast<const GLHeatMapOptions*>(GetOptions());
  if (options == nullptr) return nullptr;
  auto result = std::make_shared<HeatMapQueryResult>();
  const double radius = ItemRadius();
  const double* points = options->HeatPoints();
  HeatMapItemRecord item;
  double sumX = 0.0, sumY = 0.0, weightedX = 0.0, weightedY = 0.0;
  for (int32_t i = 0; i < options->HeatPointCount(); ++i) {
    const double* p = points + static_cast<size_t>(i) * kDoublesPerHeatPoint;
    // A point exactly on the radius counts as inside.
    if (hypot(p[0] - x, p[1] - y) > radius) continue;
    item.indexes.push_back(i);
    item.intensity += p[2];
    sumX += p[0];
    sumY += p[1];
    weightedX += p[0] * p[2];
    weightedY += p[1] * p[2];
  }
  if (item.indexes.empty()) return result;
  // The test is on the sum, so intensities 2 and -2 also take the plain centre and avoid a
  // division by zero. Otherwise points at x 0 and 10 with intensities 1 and 3 give 30 / 4 = 7.5.
  if (item.intensity != 0.0) {
    item.x = weightedX / item.intensity;
    item.y = weightedY / item.intensity;
  } else {
    item.x = sumX / static_cast<double>(item.indexes.size());
    item.y = sumY / static_cast<double>(item.indexes.size());
  }
  result->items.push_back(std::move(item));
  return result;
}

GLHeatMapGridLayerOptions::GLHeatMapGridLayerOptions() : GLOverlayOptions(orvo_common::kTypeHeatMapGrid) {}

void GLHeatMapGridLayerOptions::AllocateCells(int32_t count, int32_t corners) {
  if (count <= 0 || corners <= 0) {
    // Logged here because the other overload, which writes its own note, is not reached on this
    // path.
    Note("AllocateCells");
    return;
  }
  AllocateCells(std::vector<int32_t>(static_cast<size_t>(count), corners));
}

void GLHeatMapGridLayerOptions::AllocateCells(const std::vector<int32_t>& corners) {
  Note("AllocateCells");
  if (corners.empty()) return;
  // Runs before the new table is sized, since it also resets the corner maximum and the changed
  // mark that the lines below set again. For corners {4, 0, 6} the cells get 8, 0 and 12 doubles
  // and the maximum is 6.
  FreeCells();
  cells_.resize(corners.size());
  for (size_t i = 0; i < corners.size(); ++i) {
    if (corners[i] <= 0) continue;
    cells_[i].corners.assign(static_cast<size_t>(corners[i]) * 2, 0.0);
    cornersPerCell_ = std::max(cornersPerCell_, corners[i]);
  }
  cellsChanged_ = true;
}

void GLHeatMapGridLayerOptions::FreeCells() {
  // Swapping with a temporary gives the memory back, whereas clear() would keep the capacity.
  // References obtained from Cells() are invalid afterwards.
  std::vector<HeatMapGridCell>().swap(cells_);
  cornersPerCell_ = 0;
  cellsChanged_ = false;
}

void GLHeatMapGridOverlay::SetZoomRange(float maxZoom, float minZoom) {
  Note("SetZoomRange");
  if (maxZoom == maxZoom_ && minZoom == minZoom_) return;
  maxZoom_ = maxZoom;
  minZoom_ = minZoom;
  RequestRedraw();
}

void GLHeatMapGridOverlay::SetType(int32_t type) {
  Note("SetType");
  type = KnownType(type);
  if (type == type_) return;
  type_ = type;
  RequestRedraw();
}

void GLHeatMapGridOverlay::Draw() {
  if (!HeatMapVisible(*this, orvo_common::kTypeHeatMapGrid, minZoom_, maxZoom_)) return;
  auto* options = static_cast<GLHeatMapGridLayerOptions*>(GetOptions());
  const bool newData = options->CellsChanged() || (options->GetUpdateFlags() & kNewDataBit) != 0;
  if (!built_ || newData || (ChangeBits() & (GLHeatMapOverlay::kChangeRebuild | GLHeatMapOverlay::kChangeColors))) {
    built_ = true;
    std::vector<HeatMapGridSource> cells;
    cells.reserve(options->Cells().size());
    for (const HeatMapGridCell& cell : options->Cells()) {
      // A cell holds only the corners it has room for.
      const int32_t room = static_cast<int32_t>(cell.corners.size() / 2);
      // A count of 0 means the whole room is used. With room for 6 corners, a stored count of 4
      // gives 4 and one of 9 is cut to 6, so no read passes the end of the array.
      const int32_t stored = cell.cornerCount > 0 ? std::min(cell.cornerCount, room) : room;
      // Passes a pointer to the cell's own corners, so the options' table must not change until
      // the meshes are built.
      cells.push_back({cell.corners.data(), stored, cell.color});
    }
    // The corner count comes from the overlay's type, not from the options' method of the same
    // name, which reports the largest room in the table.
    std::vector<HeatMapMesh> meshes = BuildHeatMapGridMeshes(cells, CornersPerCell());
    {
      std::lock_guard<std::mutex> lock(meshMutex_);
      meshes_ = std::move(meshes);
    }
    ClearChangeBits(GLHeatMapOverlay::kChangeRebuild | GLHeatMapOverlay::kChangeColors);
    // New data can be signalled by this mark or by the update flag. Both are cleared once the
    // meshes are stored, or every frame would rebuild.
    options->ClearCellsChanged();
    options->SetUpdateFlags(options->GetUpdateFlags() & ~kNewDataBit);
  }
  std::lock_guard<std::mutex> lock(meshMutex_);
  DrawHeatMapMeshes(*this, meshes_);
}

void GLHeatMapGridOverlay::Release() {
  std::lock_guard<std::mutex> lock(meshMutex_);
  meshes_.clear();
  built_ = false;
}

size_t GLHeatMapGridOverlay::MeshCount() const {
  std::lock_guard<std::mutex> lock(meshMutex_);
  return meshes_.size();
}
