/*
 * Answers which data level a data type uses at a zoom, which levels precede a given one, and how
 * scales map to levels. Most lookups find the type's row and read one of its tables through a
 * single bounds-checked accessor, so an unknown type or an index outside the table comes back as
 * kNoDataLevel instead of failing. Some types bypass the tables and have their level computed in a
 * switch. Everything here is constant data and the functions keep no state, so they can be called
 * in any order.
 */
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

// N is deduced from the array, so the count follows the table when entries are added or removed.
// Only a pointer is kept, so the array must outlive the LevelTable.
template <size_t N>
constexpr LevelTable MakeTable(const int8_t (&entries)[N]) {
  return LevelTable{entries, N};
}

constexpr LevelTable kNoTable{nullptr, 0};

// The table's entry at `index`; -1 outside the table (negative indexes
// included) and for no table.
int32_t LevelAt(LevelTable table, int64_t index) {
  // The sign is tested before the cast, since a negative index cast to uint64_t would turn into a
  // huge positive one.
  if (table.entries == nullptr || index < 0 || static_cast<uint64_t>(index) >= table.count) {
    return kNoDataLevel;
  }
  return table.entries[index];
}

// A data type's level steps: its previous and second-previous levels by
// level and the zoom range of each level.
struct LevelSteps {
  LevelTable previous;
  LevelTable second_previous;
  LevelTable min_zoom;
  LevelTable max_zoom;
};

// Value-initialised: all four tables have a null pointer and a count of 0, so every lookup through
// it gives kNoDataLevel.
constexpr LevelSteps kNoSteps{};
constexpr LevelSteps kStandardSteps{MakeTable(kStandardPreviousLevels), MakeTable(kStandardSecondPreviousLevels),
                                    MakeTable(kStandardLevelMinZoom), MakeTable(kStandardLevelMaxZoom)};
// Roads have their own previous levels but share the zoom ranges of the standard steps, so a
// change to those ranges affects both.
constexpr LevelSteps kRoadSteps{MakeTable(kRoadPreviousLevels), MakeTable(kRoadSecondPreviousLevels),
                                MakeTable(kStandardLevelMinZoom), MakeTable(kStandardLevelMaxZoom)};
constexpr LevelSteps kPoiSteps{MakeTable(kPoiPreviousLevels), MakeTable(kPoiSecondPreviousLevels),
                               MakeTable(kPoiLevelMinZoom), MakeTable(kPoiLevelMaxZoom)};
constexpr LevelSteps kSmartMapSteps{MakeTable(kSmartMapPreviousLevels), MakeTable(kSmartMapSecondPreviousLevels),
                                    kNoTable, kNoTable};
constexpr LevelSteps kType36Steps{MakeTable(kType36PreviousLevels), MakeTable(kType36SecondPreviousLevels),
                                  MakeTable(kType36LevelMinZoom), MakeTable(kType36LevelMaxZoom)};
constexpr LevelSteps kSubwaySteps{MakeTable(kSubwayPreviousLevels), MakeTable(kSubwaySecondPreviousLevels),
                                  MakeTable(kSubwayLevelMinZoom), MakeTable(kSubwayLevelMaxZoom)};
constexpr LevelSteps kSatelliteSteps{MakeTable(kSatellitePreviousLevels), MakeTable(kSatelliteSecondPreviousLevels),
                                     kNoTable, kNoTable};
constexpr LevelSteps kType7Steps{MakeTable(kType7PreviousLevels), MakeTable(kType7SecondPreviousLevels), kNoTable,
                                 kNoTable};

// What one data type's levels are read from: its request levels by zoom
// (the types GetDataLevel computes have none), its level steps and its base
// level. A type without a row has none of them.
struct DataTypeLevels {
  uint32_t type;
  LevelTable request;
  // Never null: rows without steps point to kNoSteps, which lets the getters dereference it
  // unchecked. A new row must do the same.
  const LevelSteps* steps;
  int32_t base;
};

// LevelsOf takes the first row that matches, so a second row for the same type would have no
// effect. Rows with kNoTable as their request levels belong to types that GetDataLevel handles in
// its switch.
constexpr DataTypeLevels kDataTypeLevels[] = {
    {kMapDataStandard, MakeTable(kStandardRequestLevels), &kStandardSteps, kCoarseBaseDataLevel},
    {kMapDataStandardTerrain, MakeTable(kStandardRequestLevels), &kStandardSteps, kCoarseBaseDataLevel},
    {kMapDataRoad, MakeTable(kStandardRequestLevels), &kRoadSteps, kRoadBaseDataLevel},
    {kMapDataRoadTerrain, MakeTable(kStandardRequestLevels), &kRoadSteps, kRoadBaseDataLevel},
    {kMapDataTraffic, MakeTable(kStandardRequestLevels), &kNoSteps, kNoDataLevel},
    {kMapDataPoi, MakeTable(kPoiRequestLevels), &kPoiSteps, kCoarseBaseDataLevel},
    {kMapDataBuilding, MakeTable(kPoiRequestLevels), &kNoSteps, kNoDataLevel},
    {kMapDataSmartMap, MakeTable(kSmartMapRequestLevels), &kSmartMapSteps, kDetailBaseDataLevel},
    {kMapDataType36, MakeTable(kType36RequestLevels), &kType36Steps, kCoarseBaseDataLevel},
    {kMapDataSubway, MakeTable(kSubwayRequestLevels), &kSubwaySteps, kDetailBaseDataLevel},
    {kMapDataSatellite, kNoTable, &kSatelliteSteps, kCoarseBaseDataLevel},
    {kMapDataType8, kNoTable, &kSatelliteSteps, kCoarseBaseDataLevel},
    {kMapDataType45, kNoTable, &kSatelliteSteps, kCoarseBaseDataLevel},
    {kMapDataType46, kNoTable, &kSatelliteSteps, kCoarseBaseDataLevel},
    {kMapDataType7, kNoTable, &kType7Steps, kDetailBaseDataLevel},
};

constexpr DataTypeLevels kNoLevels{0, kNoTable, &kNoSteps, kNoDataLevel};

// Linear search over the rows. The reference is to a constant with static storage, so it stays
// valid after the call, for the fallback row too.
const DataTypeLevels& LevelsOf(uint32_t dataType) {
  for (const DataTypeLevels& row : kDataTypeLevels) {
    if (row.type == dataType) return row;
  }
  return kNoLevels;
}

}  // namespace

int32_t GetDataLevel(uint32_t dataType, uint32_t zoom) {
  switch (dataType) {
    case kMapDataGeneric:
      // The cap is applied while the zoom is still unsigned, so a huge zoom gives the maximum
      // level and not a negative number.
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
      // The uint32_t zoom widens to int64_t without changing sign, so 4294967295 is simply past
      // the table's end and gives kNoDataLevel, as does a type without a row.
      return LevelAt(LevelsOf(dataType).request, zoom);
  }
}

// Gives one level, not a pair of bounds. It reads none of the type rows: a type is either pinned
// to a fixed level or follows the zoom, so a type unknown to LevelsOf still gets a level here.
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
      // Reached only for zooms outside the range above; this one zoom uses the range's lowest
      // level, while the others have none.
      if (zoom == kBorrowingStyleZoom) return static_cast<int32_t>(kMinStyleZoom);
      return kNoDataLevel;
  }
}

// A caller can step down by feeding each result back in. A result of -1 becomes 4294967295 as
// uint32_t, which is past the table's end and gives -1 again.
int32_t GetPreviousDataLevel(uint32_t dataType, uint32_t level) {
  return LevelAt(LevelsOf(dataType).steps->previous, level);
}

// Here `level` is signed, so -1 reaches LevelAt as a negative index and is rejected there.
int32_t GetSecondPreviousDataLevel(uint32_t dataType, int32_t level) {
  return LevelAt(LevelsOf(dataType).steps->second_previous, level);
}

int32_t GetBaseDataLevel(uint32_t dataType) { return LevelsOf(dataType).base; }

int32_t GetDataLevelMinZoom(uint32_t dataType, uint32_t level) {
  return LevelAt(LevelsOf(dataType).steps->min_zoom, level);
}

int32_t GetDataLevelMaxZoom(uint32_t dataType, uint32_t level) {
  return LevelAt(LevelsOf(dataType).steps->max_zoom, level);
}

int32_t GetScaleOfLevel(uint32_t zoom) {
  constexpr size_t count = sizeof(kScaleOfLevel) / sizeof(kScaleOfLevel[0]);
  const int32_t scale = zoom < count ? kScaleOfLevel[zoom] : kScaleOfLevelBeyondTable;
  // The scales pass through single precision (exact for every table value).
  return static_cast<int32_t>(static_cast<float>(scale));
}

// The first step that passes wins, so the order of the steps matters. Only the first step includes
// its threshold: with thresholds of 100 and then 50, a scale of 100 takes the first step, but 50
// falls past the second. NaN fails every comparison and ends at kLevelOfTinyScale.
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
// The constants are 64-bit because bits from 32 up do not fit a 32-bit integer.
// kLastCoarseDataType must stay the highest bit set here, or IsCoarserThanDataLevel rejects the
// types above it.
constexpr uint64_t kCoarseDataTypes = (uint64_t{1} << 1) | (uint64_t{1} << 2) | (uint64_t{1} << 8) |
                                      (uint64_t{1} << 36) | (uint64_t{1} << 38) | (uint64_t{1} << 40) |
                                      (uint64_t{1} << 41) | (uint64_t{1} << 45) | (uint64_t{1} << 46);

}  // namespace

bool IsCoarserThanDataLevel(uint64_t grid_key, uint32_t zoom) {
  const uint32_t type = qtk::GridKeyDataType(grid_key);
  // The range test comes first because shifting a 64-bit value by 64 or more is undefined.
  if (type > kLastCoarseDataType || ((kCoarseDataTypes >> type) & 1) == 0) return false;
  const uint32_t level = static_cast<uint32_t>(qtk::GridKeyLevel(grid_key));
  // Strictly lower: if GetDataLevel gives 12, level 11 is coarser and 12 is not. The comparison is
  // unsigned, so a kNoDataLevel result counts as 4294967295 and a lower level tests as coarser.
  return level < static_cast<uint32_t>(GetDataLevel(type, zoom));
}

}  // namespace maco
