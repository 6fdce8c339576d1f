// Named values of the route overlay: the look count it takes, update and
// buffer types, the car position check, the colour transition at the joins
// of route parts and the zoom grades of status smoothing. The look keys,
// point flags and registry keys are the route cutting's
// (route/cut/route_cut_constants.h).
#pragma once

#include <stdint.h>

namespace veld {

// Log tag of every route overlay line.
inline constexpr char kRouteOverlayLogTag[] = "RouteLine";
// Duration monitor name of the route overlay's operations.
inline constexpr char kRouteOverlayMonitorName[] = "veld_map_route_overlay_impl";

// Looks: at most this many per addRouteItem (keys and their roles:
// route_cut_constants.h).
inline constexpr int32_t kRouteMaxParamNum = 40;

// Update type of a route buffer that replaces the route shown (1 appends,
// others build beside it).
inline constexpr int32_t kRouteUpdateReplace = 2;

// Buffer types of addRouteItem.
inline constexpr uint8_t kRouteBufferBinary = 0;
inline constexpr uint8_t kRouteBufferJson = 1;
inline constexpr uint8_t kRouteBufferRecord = 2;

// Highlight type of the highlight scene.
inline constexpr int32_t kRouteHighlightTypeOn = 1;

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
