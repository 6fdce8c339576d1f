// Named values of cutting a route into line and arrow items: the look keys
// with a fixed role, the status bits the scenes filter, the item registry
// keys, the point flag bits, and the highlight scene's extra looks.
#pragma once

#include <stdint.h>

namespace veld {
namespace route_cut {

// Look keys filed in the palette: 0 to 39; 40 and above mean no look.
inline constexpr int32_t kLookKeys = 40;
inline constexpr int32_t kNoLookKey = 40;
// The highlight scene's table adds the keys 40, 41 and 42.
inline constexpr int32_t kHighlightLookKeys = 43;
inline constexpr int32_t kHighlightInsideKey = 40;
inline constexpr int32_t kHighlightOutsideKey = 41;
inline constexpr int32_t kHighlightOutsideArrowKey = 42;

// Keys with a fixed role.
inline constexpr int32_t kFallbackKey = 1;
inline constexpr int32_t kJoinKey = 4;
inline constexpr int32_t kArrowKey = 7;
inline constexpr int32_t kSceneOneSelectedKey = 32;
inline constexpr int32_t kSceneOneOtherKey = 33;
inline constexpr int32_t kStatus64Key = 34;
inline constexpr int32_t kStatus128Key = 35;
inline constexpr int32_t kStatus256Key = 36;
inline constexpr int32_t kSceneFourKey = 37;
inline constexpr int32_t kStatus7Key = 38;

// Statuses of the join: one side 2 or 3, the other 5 or 6.
inline constexpr int32_t kJoinSlowA = 2;
inline constexpr int32_t kJoinSlowB = 3;
inline constexpr int32_t kJoinJamA = 5;
inline constexpr int32_t kJoinJamB = 6;

// Status bits of a traffic record and the scenes that read them.
inline constexpr int32_t kStatusLowMask = 0x1F;
inline constexpr int32_t kStatusSceneOneBit = 0x20;
inline constexpr int32_t kStatus64 = 0x40;
inline constexpr int32_t kStatus128 = 0x80;
inline constexpr int32_t kStatus256 = 0x100;
inline constexpr int32_t kStatus7 = 7;
inline constexpr int32_t kStatusPlainLast = 31;

// Route scenes.
inline constexpr int32_t kScenePlain = 0;
inline constexpr int32_t kSceneSelected = 1;
inline constexpr int32_t kSceneStatus64 = 2;
inline constexpr int32_t kSceneStatus128 = 3;
inline constexpr int32_t kSceneSingleLook = 4;
inline constexpr int32_t kSceneRaw = 5;
inline constexpr int32_t kScene3DColor = 6;

// Item registry keys.
inline constexpr int32_t kRegistryRouteLine = 0;
inline constexpr int32_t kRegistryArrow = 1;

// Point flag bits: key point (the highlight scene), car point.
inline constexpr uint8_t kPointFlagKeyPoint = 2;
inline constexpr uint8_t kPointFlagCarPoint = 4;

// Update type that appends the buffer to the route shown.
inline constexpr int32_t kUpdateAppend = 1;

// Join points added per joined status boundary.
inline constexpr int32_t kJoinPoints = 2;
// Room reserved in the info lists and the finished-arrow list.
inline constexpr int32_t kInfoReserve = 10;

// Status record widths (int32 values): narrow and with 3D index.
inline constexpr int32_t kRecordInts = 2;
inline constexpr int32_t kRecordInts3D = 4;

// Status of a colour route without status records.
inline constexpr int32_t kColorRouteDefaultStatus = 3;

// Passed colours: entries 0 and 1 to route line items, 2 and 0 to arrows.
inline constexpr int32_t kPassedColors = 3;

// Highlight colours (five ARGB values of the overlay) and key points.
inline constexpr int32_t kHighlightColors = 5;
inline constexpr int32_t kHighlightMinKeyPoints = 4;

}  // namespace route_cut
}  // namespace veld
