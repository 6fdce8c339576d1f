#include "map_base/core/keys/data_level.h"

#include <stddef.h>

#include "map_base/core/keys/data_level_steps.h"
#include "map_base/core/keys/data_level_zoom_ranges.h"
#include "map_base/core/keys/data_style_levels.h"
#include "map_base/core/keys/scale_levels.h"
#include "qtk/grid_key.h"

namespace maco {
namespace {

// A level table: its entries and their count.
struct LevelTable {
  const int8_t* entries;
  size_t count;
};

template <size_t N>
constexpr LevelTable MakeTable(const int8_t (&entries)[N]) {
  return LevelTable{entries, N};
}

constexpr LevelTable kNoTable{nullptr, 0};

// The table's entry at `index`; -1 outside the table (negative indexes
// included) and for no table.
int32_t LevelAt(LevelTable table, int64_t index) {
  if (table.entries == nullptr || index < 0 || static_cast<uint64_t>(index) >= table.count) {
    return kNoDataLevel;
  }
  return table.entries[index];
}

LevelTable RequestTable(uint32_t dataType) {
  switch (dataType) {
    case kMapDataStandard:
    case kMapDataStandardTerrain:
    case kMapDataRoad:
    case kMapDataRoadTerrain:
    case kMapDataTraffic:
      return MakeTable(kStandardRequestLevels);
    case kMapDataPoi:
    case kMapDataBuilding:
      return MakeTable(kPoiRequestLevels);
    case kMapDataSmartMap:
      return MakeTable(kSmartMapRequestLevels);
    case kMapDataType36:
      return MakeTable(kType36RequestLevels);
    case kMapDataSubway:
      return MakeTable(kSubwayRequestLevels);
    default:
      return kNoTable;
  }
}

LevelTable PreviousTable(uint32_t dataType, bool second) {
  switch (dataType) {
    case kMapDataStandard:
    case kMapDataStandardTerrain:
      return second ? MakeTable(kStandardSecondPreviousLevels) : MakeTable(kStandardPreviousLevels);
    case kMapDataRoad:
    case kMapDataRoadTerrain:
      return second ? MakeTable(kRoadSecondPreviousLevels) : MakeTable(kRoadPreviousLevels);
    case kMapDataPoi:
      return second ? MakeTable(kPoiSecondPreviousLevels) : MakeTable(kPoiPreviousLevels);
    case kMapDataSatellite:
    case kMapDataType8:
    case kMapDataType45:
    case kMapDataType46:
      return second ? MakeTable(kSatelliteSecondPreviousLevels) : MakeTable(kSatellitePreviousLevels);
    case kMapDataType7:
      return second ? MakeTable(kType7SecondPreviousLevels) : MakeTable(kType7PreviousLevels);
    case kMapDataSmartMap:
      return second ? MakeTable(kSmartMapSecondPreviousLevels) : MakeTable(kSmartMapPreviousLevels);
    case kMapDataType36:
      return second ? MakeTable(kType36SecondPreviousLevels) : MakeTable(kType36PreviousLevels);
    case kMapDataSubway:
      return second ? MakeTable(kSubwaySecondPreviousLevels) : MakeTable(kSubwayPreviousLevels);
    default:
      return kNoTable;
  }
}

LevelTable ZoomRangeTable(uint32_t dataType, bool highest) {
  switch (dataType) {
    case kMapDataStandard:
    case kMapDataStandardTerrain:
    case kMapDataRoad:
    case kMapDataRoadTerrain:
      return highest ? MakeTable(kStandardLevelMaxZoom) : MakeTable(kStandardLevelMinZoom);
    case kMapDataPoi:
      return highest ? MakeTable(kPoiLevelMaxZoom) : MakeTable(kPoiLevelMinZoom);
    case kMapDataType36:
      return highest ? MakeTable(kType36LevelMaxZoom) : MakeTable(kType36LevelMinZoom);
    case kMapDataSubway:
      return highest ? MakeTable(kSubwayLevelMaxZoom) : MakeTable(kSubwayLevelMinZoom);
    default:
      return kNoTable;
  }
}

}  // namespace

int32_t GetDataLevel(uint32_t dataType, uint32_t zoom) {
  switch (dataType) {
    case kMapDataGeneric:
      return static_cast<int32_t>(zoom < kGenericMaxRequestLevel ? zoom : kGenericMaxRequestLevel);
    case kMapDataSatellite:
      // zoom + 1 without overflowing for the largest zooms.
      return static_cast<int32_t>(zoom < kSatelliteMaxRequestLevel ? zoom + 1 : kSatelliteMaxRequestLevel);
    case kMapDataType7:
      return static_cast<int32_t>(zoom < kType7MaxRequestLevel ? zoom : kType7MaxRequestLevel);
    case kMapDataType8:
    case kMapDataType45:
    case kMapDataType46:
      return zoom <= kDetailLastZoom ? static_cast<int32_t>(zoom) : kDetailFixedLevel;
    case kMapDataType9:
      return kType9RequestLevel;
    case kMapDataType10:
      return kType10RequestLevel;
    case kMapDataType12:
    case kMapDataType13:
    case kMapDataType14:
    case kMapDataType15:
    case kMapDataType17:
    case kMapDataType56:
      return zoom >= kFineStartZoom ? kFineRequestLevel : kNoDataLevel;
    default:
      return LevelAt(RequestTable(dataType), zoom);
  }
}

int32_t GetDataLevelRange(uint32_t dataType, uint32_t zoom) {
  switch (dataType) {
    case kMapDataType12:
    case kMapDataType13:
    case kMapDataType14:
    case kMapDataType15:
    case kMapDataType17:
    case kMapDataType56:
      return kFineStyleLevel;
    case kMapDataType6:
    case kMapDataIndoorParking2:
    case kMapDataType27:
      return kFixedStyleLevel17;
    default:
      if (zoom >= kMinStyleZoom && zoom <= kMaxStyleZoom) {
        return static_cast<int32_t>(zoom);
      }
      if (zoom == kBorrowingStyleZoom) return static_cast<int32_t>(kMinStyleZoom);
      return kNoDataLevel;
  }
}

int32_t GetPreviousDataLevel(uint32_t dataType, uint32_t level) {
  return LevelAt(PreviousTable(dataType, false), level);
}

int32_t GetSecondPreviousDataLevel(uint32_t dataType, int32_t level) {
  return LevelAt(PreviousTable(dataType, true), level);
}

int32_t GetBaseDataLevel(uint32_t dataType) {
  switch (dataType) {
    case kMapDataStandard:
    case kMapDataPoi:
    case kMapDataSatellite:
    case kMapDataType8:
    case kMapDataType36:
    case kMapDataStandardTerrain:
    case kMapDataType45:
    case kMapDataType46:
      return kCoarseBaseDataLevel;
    case kMapDataRoad:
    case kMapDataRoadTerrain:
      return kRoadBaseDataLevel;
    case kMapDataType7:
    case kMapDataSmartMap:
    case kMapDataSubway:
      return kDetailBaseDataLevel;
    default:
      return kNoDataLevel;
  }
}

int32_t GetDataLevelMinZoom(uint32_t dataType, uint32_t level) {
  return LevelAt(ZoomRangeTable(dataType, false), level);
}

int32_t GetDataLevelMaxZoom(uint32_t dataType, uint32_t level) {
  return LevelAt(ZoomRangeTable(dataType, true), level);
}

int32_t GetScaleOfLevel(uint32_t zoom) {
  constexpr size_t count = sizeof(kScaleOfLevel) / sizeof(kScaleOfLevel[0]);
  const int32_t scale = zoom < count ? kScaleOfLevel[zoom] : kScaleOfLevelBeyondTable;
  // The scales pass through single precision (exact for every table value).
  return static_cast<int32_t>(static_cast<float>(scale));
}

float GetLevelOfScale(float scale) {
  bool first = true;
  for (const ScaleLevelStep& step : kLevelOfScaleSteps) {
    const bool passes = first ? scale >= step.threshold : scale > step.threshold;
    if (passes) return step.level;
    first = false;
  }
  return kLevelOfTinyScale;
}

namespace {

// Data types of the coarse-tile test (bit n set for type n).
constexpr uint32_t kLastCoarseDataType = 46;
constexpr uint64_t kCoarseDataTypes = (uint64_t{1} << 1) | (uint64_t{1} << 2) | (uint64_t{1} << 8) |
                                      (uint64_t{1} << 36) | (uint64_t{1} << 38) | (uint64_t{1} << 40) |
                                      (uint64_t{1} << 41) | (uint64_t{1} << 45) | (uint64_t{1} << 46);

}  // namespace

bool IsCoarserThanDataLevel(uint64_t grid_key, uint32_t zoom) {
  const uint32_t type = qtk::GridKeyDataType(grid_key);
  if (type > kLastCoarseDataType || ((kCoarseDataTypes >> type) & 1) == 0) return false;
  const uint32_t level = static_cast<uint32_t>(qtk::GridKeyLevel(grid_key));
  return level < static_cast<uint32_t>(GetDataLevel(type, zoom));
}

}  // namespace maco
