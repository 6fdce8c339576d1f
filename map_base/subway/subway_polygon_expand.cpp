/*
 * Collects the polygon chapter's points into rings and stores them as station areas in the polygon
 * list of the subway grid resource. The kept style record decides which sub-resource a feature
 * gets; the feature's points are then made absolute, gathered into a ring and added to that
 * sub-resource when a point marked as ring end arrives. The style must therefore come before its
 * features, and a feature's start before its points. Finish belongs after the last feature,
 * because it merges and sorts what the list holds by then.
 */
#include "map_base/subway/subway_polygon_expand.h"

#include <algorithm>
#include <memory>

#include "map_base/areas/polygon/polygon_sub_resource.h"
#include "map_base/areas/polygon/standard_tile_expansion.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/layout/layout_rule_factory.h"
#include "map_base/geometry/batch/engine_values.h"
#include "map_base/geometry/batch/line_build_effect.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_grid.h"
#include "map_base/subway/subway_layer_flags.h"
#include "map_base/subway/subway_layout_nodes.h"
#include "render/base/log.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

constexpr char kSubwayAreaTag[] = "bmd";

// Points a ring may hold: its index list is 16-bit.
constexpr size_t kSubwayRingMaxPoints = 65535;

// Packs the level range into one key under the polygon sort bit. Fractions are dropped, so minimum
// levels 12.2 and 12.7 both count as 12. Negative levels are raised to 0 first, because converting
// a float of -1 or less to an unsigned integer is undefined.
uint32_t SubwayAreaSortKey(float min_level, float max_level) {
  const uint32_t low = static_cast<uint32_t>(std::max(min_level, 0.0f)) & kSubwayPolygonLevelMask;
  const uint32_t high = static_cast<uint32_t>(std::max(max_level, 0.0f)) & kSubwayPolygonLevelMask;
  return kSubwayPolygonSortBit | low << kSubwayPolygonMinLevelShift | high << kSubwayPolygonMaxLevelShift;
}

}  // namespace

// ---------------------------------------------------------------------------
// CZvSubwayPolygonExpand

CZvSubwayPolygonExpand::CZvSubwayPolygonExpand(vitrel::Framework* framework, SubwayGridResource* resource,
                                               const SubwayLayerFlags* layers)
    : framework_(framework),
      resource_(resource),
      layers_(layers),
      previous_x_(kSubwayResetPointX),
      previous_y_(kSubwayResetPointY) {
  // Without a resource the key stays 0 and the frame is that of key 0. No point is converted with
  // it, since features are refused in that case.
  if (resource_ != nullptr) grid_key_ = resource_->GetFullKey();
  frame_ = TileFrameOf(grid_key_);
}

CZvSubwayPolygonExpand::~CZvSubwayPolygonExpand() = default;

bool CZvSubwayPolygonExpand::IsLayerOn() const {
  return layers_ != nullptr && layers_->IsChapterOn(kSubwayChapterPolygons);
}

// The flag stays set until the next chapter start clears it; other codes leave it as it is.
void CZvSubwayPolygonExpand::OnError(int /*chapter*/, int code) {
  if (code == kSubwayReaderErrorCode) failed_ = true;
}

void CZvSubwayPolygonExpand::OnHeaderInfo(uint32_t /*high_nibble*/) {
  if (IsLayerOn()) OnChapterBegin(kSubwayChapterPolygons, nullptr, 0);
}

void CZvSubwayPolygonExpand::OnChapterBegin(int /*chapter*/, const uint8_t* /*body*/, size_t /*length*/) {
  failed_ = false;
}

// The record is copied because the features that follow need its two style words, its level and
// its level range.
bool CZvSubwayPolygonExpand::OnStyleBegin(int /*chapter*/, const bmd::StyleRecord& style) {
  if (!IsLayerOn()) return false;
  style_ = style;
  level_ = style.level;
  return true;
}

// An area is identified by its style record and level range together. Two features with the same
// record and the range 10 to 14 share one sub-resource, while the same record with 10 to 15 gets a
// second one. A null result makes OnFeatureBegin refuse the feature.
BmdPolygonSubResource* CZvSubwayPolygonExpand::OnPolygonFeatureEnd(const bmd::Feature& feature) {
  (void)feature;
  if (resource_ == nullptr) return nullptr;
  vitrel::SmartPtr<StandardStyleLookup> lookup = StandardStyleLookup::Find(framework_);
  StandardStyle style;
  if (lookup == nullptr || !lookup->FindStyle(StylePairKey(style_.word0, style_.word1), &style) ||
      style.kind != kSubwayStyleKindArea || style.table == nullptr) {
    return nullptr;
  }
  // The style's record in the frame's mode and time, at the tile's level:
  // the expansion runs on the map worker while the logic thread writes the
  // states, so it reads the frame's values, loaded whole.
  const FrameMapState frame = LoadFrameMapState(framework_);
  const LayoutStyleRecord* record = style.table->GetModeRecord(GridKeyLevel(grid_key_), frame.mapMode, frame.mapTime);
  if (record == nullptr) return nullptr;
  const float min_level = style_.min_level;
  const float max_level = style_.max_level;
  SubwayGridResource::SubResourceList* list = resource_->GetList(kSubwayPolygonList);
  BmdPolygonSubResource* sub = nullptr;
  // The style record is compared by address, so a match means the very same table entry. Entries
  // of another type, or without a render state, are passed over.
  for (const auto& entry : *list) {
    auto* area = dynamic_cast<BmdPolygonSubResource*>(entry.get());
    BatchRenderState* state = area != nullptr ? area->GetRenderState() : nullptr;
    if (state != nullptr && state->GetStyleRecord() == record && area->SameLevelRange(min_level, max_level)) {
      sub = area;
      break;
    }
  }
  if (sub == nullptr) {
    auto made = std::make_unique<BmdPolygonSubResource>(static_cast<int32_t>(frame_.origin_x),
                                                        static_cast<int32_t>(frame_.origin_y));
    const uint32_t sort_key = SubwayAreaSortKey(min_level, max_level);
    made->SetKey(sort_key);
    made->SetOrder(static_cast<float>(sort_key));
    auto state = vitrel::MakeSmart<BatchRenderState>();
    state->SetStyle(style.table.Get(), record);
    // The layout rule is optional: without a factory or a rule the area is still made and added.
    if (vitrel::SmartPtr<LayoutRuleFactory> factory = FindLayoutRuleFactory(framework_)) {
      vitrel::SmartPtr<LayoutRule> rule = factory->Create(kRuleEntrySubway, kRuleTypeSubwayPolygon);
      if (rule) state->SetLayoutRule(rule.Get());
    }
    made->SetRenderState(state.Get());
    made->SetStyleTable(style.table.Get());
    made->SetStyleValues(style.record_count, style.order_word, style.style_index);
    made->SetLevelRange(min_level, max_level);
    made->SetGridResource(resource_);
    made->SetNewGeometryFlag(EngineBool(framework_, kSubwayBoolPolygonFlag));
    // The plain pointer is taken before the move, which leaves `made` empty. If the list refuses
    // the area, the pointer is set back to null so that no ring is added through it.
    sub = made.get();
    if (!resource_->AddSubResource(kSubwayPolygonList, std::move(made))) sub = nullptr;
  }
  VITREL_LOGI(kSubwayAreaTag, "[this=%p]layerType=%d, m_subResource=%p", static_cast<void*>(this),
              kSubwayChapterPolygons, static_cast<void*>(sub));
  return sub;
}

// Starts the feature with an empty ring and the delta base back at the reset point. Marking the
// previous ring as ended makes the first point open a ring even when it is stored as a delta.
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

// Delta points build on the point before them, across calls within the same feature. An absolute
// (100, 200) followed by deltas (5, -3) and (-10, 0) gives (105, 197) and (95, 197).
void CZvSubwayPolygonExpand::OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) {
  if (coords == nullptr || count < 2) return;
  // Tile-local coordinates run 0..bmd::kTileExtent along a tile side at
  // every style level byte.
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
    const double z = c.height / kSubwayDecimetresPerMetre * kSubwayWorldUnitsPerMetre;
    // A point opens a ring when it is absolute or follows a ring end. An absolute point in the
    // middle of a ring thus discards the points gathered so far. The previous-end flag is read
    // here before AddPoint overwrites it.
    AddPoint(frame_.ToWorld(x, 0), frame_.ToWorld(y, 1), z, !delta || previous_ended_ring_,
             (c.flags & kSubwayPointClosedFlag) != 0, (c.flags & kSubwayPointRingEndFlag) != 0, chapter);
  }
}

void CZvSubwayPolygonExpand::ResetRing() {
  ring_points_.clear();
  ring_indexes_.clear();
  closed_ = false;
  have_last_ = false;
}

// Repeats are detected after narrowing to float, so two points that differ only beyond float
// precision count as one. Points A, A, B leave two stored points and the indexes 0, 0, 1.
void CZvSubwayPolygonExpand::AddPoint(double x, double y, double z, bool starts_ring, bool closed, bool ends_ring,
                                      int chapter) {
  if (starts_ring) ResetRing();
  const float point[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  if (have_last_ && point[0] == last_[0] && point[1] == last_[1] && point[2] == last_[2]) {
    // The index list cannot be empty here: the last-point flag is set only after an index was
    // added, and ResetRing clears both together.
    ring_indexes_.push_back(ring_indexes_.back());
  } else if (ring_points_.size() / 3 < kSubwayRingMaxPoints) {
    // Points past the limit are dropped while the ring carries on. The highest index is therefore
    // 65534, which fits the 16-bit cast.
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

// Passes the points on without the index list. A ring A, B, C, A loses its last point and is added
// with three, and a ring with fewer than two points is dropped. The builder is emptied in either
// case, so nothing leaks into the next ring.
void CZvSubwayPolygonExpand::FlushRing() {
  const size_t points = ring_points_.size() / 3;
  if (current_ != nullptr && points >= 2) {
    PolygonRing ring;
    ring.points = ring_points_;
    // A closed ring may repeat its first point at the end; the ring closes
    // by itself.
    if (points > 2 && std::equal(ring.points.begin(), ring.points.begin() + 3, ring.points.end() - 3)) {
      ring.points.resize(ring.points.size() - 3);
    }
    if (current_->AddStyledPolygon(PolygonFeatureStyle(), 0, ring) != nullptr) ++rings_added_;
  }
  ResetRing();
}

// Merging comes before sorting. The stable sort keeps areas of equal order value in the order they
// had, and it moves only the owning pointers, so the areas stay at their addresses.
void CZvSubwayPolygonExpand::Finish() {
  if (resource_ == nullptr) return;
  SubwayGridResource::SubResourceList* list = resource_->GetList(kSubwayPolygonList);
  const CZvBmdPolygonMerge merge;
  for (const auto& entry : *list) {
    if (auto* area = dynamic_cast<BmdPolygonSubResource*>(entry.get())) merge.Merge(area, framework_);
  }
  // The areas leave the expansion in draw order, so that the station-area
  // node finds them sorted and never reorders a list the logic thread may
  // read at the same time.
  std::stable_sort(list->begin(), list->end(),
                   [](const std::unique_ptr<LayoutRuleBase>& a, const std::unique_ptr<LayoutRuleBase>& b) {
                     return SubwayOrderValue(a.get()) < SubwayOrderValue(b.get());
                   });
}

}  // namespace maco
