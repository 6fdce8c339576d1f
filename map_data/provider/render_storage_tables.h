// The fixed tables of the render storage configuration: the render folder
// kind of every data type and the configuration record of every folder kind
// that has a store directory of its own.
#pragma once

#include <stdint.h>

namespace data_engine {

// Data types of the data layer run from 1 to 123.
constexpr int32_t kFirstDataType = 1;
constexpr int32_t kLastDataType = 123;

// Render folder kinds without a record of their own share the default one.
constexpr int32_t kFolderKindNone = 0;
constexpr int32_t kFolderKindSource = 1;
constexpr int32_t kFolderKindShared = 33;

// Sizes and times.
constexpr int64_t kBytesPerMiB = 1048576;
constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerMinute = 60000;
constexpr int64_t kDefaultRenderCacheMaxSize = 419430400;  // 400 MiB

// Store modes of a configuration record (the loader storage kind).
constexpr int32_t kStoreModeSource = 1;
constexpr int32_t kStoreModeTemporary = 2;
constexpr int32_t kStoreModeThree = 3;
constexpr int32_t kStoreModeNoFrequency = 6;

// A value per data type (a folder kind, an owner data type, a capacity).
struct DataTypeValue {
  int32_t dataType;
  int32_t value;
};

// Every data type not listed has folder kind 0.
constexpr DataTypeValue kDataTypeFolderKinds[] = {
    {8, 1},    {9, 1},    {10, 1},   {53, 1},   {120, 1},                                    //
    {36, 2},   {37, 2},   {39, 2},                                                           //
    {91, 3},                                                                                 //
    {1, 4},    {2, 4},    {4, 4},    {54, 4},   {62, 4},   {63, 4},   {64, 4},   {65, 4},    //
    {66, 4},   {68, 4},   {69, 4},   {70, 4},   {71, 4},   {110, 4},  {111, 4},  {112, 4},   //
    {113, 4},  {115, 4},  {116, 4},  {117, 4},  {118, 4},                                    //
    {57, 5},   {58, 6},   {73, 8},   {74, 8},   {76, 8},   {82, 9},   {83, 10},  {77, 13},   //
    {78, 14},  {81, 16},  {96, 17},  {97, 18},  {98, 19},  {92, 20},  {93, 21},  {94, 22},   //
    {95, 23},                                                                                //
    {67, 24},  {79, 24},  {99, 24},  {100, 24}, {101, 24}, {103, 24}, {106, 24}, {109, 24},  //
    {121, 24},                                                                               //
    {102, 25}, {104, 26}, {105, 26}, {72, 27},  {108, 28}, {114, 29}, {119, 30}, {122, 31},  //
    {123, 32},
};

// One configuration record as it is built in.
struct FolderKindRecordRow {
  int32_t kind;
  const char* name;
  int32_t cacheClass;
  bool gcEnabled;
  bool cleanEnabled;
  int32_t ratioSizeGC;
  int32_t maxFileSizeMB;
  int32_t expireHours;
  int32_t extraValue1;
  int32_t fileVersion;
  int32_t extraValue2;
  int32_t fileLayout;
  int32_t storeMode;
  int64_t keepTimeMs;
  int32_t reserveMinutes;
};

constexpr int64_t kKeepDay = 86400000;
constexpr int64_t kKeepWeek = 604800000;
constexpr int64_t kKeepMonth = 2592000000;

// In the order in which the table is built.
constexpr FolderKindRecordRow kFolderKindRecords[] = {
    {2, "dl_sql_lnds_v1", 0, true, true, 25, 640, 144, 1, 6, 100, 3, 1, kKeepDay, 30},
    {3, "cache_sql_lnds_v1", 2, false, true, -1, -1, -1, 1, -1, 50, 0, 2, kKeepDay, 30},
    {4, "dl_sql_sdmap_v1", 0, true, true, 25, 640, 144, 2, 6, 200, 1, 0, kKeepDay, 30},
    {5, "dl_sql_custom_v1", 0, true, true, 25, 600, 144, 2, 2, 100, 3, 0, kKeepDay, 30},
    {6, "dl_sql_render_v1", 0, true, true, 25, 240, 144, 10, 2, 200, 2, 0, kKeepDay, 30},
    {8, "dl_sql_raster_v1", 0, true, true, 25, 200, 144, 8, 3, 50, 3, 0, kKeepWeek, 30},
    {9, "dl_sql_cloudres_v1", 1, false, false, -1, 40, -1, 100, -1, 200, 2, 1, kKeepDay, 30},
    {10, "dl_sql_model_v1", 0, true, true, 25, 640, 144, 2, -1, 100, 2, 1, kKeepWeek, 30},
    {32, "dl_sql_panopicture_v1", 0, true, true, 25, 200, 144, 2, -1, 100, 2, 1, kKeepWeek, 30},
    {30, "dl_bin_lndsmodel_v1", 0, false, true, 25, 320, 144, 4, -1, 100, 2, 5, kKeepWeek, 30},
    {31, "dl_bin_panovideo_v1", 0, false, true, 25, 100, 144, 4, -1, 100, 2, 5, kKeepMonth, 30},
    {13, "dl_bin_smartconfig", 2, false, true, -1, 2, -1, 10, -1, 50, 2, 5, kKeepDay, 30},
    {14, "dl_sql_smart", 2, false, true, -1, -1, -1, 1, -1, 50, 2, 2, kKeepDay, 30},
    {16, "cache_sql_smart", 2, false, true, -1, -1, 144, 1, -1, 50, 0, 4, kKeepDay, 30},
    {17, "cache_sql_font", 2, false, true, -1, 20, 144, 10, -1, 50, 2, 3, kKeepDay, 30},
    {18, "cache_sql_wia", 2, false, false, -1, 120, -1, 2, -1, 50, 2, 2, kKeepDay, 30},
    {19, "cache_sql_poi", 2, false, true, -1, 100, 144, 8, -1, 50, 2, 3, kKeepDay, 30},
    {20, "dl_sql_immersive_v1", 2, false, true, -1, 26, -1, 11, -1, 50, 2, 1, kKeepDay, 30},
    {21, "dl_sql_immersiveL1_v1", 0, true, true, 25, 300, 144, 30, -1, 50, 2, 1, kKeepWeek, 30},
    {22, "dl_sql_immersiveL2_v1", 0, true, true, 25, 600, 144, 1, -1, 50, 0, 1, kKeepWeek, 30},
    {23, "cache_bin_immersivevideo", 2, false, true, -1, 20, 144, 10, -1, 50, 2, 5, kKeepDay, 30},
    {24, "cache_sql_config", 1, false, false, -1, 12, -1, 10, -1, 50, 3, 4, kKeepDay, 30},
    {25, "cache_sql_vulkan", 2, false, true, -1, 3, -1, 10, -1, 50, 0, 5, kKeepDay, 30},
    {26, "dl_sql_rescuearea_v1", 2, false, true, -1, 30, 144, 1, 2, 50, 2, 1, kKeepWeek, 30},
    {27, "dl_sql_satellite", 0, true, true, 25, 200, 144, 1, 3, 50, 2, 0, kKeepWeek, 30},
    {28, "dl_sql_render_ex", 0, true, true, 25, 10, 12, 2, 1, 200, 2, 0, kKeepDay, 30},
    {29, "dl_sql_ondemand_cloudres", 2, true, true, 25, 20, 720, 1, -1, 50, 0, 1, kKeepMonth, 30},
};

// The record shared by folder kinds 0, 1 and 33.
constexpr FolderKindRecordRow kDefaultFolderKindRecord = {
    0, "", 3, false, false, -1, -1, -1, -1, -1, 50, 4, kStoreModeNoFrequency, -1, -1};

// Data types whose loader storage kind is not their record's store mode.
constexpr int32_t kLoaderKindSourceDataTypes[] = {101, 106, 109};
constexpr int32_t kLoaderKindKeyValueDataType = 105;
constexpr int32_t kLoaderKindSource = 1;
constexpr int32_t kLoaderKindKeyValue = 4;

// Data types that share the store of another (owner) data type.
constexpr DataTypeValue kOwnerDataTypes[] = {
    {1, 1},   {2, 1},   {4, 1},   {54, 1}, {62, 1},  {63, 1},  {64, 1},  {65, 1},  {66, 1},
    {68, 1},  {69, 1},  {70, 1},  {71, 1}, {110, 1}, {111, 1}, {112, 1}, {113, 1}, {115, 1},
    {116, 1}, {117, 1}, {118, 1}, {8, 8},  {9, 8},   {10, 8},  {53, 8},  {73, 73}, {74, 73},
};

constexpr int32_t kTextKeyDataType = 108;

// Binary source data types and their capacities; others have the default.
constexpr DataTypeValue kBinSourceCapacities[] = {{93, 30}, {94, 1}, {119, 80}, {122, 30}};
constexpr int32_t kDefaultBinSourceCapacity = 6;

// Data types cleared together; the last one only when asked.
constexpr int32_t kClearDataTypes[] = {1, 72, 76, 73, 8};
constexpr int32_t kClearDataTypeCountWithout8 = 4;

// Data types stored in layers, with the names of their layers.
constexpr int32_t kLayeredDataTypes[] = {57, 58, 108};
constexpr const char* kLayeredDataTypeNames[] = {"bcli", "render", "renderex"};

// Suffix of a store directory that is being deleted.
constexpr const char* kTempFolderSuffix = "_temp";

}  // namespace data_engine
