#include "map_base/subway/subway_polygon_expand.h"

#include <algorithm>
#include <memory>

#include "map_base/batch/engine_values.h"
#include "map_base/batch/line_build_effect.h"
#include "map_base/grid/grid_key.h"
#include "map_base/layout/layout_rule.h"
#include "map_base/layout/layout_rule_factory.h"
#include "map_base/road/road_expand_constants.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_grid.h"
#include "map_base/subway/subway_source.h"
#include "render/base/log.h"
#include "render/system/technique.h"

namespace maco {

namespace {

constexpr char kSubwayAreaTag[] = "bmd";

// Points a ring may hold: its index list is 16-bit.
constexpr size_t kSubwayRingMaxPoints = 65535;

}  // namespace

// ---------------------------------------------------------------------------
// SubwayAreaStyleLookup

int32_t SubwayAreaStyleLookup::RegistryId() {
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

vitrel::SmartPtr<SubwayAreaStyleLookup> SubwayAreaStyleLookup::Find(vitrel::Framework* framework) {
  vitrel::ObjectRegistry* registry = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  if (registry == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::RegistryObject> found = registry->Find(RegistryId());
  return vitrel::SmartPtr<SubwayAreaStyleLookup>(dynamic_cast<SubwayAreaStyleLookup*>(found.Get()));
}

// ---------------------------------------------------------------------------
// CZvSubwayPolygonExpand

CZvSubwayPolygonExpand::CZvSubwayPolygonExpand(vitrel::Framework* framework, SubwayGridResource* resource,
                                               SubwaySource* source)
    : framework_(framework),
      resource_(resource),
      source_(source),
      extent_(kDefaultCoordinateExtent),
      previous_x_(kSubwayResetPointX),
      previous_y_(kSubwayResetPointY) {
  if (resource_ != nullptr) grid_key_ = resource_->GetFullKey();
  const int32_t level = std::min(std::max(GridKeyLevel(grid_key_), 0), kWorldLevelBits);
  tile_span_ = static_cast<double>(int64_t{1} << (kWorldLevelBits - level));
  origin_x_ = static_cast<double>(GridKeyRawX(grid_key_)) * tile_span_;
  origin_y_ = static_cast<double>(GridKeyY(grid_key_)) * tile_span_;
}

CZvSubwayPolygonExpand::~CZvSubwayPolygonExpand() { source_ = nullptr; }

bool CZvSubwayPolygonExpand::IsLayerOn() const {
  return source_ != nullptr && source_->IsChapterOn(kSubwayChapterPolygons);
}

void CZvSubwayPolygonExpand::OnError(int /*chapter*/, int code) {
  if (code == kSubwayReaderErrorCode) failed_ = true;
}

void CZvSubwayPolygonExpand::OnHeaderInfo(uint32_t /*high_nibble*/) {
  if (IsLayerOn()) OnChapterBegin(kSubwayChapterPolygons, nullptr, 0);
}

void CZvSubwayPolygonExpand::OnChapterBegin(int /*chapter*/, const uint8_t* /*body*/, size_t /*length*/) {
  failed_ = false;
}

bool CZvSubwayPolygonExpand::OnStyleBegin(int /*chapter*/, const bmd::StyleRecord& style) {
  if (!IsLayerOn()) return false;
  style_ = style;
  if (style.level != level_) {
    level_ = style.level;
    extent_ = level_ > 0 && level_ <= kMaxCoordinateLevel ? (1u << level_) : kDefaultCoordinateExtent;
  }
  return true;
}

BmdPolygonSubResource* CZvSubwayPolygonExpand::OnPolygonFeatureEnd(const bmd::Feature& feature) {
  (void)feature;
  // Placeholder: polygon sub-resources come with the polygon library; no
  // station area is made yet.
  return nullptr;
}

bool CZvSubwayPolygonExpand::OnFeatureBegin(int /*chapter*/, const bmd::Feature& feature) {
  current_ = OnPolygonFeatureEnd(feature);
  if (current_ == nullptr) return false;
  style_level_ = level_;
  ResetRing();
  previous_ended_ring_ = true;
  previous_x_ = kSubwayResetPointX;
  previous_y_ = kSubwayResetPointY;
  return true;
}

void CZvSubwayPolygonExpand::OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) {
  if (coords == nullptr || count < 2) return;
  const double scale = tile_span_ / static_cast<double>(extent_);
  for (size_t i = 0; i < count; ++i) {
    const bmd::Coord& c = coords[i];
    const bool delta = (c.flags & bmd::kCoordDelta) != 0;
    int32_t x = c.x;
    int32_t y = c.y;
    if (delta) {
      x += previous_x_;
      y += previous_y_;
    }
    previous_x_ = x;
    previous_y_ = y;
    const double z = c.height / kDecimetresPerMetre * kWorldUnitsPerMetre;
    AddPoint(x * scale, y * scale, z, !delta || previous_ended_ring_, (c.flags & kSubwayPointClosedFlag) != 0,
             (c.flags & kSubwayPointRingEndFlag) != 0, chapter);
  }
}

void CZvSubwayPolygonExpand::ResetRing() {
  ring_points_.clear();
  ring_indexes_.clear();
  closed_ = false;
  have_last_ = false;
}

void CZvSubwayPolygonExpand::AddPoint(double x, double y, double z, bool starts_ring, bool closed, bool ends_ring,
                                      int chapter) {
  if (starts_ring) ResetRing();
  const float point[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  if (have_last_ && point[0] == last_[0] && point[1] == last_[1] && point[2] == last_[2]) {
    ring_indexes_.push_back(ring_indexes_.back());
  } else if (ring_points_.size() / 3 < kSubwayRingMaxPoints) {
    ring_points_.insert(ring_points_.end(), point, point + 3);
    ring_indexes_.push_back(static_cast<uint16_t>(ring_points_.size() / 3 - 1));
    last_[0] = point[0];
    last_[1] = point[1];
    last_[2] = point[2];
    have_last_ = true;
  }
  closed_ = closed_ || closed;
  previous_ended_ring_ = ends_ring;
  if (ends_ring && chapter == kSubwayChapterPolygons) FlushRing();
}

void CZvSubwayPolygonExpand::FlushRing() { ResetRing(); }

void CZvSubwayPolygonExpand::Finish() {}

}  // namespace maco
