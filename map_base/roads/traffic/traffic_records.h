// What the traffic data of a tile decodes into, and what the traffic line
// expander and the traffic data parser hand each other per road: the traffic
// segments of road stretches, the layer mapping ranges, the depth
// information of congested stretches and their hash maps; the road context
// and the line values of a finished road, and the sink the expander hands
// the roads to.
//
// Road ids (tpid) are 32-bit; directions are 0 or 1; positions along a road
// are bytes 0..255 in units of 1/255 of the road's length.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/roads/road/road_line_expand.h"

namespace maco {

class LineGeometry;
struct CZvPointListSegment;

// One traffic segment of a road.
struct CZvTmcStateInfo {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t state = 0;
  // Direction code of the mapping range that produced it (0, 1 or 2).
  uint32_t layerCode = 0;
  uint32_t direction = 0;
};

struct TpidStateInfo {
  int32_t tpid = 0;
  int32_t direction = 0;
  std::vector<CZvTmcStateInfo> segments;
};

// One mapped stretch of a road.
struct TrLayerRange {
  uint32_t start = 0;
  uint32_t end = 0;
  // 0 direction 0 only, 1 direction 1 only, 2 both.
  uint32_t directionCode = 0;
  uint32_t minLevel = 0;
};

struct TpidTrLayerMappingInfo {
  uint32_t tpid = 0;
  std::vector<TrLayerRange> ranges;
};

// One text item of a depth label.
struct TpidDepthInfoItem {
  uint32_t index = 0;
  uint32_t secondValue = 0;
  uint32_t value = 0;
  uint8_t lineBreak = 0;
  // 1 distance in metres, 2 duration in minutes, 3 speed in km/h.
  uint8_t type = 0;
};

struct CZvTpidDepthInfo {
  int32_t tpid = 0;
  uint32_t direction = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t depthInfoId = 0;
  std::vector<TpidDepthInfoItem> items;
};

// What lies just outside a cut piece, so that the pieces join.
struct TpidRoadInfo {
  bool hasPrevious = false;
  bool hasNext = false;
  float previous[3] = {0.0f, 0.0f, 0.0f};
  float next[3] = {0.0f, 0.0f, 0.0f};
};

// tpid -> 1 (instance form of the layer-mapping parse) or the minimum level
// (static form).
using TpidHasMappingHashmap = std::unordered_map<uint32_t, uint8_t>;
// (tpid << 2) | direction code -> the ranges.
using TpidTrLayerMappingInfoHashmap = std::unordered_map<uint32_t, TpidTrLayerMappingInfo>;
// (tpid << 1) | direction -> the segments.
using TpidStateInfoHashmap = std::unordered_map<uint32_t, TpidStateInfo>;
// "%d-%u-%u-%u" of tpid, direction, start, end -> the depth info.
using TpidDepthInfoHashmap = std::unordered_map<std::string, CZvTpidDepthInfo>;

// The road as the expander hands it to the parser when it is complete.
struct TrafficRoadContext {
  // The traffic style and its record at the tile's level.
  const RoadExpandStyle* style = nullptr;
  uint16_t sortValue = 0;
  uint32_t featureCode = 0;
  // The road record's kind byte is 2.
  bool kindTwo = false;
  bool reversed = false;
  // The extra line: switch (1 = on) and level range.
  uint8_t extraSwitch = 0;
  int32_t extraMinLevel = 0;
  int32_t extraMaxLevel = 0;
  int16_t depthLabelArgument = 0;
};

// The four line values the traffic style gives a road.
struct TrafficLineValues {
  float width = 0.0f;
  float width2 = 0.0f;
  // Stored in each road piece, and handed to its setter.
  float value3 = 0.0f;
  float value4 = 0.0f;
};

// Where the traffic line expander hands the roads of a tile: the traffic
// data parser (see TMCDataParser for what each call does).
class TrafficRoadSink {
 public:
  virtual const TpidHasMappingHashmap& HasMapping() const = 0;
  virtual bool CollectTpidStates(int32_t tpid, uint32_t level) = 0;
  virtual void SetRoad(const TrafficRoadContext& road) = 0;
  virtual void SetZLevel(int32_t zLevel) = 0;
  virtual void EmitPointList(const LineGeometry* points, const CZvPointListSegment* stretch,
                             const TrafficLineValues& values) = 0;
  virtual void TakeLayerMapping(const uint8_t* bytes, uint32_t length) = 0;

 protected:
  ~TrafficRoadSink() = default;
};

}  // namespace maco
