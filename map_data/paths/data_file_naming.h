// Named numbers of the data file naming: file types, their names, the
// region layouts and the data types with a fixed file.
#pragma once

#include <stdint.h>

namespace veld {

constexpr int32_t kDataTypeTableEntries = 124;  // data types 1..123, entry 0 unused
constexpr int32_t kRegionStateCount = 512;      // regions 0..511 have a state byte
constexpr uint8_t kRegionUnresolved = 0;
constexpr uint8_t kRegionResolved = 1;
constexpr uint8_t kRegionMissing = 255;
constexpr int64_t kGroupedRegionLimit = 1000000000;
// Group sizes of the grouped offline layout, in the order they are tried.
constexpr int32_t kRegionGroupSizes[] = {10000, 100, 1000000};
constexpr size_t kTemplateNameBytes = 512;

// Offline file types.
constexpr uint8_t kOfflineFileMain = 1;
constexpr uint8_t kOfflineFileSecondRoot = 4;  // lives under the second offline root
constexpr uint8_t kOfflineFileUrTileIndex = 11;
constexpr uint8_t kOfflineFileTileIndex = 12;  // lives directly in the fourth offline root
constexpr uint8_t kOfflineFileShare = 13;
constexpr uint8_t kOfflineFileMainMt = 19;

struct FileTypeName {
  uint8_t fileType;
  const char* name;
};

constexpr FileTypeName kOfflineFileNames[] = {
    {1, "m1.kpz"},
    {2, "m3.kpz"},
    {3, "m2.kpz"},
    {4, "m4_pro.kpz"},
    {5, "m5a.kpz"},
    {6, "m5b.kpz"},
    {7, "m8a.kpz"},
    {8, "m2_lane.kpz"},
    {9, "m2_adas.kpz"},
    {10, "m10.kpz"},
    {11, "ur_tile_index.kpz"},
    {12, "data_tile_index_v4.kpz"},
    {13, "share.kpz"},
    {19, "m1_mt.kpz"},
};

// Online file types; "%s" in a name is filled in by the caller.
constexpr FileTypeName kOnlineFileNames[] = {
    {3, "blm1.kpz"},
    {4, "bcli%s_v2.kpz"},
    {5, "bclt%s_v2.kpz"},
    {6, "indoor_parking_v2.kpz"},
    {7, "indoor_routing_v2.kpz"},
    {8, "render%s_v2.kpz"},
    {9, "satellite_v3.kpz"},
    {10, "topography_v3.kpz"},
    {11, "hdmap_v3.kpz"},
    {12, "renderex%s_v1.kpz"},
};
// Online file types 1 and 2 depend on the international-map switch.
constexpr uint8_t kOnlineFileBase = 1;
constexpr uint8_t kOnlineFileBaseV5 = 2;
constexpr const char* kOnlineBaseName = "b_v6.kpz";
constexpr const char* kOnlineBaseNameInternational = "gb_v6.kpz";
constexpr const char* kOnlineBaseV5Name = "bv5.kpz";
constexpr const char* kOnlineBaseV5NameInternational = "gbv5.kpz";
// Online file type 13 has no name: the file path is its directory.
constexpr uint8_t kOnlineFileSourceDir = 13;
constexpr uint8_t kOnlineTemplateTypes[] = {4, 5, 8, 12};

// Data type -> {offline file type, online file type}.
struct DataTypeFiles {
  int32_t dataType;
  uint8_t offline;
  uint8_t online;
};
constexpr DataTypeFiles kDataTypeFiles[] = {
    {1, 1, 1},   {2, 1, 1},   {4, 1, 1},   {54, 1, 1},  {62, 1, 1},  {63, 1, 1},  {64, 1, 1},   {65, 1, 1},
    {66, 1, 1},  {8, 3, 2},   {9, 3, 2},   {10, 3, 2},  {53, 3, 2},  {11, 6, 0},  {12, 6, 0},   {13, 5, 0},
    {14, 3, 0},  {15, 3, 0},  {16, 3, 0},  {17, 3, 0},  {18, 3, 0},  {19, 3, 0},  {33, 3, 0},   {21, 2, 0},
    {22, 4, 0},  {23, 4, 0},  {24, 4, 0},  {25, 4, 0},  {26, 4, 0},  {27, 4, 0},  {28, 4, 0},   {29, 4, 0},
    {30, 4, 0},  {36, 10, 0}, {57, 0, 4},  {58, 0, 8},  {59, 0, 6},  {60, 0, 7},  {68, 0, 1},   {69, 0, 1},
    {70, 0, 1},  {71, 0, 1},  {110, 0, 1}, {111, 0, 1}, {112, 0, 1}, {113, 0, 1}, {115, 0, 1},  {116, 0, 1},
    {117, 0, 1}, {118, 0, 1}, {72, 0, 9},  {73, 0, 10}, {74, 0, 10}, {76, 0, 11}, {108, 0, 12}, {120, 0, 13},
};
// Data types that come as a pair in cache files of one directory.
constexpr int32_t kPairedDataTypeA = 73;
constexpr int32_t kPairedDataTypeB = 74;
// The data type whose directory the lane-level provider clears.
constexpr int32_t kLaneDataType = 36;
constexpr const char* kLaneDirMarker = "_sql_lnds";
constexpr int32_t kFileLayoutPerType = 3;
constexpr int32_t kStoreModePerFile = 0;
constexpr int32_t kStoreModeSourceFile = 1;
constexpr int32_t kUpdateKindNewRoot = 4;

}  // namespace veld
