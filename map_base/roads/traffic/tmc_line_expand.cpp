/*
 * Gates the roads of a parsed traffic tile and passes the wanted ones to the traffic parser. The
 * mapping chapter has to reach TakeChapterBytes before the first road, because BeginRoad tests the
 * mapping that the parser reads from it. BeginRoad also makes the parser collect the road's
 * segments, which EndRoad's EmitPointList calls then cut from the finished point list. current_
 * marks a road in progress; without it, AddStretch and EndRoad emit nothing.
 */
#include "map_base/roads/traffic/tmc_line_expand.h"

#include <algorithm>
#include <cmath>

#include "map_base/core/layout/layout_ids.h"
#include "map_base/geometry/contour/road_line.h"
#include "map_base/roads/traffic/tmc_grid.h"
#include "map_base/roads/traffic/traffic_constants.h"

namespace maco {

CZvTmcLineExpand::CZvTmcLineExpand(vitrel::Framework* framework, TrafficRoadSink* parser, TMCGridResource* resource,
                                   RoadLineStyleLookup* styles)
    : CZvBmdLineExpand(framework), parser_(parser), resource_(resource), styles_(styles) {
  SetResource(resource);
}

CZvTmcLineExpand::~CZvTmcLineExpand() = default;

void CZvTmcLineExpand::BeginBuilder(int /*chapter*/) { NewBuilder(resource_ == nullptr || !resource_->Is3DRoad()); }

void CZvTmcLineExpand::FinishTile() {
  if (resource_ != nullptr) resource_->BuildBatches();
}

bool CZvTmcLineExpand::SetupStyle(const BmdRoadRecord& road, int /*index*/) {
  RoadExpandStyle style;
  if (styles_ == nullptr || !styles_->FindRoadStyle(road, &style) || style.record == nullptr) {
    return false;
  }
  TrafficStyleWidths widths;
  if (!TrafficWidthsOf(*style.record, &widths)) return false;
  // Both members are written after the last check, so a refused road leaves the previous style and
  // widths as a matching pair.
  style_ = style;
  widths_ = widths;
  // The look-up gives one record for every level: the next level's record
  // is this one, so the widths grow by F' / F - 1 = 0.
  const float measure = TrafficGrowthMeasure(widths.width, widths.width2);
  // The threshold keeps a zero measure out of the division, where 0 / 0 would give NaN.
  growth_ = measure > kTrafficGrowthMinWidth ? measure / measure - 1.0f : 0.0f;
  return true;
}

bool CZvTmcLineExpand::BeginRoad(const BmdRoadRecord& road, int index) {
  current_ = nullptr;
  if (parser_ == nullptr || resource_ == nullptr) return false;
  const float level = static_cast<float>(resource_->GetLookupLevel());
  if (level < road.minLevel || level > road.maxLevel) return false;
  if (parser_->HasMapping().find(road.tpid) == parser_->HasMapping().end()) return false;
  if (!SetupStyle(road, index)) return false;
  // Comes after the cheaper checks and replaces the parser's segment list, so a road has to be
  // ended before the next one begins.
  if (!parser_->CollectTpidStates(static_cast<int32_t>(road.tpid),
                                  static_cast<uint32_t>(resource_->GetLookupLevel()))) {
    return false;
  }
  stretches_.clear();
  if (!builder_) NewBuilder(!resource_->Is3DRoad());
  builder_->Clear();
  ResetRoad(&road);
  // Keeps the caller's record by address; EndRoad reads it again, so it must live until then.
  current_ = &road;
  return true;
}

void CZvTmcLineExpand::AddStretch(uint32_t start, uint32_t end, int32_t zLevel) {
  if (current_ == nullptr) return;
  stretches_.push_back(TrafficZStretch{start, end, zLevel});
}

void CZvTmcLineExpand::EndRoad(int /*index*/) {
  if (current_ == nullptr || !builder_ || builder_->PointCount() < 2) {
    if (builder_) builder_->Clear();
    current_ = nullptr;
    return;
  }
  TrafficRoadContext context;
  context.style = &style_;
  context.sortValue = current_->sortValue;
  context.featureCode = current_->featureCode;
  context.kindTwo = current_->kind == kRoadKindTwo;
  // The tile format carries no reversed flag, extra line or depth-label
  // argument for a road: they stay off.
  context.reversed = false;
  context.extraSwitch = 0;
  parser_->SetRoad(context);
  const TrafficLineValues values{widths_.width, widths_.width2, growth_, widths_.ratio};
  // Level -1 sends the whole road to the category lines; EmitPiece picks a z-level line from level
  // 1 up.
  parser_->SetZLevel(-1);
  parser_->EmitPointList(builder_.get(), nullptr, values);
  for (const TrafficZStretch& stretch : stretches_) {
    CZvPointListSegment run;
    run.contour = 0;
    run.first = stretch.first;
    // A last index of 0xFFFFFFFF turns into -1, which EmitPointList reads as the end of the road.
    run.last = static_cast<int32_t>(stretch.last);
    parser_->SetZLevel(stretch.zLevel);
    parser_->EmitPointList(builder_.get(), &run, values);
  }
  parser_->SetZLevel(-1);
  builder_->Clear();
  current_ = nullptr;
}

void CZvTmcLineExpand::TakeChapterBytes(int flag, const uint8_t* bytes, size_t length) {
  if (flag != kTrafficMappingFlag || parser_ == nullptr) return;
  const uint32_t size = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
  parser_->TakeLayerMapping(bytes, size);
}

}  // namespace maco
