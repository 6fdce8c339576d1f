// Map-core data types: the 6-bit data type of a grid key. The data service
// numbers its own types differently; only the data access manager converts
// between the two numberings.
//
// Types whose content has no name yet keep their number in the name.
#pragma once

#include <stdint.h>

namespace maco {

enum MapDataSourceType : uint32_t {
  kMapDataGeneric = 0,    // requested at the zoom itself, up to 18
  kMapDataStandard = 1,   // standard base map (standard scene)
  kMapDataRoad = 2,       // road network (road scene)
  kMapDataPoi = 3,        // points of interest (poi scene)
  kMapDataSatellite = 4,  // raster imagery (dom scene)
  kMapDataTraffic = 5,    // traffic (road scene)
  kMapDataType6 = 6,
  kMapDataType7 = 7,
  kMapDataType8 = 8,
  kMapDataType9 = 9,
  kMapDataType10 = 10,
  kMapDataSmartMap = 11,  // smart-map source
  kMapDataType12 = 12,
  kMapDataType13 = 13,
  kMapDataType14 = 14,
  kMapDataType15 = 15,
  kMapDataType17 = 17,
  kMapDataBuilding = 19,        // buildings (building scene)
  kMapDataBuilding2 = 20,       // second building type (building scene)
  kMapDataIndoorParking = 24,   // indoor_parking scene
  kMapDataIndoorParking2 = 25,  // indoor_parking scene
  kMapDataType27 = 27,
  kMapDataSmartMapRender = 28,  // smart-map render data
  kMapDataSeniorIndoor = 34,    // senior_indoor scene
  kMapDataSeniorIndoor2 = 35,   // senior_indoor scene
  kMapDataType36 = 36,
  kMapDataSubway = 38,           // subway scene
  kMapDataSubway2 = 39,          // subway scene
  kMapDataRoadTerrain = 40,      // road network, terrain variant
  kMapDataStandardTerrain = 41,  // standard base map, terrain variant
  kMapDataType45 = 45,
  kMapDataType46 = 46,
  kMapDataType56 = 56,
};

// Number of values the 6-bit field can hold.
constexpr uint32_t kMapDataTypeCount = 64;

// The data types whose tiles live in the longitude/latitude (plate-carree)
// grid instead of the world grid: one bit per type 0..56. Types above 56
// always use the world grid.
constexpr uint32_t kLastLonLatGridDataType = 56;
constexpr uint64_t kLonLatGridDataTypes =
    (uint64_t{1} << kMapDataStandard) | (uint64_t{1} << kMapDataRoad) | (uint64_t{1} << kMapDataPoi) |
    (uint64_t{1} << kMapDataTraffic) | (uint64_t{1} << kMapDataType10) | (uint64_t{1} << kMapDataType12) |
    (uint64_t{1} << kMapDataType13) | (uint64_t{1} << kMapDataType14) | (uint64_t{1} << kMapDataType15) |
    (uint64_t{1} << kMapDataType17) | (uint64_t{1} << kMapDataBuilding) | (uint64_t{1} << kMapDataType36) |
    (uint64_t{1} << kMapDataSubway) | (uint64_t{1} << kMapDataRoadTerrain) | (uint64_t{1} << kMapDataStandardTerrain) |
    (uint64_t{1} << kMapDataType56);
static_assert(kLonLatGridDataTypes == 0x01000350000AF42Eull, "longitude/latitude grid set");

// True when tiles of `dataType` use the longitude/latitude grid.
constexpr bool UsesLonLatGrid(uint32_t dataType) {
  return dataType <= kLastLonLatGridDataType && ((kLonLatGridDataTypes >> dataType) & 1u) != 0;
}

}  // namespace maco
