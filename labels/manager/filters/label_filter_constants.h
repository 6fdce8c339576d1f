// The numbers of the label filters: filter types and priorities, the style
// query of the type-2 filter, the occlusion query and the frame counter.
#pragma once

#include <stdint.h>

namespace veld {

// Filter types.
inline constexpr int32_t kLabelFilterTypeStyle = 2;
inline constexpr int32_t kLabelFilterTypeRefresh = 16;
inline constexpr int32_t kLabelFilterTypePoiSet = 64;
inline constexpr int32_t kLabelFilterTypeOcclusion = 256;

// Priorities of the built-in filters (ascending priority runs first).
inline constexpr int32_t kViewStatusFilterPriority = 40;
inline constexpr int32_t kType2FilterPriority = 50;
inline constexpr int32_t kPoiFilterSetPriority = 80;
inline constexpr int32_t kOcclusionFilterPriority = 100;

// Boolean engine parameter that turns occlusion tests off for filtering
// (the occlusion filter counts as enabled then, but hides nothing).
inline constexpr int32_t kBoolOcclusionBypass = 222;

// The type-2 filter hides labels of these two types by the style of the
// feature at the current data level.
inline constexpr uint32_t kType2FilteredTypeA = 0x20002;
inline constexpr uint32_t kType2FilteredTypeB = 0x40002;
// Data type whose data level the style entry is tested at, and the style
// key of the entry.
inline constexpr int32_t kType2FilterDataType = 38;
inline constexpr uint64_t kType2FilterStyleKey = 0x9c4300000001ULL;

// The occlusion filter: the query of the 3D occlusion component that tells
// whether occlusion is in use, the anchor query's mode and tolerance and its
// "occluded" answer.
inline constexpr int32_t kOcclusionActiveQuery = 74;
inline constexpr int32_t kOcclusionQueryMode = 1;
inline constexpr float kOcclusionQueryTolerance = 0.0005f;
inline constexpr int32_t kOcclusionAnswerOccluded = 2;
// Heights within this of 0 are not raised by the height offset.
inline constexpr float kOcclusionHeightEpsilon = 1e-8f;
// Height offset added to a non-zero anchor height: one metre in world
// units.
inline constexpr float kDefaultLabelHeightOffset = 6.698324f;

// Frame counter: the state code that restarts it, the frame that pokes the
// occlusion component, the frame that answers true and the value it stops
// at.
inline constexpr int32_t kOcclusionRestartState = 5;
inline constexpr int32_t kOcclusionPokeFrame = 1;
inline constexpr int32_t kOcclusionAnswerFrame = 3;
inline constexpr int32_t kOcclusionCounterStop = 3;

// View-status filter: status 0 removes it, statuses up to 2 keep it, status
// 1 hides point labels.
inline constexpr int32_t kViewStatusNone = 0;
inline constexpr int32_t kViewStatusHidePoints = 1;
inline constexpr int32_t kViewStatusMax = 2;

}  // namespace veld
