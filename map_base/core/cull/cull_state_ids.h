// The engine states the cull visitors read, and the limits they compare them
// with. The ids index the framework's state tables (render/base/state_ids.h
// names most of them).
#pragma once

#include <stdint.h>

#include "map_base/core/grid/grid_state_ids.h"
#include "render/base/state_ids.h"

namespace maco {

// Integer table: frames in which the map state (centre, zoom, pitch,
// heading) stayed the same, 1 in a frame in which it changed.
inline constexpr int32_t kIntStateMapStateFrames = vitrel::kIntStateFramesSinceChange;
// The view-driven culls rebuild their tile group while the value is at
// most this (the map changed in this frame).
inline constexpr int32_t kMapChangedFramesMax = 1;

// The quad cull runs while no map-mode transition runs, the view has
// started, the quad-tree option is on and the device grade is at most
// kQuadCullMaxPerfGrade.
inline constexpr int32_t kBoolStateModeTransition = vitrel::kBoolStateTransitionRuns;
inline constexpr int32_t kBoolStateViewStarted = kBoolStateRefreshExpiredData;
inline constexpr int32_t kBoolStateQuadTreeLoad = vitrel::kBoolStateQuadTree;
inline constexpr int32_t kIntStateDeviceGrade = vitrel::kIntStatePerfGrade;
inline constexpr int32_t kQuadCullMaxPerfGrade = 1;
// Set: the ancestors the quad cull draws keep their own lifetime.
inline constexpr int32_t kBoolStateKeepAncestorLifetime = 219;

}  // namespace maco
