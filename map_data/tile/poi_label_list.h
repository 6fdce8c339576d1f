// The decoded POI label list of a tile (data type 4 read with POI search):
// groups of labelled POIs of one category each. The host's POI search
// produces one per tile; the map accessor hands it out as the data of a
// TileData and the SDK's tile label collector reads it.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace veld {

struct PoiLabelItem {
  int64_t poiId = 0;
  float displayLevel = 0.0f;
  uint32_t carriedWord = 0;
  uint64_t carriedValue = 0;
  int32_t weight = 0;
  // Inside the tile, in units of the group's precision.
  int32_t x = 0;
  int32_t y = 0;
  // Items without a name are skipped.
  std::string name;
  std::vector<std::pair<int32_t, int32_t>> pairs;
};

struct PoiLabelGroup {
  uint16_t mainKey = 0;
  uint16_t subKey = 0;
  uint8_t precision = 0;
  std::vector<PoiLabelItem> items;
};

struct PoiLabelList {
  // Null entries are skipped.
  std::vector<std::unique_ptr<PoiLabelGroup>> groups;
};

}  // namespace veld
