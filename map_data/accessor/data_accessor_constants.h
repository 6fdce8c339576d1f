// Named numbers of the data accessor: the offline-file numbers of the data
// types, the fixed store names it addresses, report codes and limits.
#pragma once

#include <stdint.h>

namespace veld {

// A run of data types first..last that share one number.
struct DataTypeRange {
  int32_t first;
  int32_t last;
  int32_t value;
};

// Version kind of a data type: the key of its expected version in the
// data-version manager; 0 = no version check.
constexpr int32_t kVersionKindNone = 0;
constexpr DataTypeRange kVersionKinds[] = {
    {1, 2, 1},   {4, 4, 1},   {62, 63, 1}, {8, 10, 2},  {14, 19, 2},
    {33, 33, 2}, {22, 30, 4}, {13, 13, 5}, {11, 12, 6}, {34, 34, 10},
};

// File type that an offline error report names for a data type.
constexpr int32_t kErrorFileTypeDefault = 1;
constexpr DataTypeRange kErrorFileTypes[] = {
    {8, 10, 2}, {14, 19, 2}, {33, 33, 2}, {22, 30, 4}, {11, 12, 5}, {13, 13, 6}, {34, 34, 10},
};

// Combined data types 1..4: one part per bit, read as data types 1, 2, 4.
constexpr int32_t kCombinedDataTypeMax = 4;
constexpr int32_t kCombinedPartTypes[] = {1, 2, 4};
// Data types whose level-15 tiles live as parts of a level-14 four-part
// blob.
constexpr int32_t kFourPartDataType = 4;
constexpr int32_t kFourPartDataTypeB = 63;
constexpr int32_t kFourPartChildLevel = 15;
// Data type 2 read for region 0 is not kept in the memory cache.
constexpr int32_t kUncachedRegionZeroType = 2;

// Store names the accessor uses besides the per-type names.
constexpr const char* kSortColumn = "st";
constexpr const char* kSharedFileTable = "sfcTable";
constexpr const char* kSharedFileKeyColumn = "key";
constexpr const char* kSharedFileValueColumn = "blob";
// The data-version table of offline files.
constexpr const char* kVersionTable = "ac";
constexpr const char* kVersionNameColumn = "ait";
constexpr const char* kVersionValueColumn = "bva";
constexpr const char* kModuleVersionName = "Module_Version";
constexpr const char* kModelVersionName = "Model_Version";
// A stored model version is compared in thousands.
constexpr uint32_t kModelVersionScale = 1000;
// Version cache key: region << 16 | offline file type.
constexpr uint32_t kVersionCacheRegionShift = 16;

// First argument of an offline error report.
constexpr int32_t kReportDamagedTile = -1;
constexpr int32_t kReportVersionMismatch = -2;

// Flag of createStoreTable: the key column is text.
constexpr uint32_t kStoreTableTextKey = 1;

// Update regions of a tile.
constexpr int32_t kRegionLevelWhole = 8;     // tiles at this level or lower: region 0
constexpr int32_t kRegionNoneFound = 372;    // the region of a tile that no region claims
constexpr int32_t kRegionTileMaxLevel = 14;  // level-15 tiles count as their parent

// Online file of data type 1 larger than this is removed when paths are
// checked (600 MiB).
constexpr uint64_t kLargeOnlineDataBytes = 629145600;

// Data types of storage kind 1 are the online position stores.
constexpr int32_t kPositionStorageKind = 1;

constexpr double kMicrosPerMilli = 1000.0;
constexpr float kPercentScale = 100.0f;
// The clean share a data profiler leaves alone when it has none of its own.
constexpr int32_t kNoProfilerRatio = -1;

}  // namespace veld
