// The blobs of a traffic tile as the traffic data parser reads them. The
// input is: a level byte, then the state, state-ex and depth-info blobs,
// each behind a 16-bit little-endian length, and the layer-mapping blob
// (the rest). Every mapped road is resolved and a fixed road is cut along
// its segments into the traffic lines of a resource, which are meshed.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/contour/line_geometry.h"
#include "map_base/roads/traffic/tmc_grid.h"
#include "map_base/roads/traffic/tmc_line.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "map_base/roads/traffic/traffic_data_parser.h"

namespace {

constexpr uint32_t kLevelMask = 0x1F;
// Roads resolved per input, so that one input stays quick.
constexpr size_t kMaxRoads = 16;

// The next blob behind a 16-bit length; what is left when it is shorter.
void TakeBlob(const uint8_t** data, size_t* size, const uint8_t** blob, uint32_t* length) {
  *blob = nullptr;
  *length = 0;
  if (*size < 2) {
    *data += *size;
    *size = 0;
    return;
  }
  size_t want = static_cast<size_t>((*data)[0]) | (static_cast<size_t>((*data)[1]) << 8);
  *data += 2;
  *size -= 2;
  if (want > *size) want = *size;
  *blob = *data;
  *length = static_cast<uint32_t>(want);
  *data += want;
  *size -= want;
}

void CheckSegments(const std::vector<maco::CZvTmcStateInfo>& segments) {
  for (const maco::CZvTmcStateInfo& s : segments) {
    if (s.start > s.end || s.end > maco::kTrafficPositionScale) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t level = data[0] & kLevelMask;
  ++data;
  --size;
  const uint8_t* state = nullptr;
  const uint8_t* stateEx = nullptr;
  const uint8_t* depth = nullptr;
  uint32_t stateLength = 0;
  uint32_t stateExLength = 0;
  uint32_t depthLength = 0;
  TakeBlob(&data, &size, &state, &stateLength);
  TakeBlob(&data, &size, &stateEx, &stateExLength);
  TakeBlob(&data, &size, &depth, &depthLength);
  const uint8_t* mapping = size > 0 ? data : nullptr;
  const uint32_t mappingLength = static_cast<uint32_t>(size);

  vitrel::SmartPtr<TMCGridResource> resource = vitrel::MakeSmart<TMCGridResource>();
  resource->SetLookupLevel(static_cast<int32_t>(level));
  maco::TMCDataParser parser(nullptr);
  parser.Bind(resource.Get(), nullptr);
  parser.ParseTrafficDepthInfoData(depth, depthLength, parser.DepthInfo());
  parser.ParseLayerMappingData(level, mapping, mappingLength, parser.LayerMapping(), parser.HasMapping());
  parser.ParseStateData(state, stateLength, parser.States());
  parser.ParseStateExData(stateEx, stateExLength, parser.States());
  maco::TpidHasMappingHashmap levels;
  maco::TMCDataParser::ParseLayerMappingData(mapping, mappingLength, levels);
  // Every road the instance form kept is one the static form knows.
  for (const auto& entry : parser.HasMapping()) {
    if (levels.count(entry.first) == 0) __builtin_trap();
  }

  maco::LayoutStyleRecord record;
  record.style_kind = maco::kStyleKindLine;
  record.width = 6.0f;
  maco::RoadExpandStyle style;
  style.record = &record;
  maco::TrafficRoadContext road;
  road.style = &style;
  road.featureCode = 605068352u;
  road.extraSwitch = 1;
  road.extraMinLevel = 0;
  road.extraMaxLevel = 31;
  parser.SetRoad(road);
  maco::LineGeometry points(1, 8, true);
  points.BeginContour(0.0f, 0.0f);
  points.AddPoint(100.0f, 0.0f);
  points.AddPoint(100.0f, 150.0f);
  points.AddPoint(400.0f, 160.0f);
  maco::CZvPointListSegment stretch;
  stretch.first = 1;
  stretch.last = 2;
  std::vector<uint32_t> tpids;
  for (const auto& entry : parser.HasMapping()) {
    if (tpids.size() < kMaxRoads) tpids.push_back(entry.first);
  }
  for (uint32_t tpid : tpids) {
    parser.CollectTpidStates(static_cast<int32_t>(tpid), level);
    CheckSegments(parser.Segments());
    parser.SetZLevel(-1);
    parser.EmitPointList(&points, nullptr, maco::TrafficLineValues{6.0f, 3.0f, 0.0f, 0.5f});
    parser.SetZLevel(static_cast<int32_t>(tpid & 0xF));
    parser.EmitPointList(&points, &stretch, maco::TrafficLineValues{6.0f, 3.0f, 0.0f, 0.5f});
  }
  resource->BuildBatches();
  uint32_t vertices = 0;
  uint32_t indexes = 0;
  resource->CountVertices(&vertices, &indexes);
  for (int32_t category = 1; category <= maco::kTrafficExtraCategory; ++category) {
    for (const auto& line : *resource->GetCategoryList(category)) {
      for (const auto& part : line->Mesh()->Parts()) {
        if (part->vertex_count >= maco::kTrafficBatchVertexLimit) __builtin_trap();
      }
    }
  }
  return 0;
}
