// Start values of tile sources and their attribute records.
#pragma once

#include <stdint.h>

#include "qtk/grid_key.h"

namespace maco {

// Attribute record (request parameters of the configuration document).
inline constexpr int32_t kSourceAttrRequestMode = 1;
inline constexpr int32_t kSourceAttrBatch = 9999;
inline constexpr int16_t kSourceAttrLowestLevel = 3;
inline constexpr int16_t kSourceAttrHighestLevel = 20;
inline constexpr int32_t kSourceAttrRequestValue = 21600;
inline constexpr int32_t kSourceAttrGroupId = 0;
inline constexpr int32_t kSourceAttrBusinessId = 0;
// Version of a data type for which none was stored.
inline constexpr uint32_t kNoDataVersion = 0;

// Tile source.
inline constexpr int32_t kSourceNoDataType = -1;
// The source has no render-system trace id yet.
inline constexpr uint32_t kSourceNoTraceId = 2147483647u;

// World tile tree: the root covers the whole world at level 1.
inline constexpr uint64_t kWorldRootKey = qtk::MakeGridKey(1, 0, 0);
inline constexpr double kWorldExtent = 268435456.0;  // 2^28 world units
// World units per metre at start-up; the root box is this times 1,000 high.
inline constexpr double kWorldHeightScale = 6.698324;
inline constexpr double kWorldRootHeightFactor = 1000.0;
// A world node is ready once its resource is past state 6 (expanded or on).
inline constexpr int32_t kWorldNodeReadyAbove = 6;

}  // namespace maco
