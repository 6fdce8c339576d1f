// Named values of the tile index: the index protocol's limits, the index
// nodes' defaults, the octree's depth, the index resources' states and log
// tags, and the indexed load task's words.
#pragma once

#include <stdint.h>

namespace maco {

// Index nodes.
inline constexpr int32_t kIndexNodeDefaultLevel = 15;
inline constexpr float kIndexNodeLevelMapLoadFactor = 1.0f;
// Heights of a tile index node's box, in metres.
inline constexpr double kIndexTileBottomMetres = 0.0;
inline constexpr double kIndexTileTopMetres = 5.0;
// World units per metre of the map-core framework at start.
inline constexpr double kIndexWorldUnitsPerMetre = 6.698324;

// Tile index blocks. A block whose rows x columns exceed this many bits per
// bitmap byte describes more tiles than its bitmap can mark and is refused.
inline constexpr int64_t kIndexBitsPerByte = 8;
// The highest tile level a key can hold (the level field has 5 bits, world
// units end at level 28).
inline constexpr int32_t kIndexMaxTileLevel = 28;
// Rows and columns of a block are at most the tiles of a level's column
// field (24 bits).
inline constexpr int64_t kIndexMaxBlockSide = int64_t{1} << 24;

// Box coordinates: the latitude integer is a 31-bit two's-complement value,
// read as negative between these two words.
inline constexpr uint32_t kIndexLatitudeNegativeLow = 0x40000002u;
inline constexpr uint32_t kIndexLatitudeNegativeHigh = 0x7FFFFFFFu;
inline constexpr uint32_t kIndexLatitudeSignExtend = 0x80000000u;
inline constexpr double kIndexLongitudeDegrees = 180.0;
inline constexpr double kIndexLatitudeDegrees = 90.0;
inline constexpr double kIndexLongitudeNegativeScale = 1.0 / 2147483648.0;  // 2^-31
inline constexpr double kIndexLongitudePositiveScale = 1.0 / 2147483647.0;  // 1 / (2^31 - 1)
inline constexpr double kIndexLatitudeNegativeScale = 1.0 / 1073741824.0;   // 2^-30
inline constexpr double kIndexLatitudePositiveScale = 1.0 / 1073741823.0;   // 1 / (2^30 - 1)
inline constexpr double kIndexHalf = 0.5;
// World coordinates are level-20 pixels.
inline constexpr int32_t kIndexWorldLevel = 20;

// Index octree.
inline constexpr int32_t kIndexOctreeChildren = 8;
inline constexpr int32_t kIndexOctreeMaxDepth = 10;
inline constexpr int32_t kIndexOctreeBitX = 4;
inline constexpr int32_t kIndexOctreeBitY = 2;
inline constexpr int32_t kIndexOctreeBitZ = 1;

// Index resources.
inline constexpr int32_t kIndexStateParseFailed = 12;
inline constexpr int32_t kIndexMsPerSecond = 1000;
// Values of the request record.
inline constexpr int32_t kIndexRequestWords[8] = {14, 0, 0, -1, 3, 20, 0, 0};

// Indexed load task.
inline constexpr int32_t kIndexTaskNameSize = 49;
inline constexpr int32_t kIndexRedrawReason = 214;
inline constexpr float kIndexParserScale = 1.0f;

// Index data types and task types of the sources that load index tiles.
inline constexpr int32_t kIndexDataTypeSubway = 39;
inline constexpr uint32_t kIndexTaskTypeSubway = 0x200000;
inline constexpr int32_t kIndexDataTypeBuilding = 20;
inline constexpr uint32_t kIndexTaskTypeBuilding = 256;
inline constexpr int32_t kIndexDataTypeIndoorParking = 24;
inline constexpr int32_t kIndexDataTypeSeniorIndoor = 34;
inline constexpr uint32_t kIndexTaskTypeIndoor = 128;

// Log tags.
inline constexpr char kIndexLogModule[] = "mapcore";
inline constexpr char kIndexLogTagIndex[] = "index";
inline constexpr char kIndexLogTagLoadData[] = "load.data";
inline constexpr char kIndexLogTagCustom[] = "custom";
inline constexpr char kIndexLogTagBmd[] = "bmd";

}  // namespace maco
