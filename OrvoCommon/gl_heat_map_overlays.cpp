#include "OrvoCommon/gl_heat_map_overlays.h"

#include <math.h>

#include <algorithm>

#include "OrvoCommon/gl_overlay_constants.h"

namespace {

int32_t KnownType(int32_t type) { return type == 1 || type == 2 ? type : 0; }

}  // namespace

GLHeatMapOptions::GLHeatMapOptions() : GLOverlayOptions(orvo_common::kTypeHeatMap) {}

void GLHeatMapOptions::SetPoints(const double* xyi, int32_t count, bool copy) {
  Note("SetPoints");
  if (xyi == nullptr || count <= 0) {
    ownHeat_.clear();
    heat_ = nullptr;
    heatCount_ = 0;
    SetBoundRect(kNoPointsBounds);
    return;
  }
  const size_t doubles = static_cast<size_t>(count) * kDoublesPerHeatPoint;
  if (copy) {
    ownHeat_.assign(xyi, xyi + doubles);
    heat_ = ownHeat_.data();
  } else {
    ownHeat_.clear();
    heat_ = xyi;
  }
  heatCount_ = count;
  double minX = heat_[0], maxX = heat_[0], minY = heat_[1], maxY = heat_[1];
  for (size_t i = kDoublesPerHeatPoint; i < doubles; i += kDoublesPerHeatPoint) {
    minX = std::min(minX, heat_[i]);
    maxX = std::max(maxX, heat_[i]);
    minY = std::min(minY, heat_[i + 1]);
    maxY = std::max(maxY, heat_[i + 1]);
  }
  SetBoundRect(Rect{minX, minY, maxX - minX, maxY - minY});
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
  type = KnownType(type);
  if (type == type_) return;
  type_ = type;
  RequestRedraw();
}

void GLHeatMapOverlay::SetColors(const std::vector<HeatMapColor>& colors) {
  Note("SetColors");
  if (colors == colors_) return;
  colors_ = colors;
  RequestRedraw();
}

double GLHeatMapOverlay::ItemRadius() const {
  // A zoom outside 0..20 (or NaN) is taken as the deepest.
  const float zoom = maxZoom_ >= 0.0f && maxZoom_ <= kHeatMapDeepestZoom ? maxZoom_ : kHeatMapDeepestZoom;
  const double radius = size_ * exp2(static_cast<double>(kHeatMapDeepestZoom - zoom));
  return radius > 0.0 && std::isfinite(radius) ? radius : 0.0;
}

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
    if (hypot(p[0] - x, p[1] - y) > radius) continue;
    item.indexes.push_back(i);
    item.intensity += p[2];
    sumX += p[0];
    sumY += p[1];
    weightedX += p[0] * p[2];
    weightedY += p[1] * p[2];
  }
  if (item.indexes.empty()) return result;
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

GLHeatMapGridOptions::GLHeatMapGridOptions() : GLOverlayOptions(orvo_common::kTypeHeatMapGrid) {}

void GLHeatMapGridOptions::CreateCells(int32_t count, int32_t corners) {
  Note("CreateCells");
  if (count <= 0 || corners <= 0) return;
  cells_.assign(static_cast<size_t>(count), HeatMapGridCell{});
  for (HeatMapGridCell& cell : cells_) cell.corners.assign(static_cast<size_t>(corners) * 2, 0.0);
  cornersPerCell_ = corners;
  cellsChanged_ = true;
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
