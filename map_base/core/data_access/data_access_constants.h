// Named numbers of the data access manager: the table between the map-core
// data types and the data service's types, the request pacing it asks for,
// the state codes of stored blobs, and the glyph databases it opens.
#pragma once

#include <stdint.h>

namespace maco {

// ---------------------------------------------------------------------------
// Data types: map-core type (the 6-bit type of a grid key) -> data-service
// type (veld::sd::SDDataType), and which data-service component serves it.

// The data-service type of a map-core type that has none (the byte -1).
inline constexpr uint8_t kNoSDDataType = 255;
// The map-core type of a data-service type that has none.
inline constexpr int32_t kNoMapDataType = -1;

struct SDDataTypeEntry {
  uint32_t mapType;
  uint8_t sdType;
  // True: the map data manager serves it; false: the SD data manager.
  bool servedByMapData;
};

inline constexpr SDDataTypeEntry kSDDataTypeTable[] = {
    {1, 1, true},    {2, 0, true},    {3, 2, true},    {4, 7, true},    {5, 3, true},    {7, 11, true},  {11, 29, true},
    {19, 13, true},  {20, 18, true},  {22, 25, true},  {24, 41, true},  {25, 42, true},  {26, 42, true}, {27, 42, true},
    {28, 30, false}, {47, 30, false}, {53, 30, false}, {55, 30, false}, {57, 30, false}, {34, 39, true}, {35, 40, true},
    {36, 14, true},  {38, 12, true},  {39, 17, true},  {40, 16, true},  {41, 15, true},  {42, 20, true}, {43, 19, true},
    {45, 9, true},   {46, 10, true},  {48, 34, true},  {49, 33, true},  {50, 38, true},  {51, 37, true},
};

// Data-service type (the index, 0..42) -> map-core type. Where several
// map-core types share a data-service type, the first of them.
inline constexpr int8_t kMapDataTypeOfSD[] = {
    2,  1,  3,  5,  -1, -1, -1, 4,  -1, 45, 46, 7,  38, 19, 36, 41, 40, 39, 20, 43, 42, -1,
    -1, -1, -1, 22, -1, -1, -1, 11, 28, -1, -1, 49, 48, -1, -1, 51, 50, 34, 35, 24, 25,
};
inline constexpr int32_t kSDDataTypeCount = static_cast<int32_t>(sizeof(kMapDataTypeOfSD));
static_assert(kSDDataTypeCount == 43, "data-service types 0..42");

// The map-core type of a data-service type; kNoMapDataType for types without
// one and for any type outside 0..42.
inline constexpr int32_t MapDataTypeOfSD(int32_t sdType) {
  return sdType < 0 || sdType >= kSDDataTypeCount ? kNoMapDataType : kMapDataTypeOfSD[sdType];
}

// ---------------------------------------------------------------------------
// Request pacing that the access manager asks the data service for (the
// service holds each value to its own bounds).

inline constexpr uint8_t kPacingEnableInterval = 1;
inline constexpr uint16_t kPacingBaseIntervalMs = 200;
inline constexpr uint16_t kPacingRequestsPerStep = 3;
inline constexpr uint32_t kPacingMaxCumulatedIntervalMs = 5000;
inline constexpr uint8_t kPacingEnableRestrain = 0;
inline constexpr uint16_t kPacingFailuresBeforeRestraint = 15;
inline constexpr uint16_t kPacingRestraintSeconds = 300;

// ---------------------------------------------------------------------------
// Stored blobs.

// Blob status (veld::mapdata::kBlobStatus*) -> state code of a tile data
// record.
inline constexpr uint16_t kRecordCodeCurrent = 4;
inline constexpr uint16_t kRecordCodeRefreshing = 6;
inline constexpr uint16_t kRecordCodeOther = 5;

// Request kind of the access manager's own blob reads.
inline constexpr int32_t kAvailabilityReadKind = 1;
// Request module of the global batch version request.
inline constexpr int32_t kBatchVersionRequestModule = 0;
// The map-core type whose tile format version the access manager records.
inline constexpr int32_t kBaseMapVersionDataType = 1;

// ---------------------------------------------------------------------------
// Glyph databases.

inline constexpr int32_t kNormalGlyphEngineId = 1;
inline constexpr int32_t kCustomGlyphEngineId = 3;
inline constexpr char kNormalGlyphStorePrefix[] = "normal_";
inline constexpr char kCustomGlyphStorePrefix[] = "custom_";
// The label glyph size the access manager sets for the process.
inline constexpr int32_t kMapCoreLabelGlyphSize = 48;

}  // namespace maco
