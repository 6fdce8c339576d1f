// Named values of the route overlay: look table size, look keys with a
// fixed role, update types, point flag bits, the colour transition at the
// joins of route parts and the zoom grades of status smoothing.
#pragma once

#include <stdint.h>

namespace veld {

// Log tag of every route overlay line.
inline constexpr char kRouteOverlayLogTag[] = "RouteLine";
// Duration monitor name of the route overlay's operations.
inline constexpr char kRouteOverlayMonitorName[] = "veld_map_route_overlay_impl";

// Looks: at most this many per addRouteItem; keys run 0 .. kRouteLookCount - 1.
inline constexpr int32_t kRouteMaxParamNum = 40;
inline constexpr int32_t kRouteLookCount = 40;
// The look key of the arrow items (their user tag).
inline constexpr int32_t kRouteArrowLookKey = 7;

// Item registry keys: the route line item and the arrow item that an
// appended piece continues.
inline constexpr int32_t kRouteRegistryLine = 0;
inline constexpr int32_t kRouteRegistryArrow = 1;

// Update types of a route buffer.
inline constexpr int32_t kRouteUpdateNew = 0;
inline constexpr int32_t kRouteUpdateAppend = 1;
inline constexpr int32_t kRouteUpdateReplace = 2;

// Buffer types of addRouteItem.
inline constexpr uint8_t kRouteBufferBinary = 0;
inline constexpr uint8_t kRouteBufferJson = 1;
inline constexpr uint8_t kRouteBufferRecord = 2;

// Route scene that allows the 3D colour route.
inline constexpr int32_t kRouteScene3DColor = 6;
// Highlight type of the highlight scene.
inline constexpr int32_t kRouteHighlightTypeOn = 1;
inline constexpr int32_t kRouteHighlightColorCount = 5;

// Point flag bits: a key point; a point the car position counts.
inline constexpr uint8_t kRoutePointFlagKey = 2;
inline constexpr uint8_t kRoutePointFlagCar = 4;

// Passed colours handed over with a route.
inline constexpr int32_t kRoutePassedColorCount = 3;

// Lists of route item infos start with room for this many.
inline constexpr int32_t kRouteItemInfoReserve = 10;

// ARGB byte to float channel (the engine's ARGB-to-four-floats factor).
inline constexpr float kRouteColorByteScale = 0.00392f;

// Car positions below this are logged as suspicious (and still applied).
inline constexpr float kRouteSmallCarPosition = 0.0001f;

// --- colour transition at the start of a route part
// The transition is as long as the line up to this length ...
inline constexpr double kGradientTransitionLimit = 400.0;
// ... and this long for longer (or zero-length) lines.
inline constexpr int32_t kGradientTransitionDefault = 300;
// A transition ending closer than this to a point ends on the point.
inline constexpr int32_t kGradientMinRemain = 20;
// Segments longer than this get a point at least kGradientMinRemain in.
inline constexpr float kGradientLongSegment = 40.0f;
// Packed transition value: fraction scale and the two status shifts.
inline constexpr float kGradientFractionScale = 255.0f;
inline constexpr int32_t kGradientEndShift = 8;
inline constexpr int32_t kGradientStartShift = 16;
// Output arrays of a part hold its points and this many inserted ones.
inline constexpr int32_t kGradientExtraPoints = 2;

// --- status smoothing by zoom grade
inline constexpr int32_t kSmoothGrade0MinZoom = 6;
inline constexpr int32_t kSmoothGrade0MaxZoom = 9;
inline constexpr double kSmoothGrade0Metres = 25000.0;
inline constexpr int32_t kSmoothGrade1MinZoom = 3;
inline constexpr int32_t kSmoothGrade1MaxZoom = 6;
inline constexpr double kSmoothGrade1Metres = 50000.0;
// The two statuses that smoothing judges: smooth ("green") and rapid.
inline constexpr int32_t kSmoothStatusGreen = 3;
inline constexpr int32_t kSmoothStatusRapid = 16;
// Merge length, rapid floor and green floor as factors of the threshold.
inline constexpr int32_t kSmoothMergeFactor = 2;
inline constexpr double kSmoothRapidFloorFactor = 0.2;
inline constexpr double kSmoothGreenFloorFactor = 0.25;
// One length dominates when it exceeds this many times the other.
inline constexpr double kSmoothDominance = 2.0;
// Box kinds (bit set).
inline constexpr int32_t kSmoothBoxEmpty = 0;
inline constexpr int32_t kSmoothBoxGreen = 1;
inline constexpr int32_t kSmoothBoxRapid = 2;
inline constexpr int32_t kSmoothBoxMixed = 3;
// Status logged for a mixed box that no length dominates.
inline constexpr int32_t kSmoothUndecided = -1;

}  // namespace veld
