// The traffic line expander: the line expander that the road observer
// drives while a traffic tile is parsed. It accepts only roads that the
// traffic data maps, takes their widths from the traffic style, collects
// each road's points and z-level stretches and hands the finished road to
// the traffic data parser, which cuts it into traffic pieces.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_base/roads/road/bmd_line_expand.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_base/roads/traffic/traffic_records.h"
#include "map_base/roads/traffic/traffic_style_widths.h"

class TMCGridResource;

namespace maco {

// A run of points that share one z-level.
struct TrafficZStretch {
  uint32_t first = 0;
  uint32_t last = 0;
  int32_t zLevel = 0;
};

class CZvTmcLineExpand : public CZvBmdLineExpand {
 public:
  // `parser` (the tile's traffic data parser) and `resource` outlive the
  // expander; `styles` may be null (no road is accepted then).
  CZvTmcLineExpand(vitrel::Framework* framework, TrafficRoadSink* parser, TMCGridResource* resource,
                   RoadLineStyleLookup* styles);
  ~CZvTmcLineExpand() override;

  void BeginBuilder(int chapter) override;
  // The resource's BuildBatches.
  void FinishTile() override;
  // Refused outside the road's level range, for a road the mapping does not
  // name, without a style or without a mapping range at the level.
  bool BeginRoad(const BmdRoadRecord& road, int index) override;
  // A road of 2 or more points: EmitPointList for the whole road, then for
  // each z-level stretch.
  void EndRoad(int index) override;
  void AddStretch(uint32_t start, uint32_t end, int32_t zLevel) override;
  // Flag 0: the traffic-mapping chapter, handed to the parser.
  void TakeChapterBytes(int flag, const uint8_t* bytes, size_t length) override;
  bool SetupStyle(const BmdRoadRecord& road, int index) override;

  const TrafficStyleWidths& Widths() const { return widths_; }
  float LevelGrowth() const { return growth_; }
  const std::vector<TrafficZStretch>& Stretches() const { return stretches_; }

 private:
  TrafficRoadSink* parser_;
  TMCGridResource* resource_;
  RoadLineStyleLookup* styles_;
  std::vector<TrafficZStretch> stretches_;
  RoadExpandStyle style_;
  TrafficStyleWidths widths_;
  float growth_ = 0.0f;
  const BmdRoadRecord* current_ = nullptr;
};

}  // namespace maco
