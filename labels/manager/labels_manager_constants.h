// The numbers of the labels manager: engine parameters it reads, show
// groups, label types its operations single out, and the log and statistic
// ids.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {

// Boolean engine parameters: keep the previous and fade-out maps (253), the
// card offscreen refresh flag cleared by a merge (334).
inline constexpr int32_t kBoolKeepPreviousLabels = 253;
inline constexpr int32_t kBoolCardOffscreenRefresh = 334;
// Integer engine parameters: the screen margins taken back off the widened
// rectangle for line labels from zoom 18 on.
inline constexpr int32_t kIntLabelMarginX = 103;
inline constexpr int32_t kIntLabelMarginY = 104;
inline constexpr float kLineLabelInnerRectZoom = 18.0f;
// Other labels get the screen test only while the horizon cut-off is at
// least this.
inline constexpr float kLabelScreenTestMinCutoff = 0.5f;

// Frame statistic of the collected label count.
inline constexpr int32_t kFrameStatCollectedLabels = 505;

// Render events the manager listens to.
inline constexpr int32_t kRenderEventFrameStart = 0;
inline constexpr int32_t kRenderEventFrameEnd = 1;

// Zoom of a new manager, and the minimum display zoom that counts as 1.
inline constexpr float kInitialLabelZoom = 3.0f;
inline constexpr float kMinDisplayZoomAsOne = 3.0f;
inline constexpr float kMinDisplayZoomOne = 1.0f;
inline constexpr float kZoomEpsilon = 1e-8f;
// The first camera angle is this minus the tilt.
inline constexpr float kCameraFirstAngleBase = 90.0f;

// Show groups of point labels by style: type 5, and 3D (which wins).
inline constexpr int32_t kStyleTypeGroup400 = 5;
inline constexpr uint16_t kShowGroupStyleType5 = 400;
inline constexpr uint16_t kShowGroup3D = 900;

// Hit test: map states that skip road-name types while views are active,
// and the label types never hit.
inline constexpr int32_t kHitMapStateNone = 0;
inline constexpr int32_t kHitMapStateTen = 10;
inline constexpr int32_t kHitMapStateRangeFirst = 1001;
inline constexpr int32_t kHitMapStateRangeLast = 1998;
inline constexpr uint32_t kHitSkippedActiveTypeA = 0x20002;
inline constexpr uint32_t kHitSkippedActiveTypeB = 0x40002;
inline constexpr uint32_t kHitNeverTypes[] = {0x1000000, 0x1000001, 0x40001, 0x40004, 0x200004};
inline constexpr uint32_t kHitLineLabelType = 0x20010;
inline constexpr int32_t kTypeClassPoint = 1;

// Name of the label input/output task: "poi-io-<wall clock microseconds>",
// at most this many characters.
inline constexpr size_t kLabelIoTaskNameMax = 49;

}  // namespace veld
