// The per-view engine states that grids read, and the limits they compare
// them with. The ids index the framework's state tables
// (render/base/state_machine.h); some entries carry other names there.
#pragma once

#include <stdint.h>

namespace maco {

// Boolean table.
// Grids may refresh data that has expired (set once the view has started).
inline constexpr int32_t kBoolStateRefreshExpiredData = 41;
// First argument of the layout tasks' per-frame update.
inline constexpr int32_t kBoolStateLayoutTaskFlag = 43;

// Integer table.
// The camera's current integer zoom.
inline constexpr int32_t kIntStateCurrentZoom = 39;

// Float table.
// Zoom handed to the layout tasks.
inline constexpr int32_t kFloatStateLayoutTaskZoom = 0;
// The high-flight value, 0 (camera at rest) to 1 (flying fast and high).
inline constexpr int32_t kFloatStateHighFlight = 53;
// The zoom at which styles are applied.
inline constexpr int32_t kFloatStateStyleZoom = 57;

// Above this high-flight value a resource in the consumed state (2) waits
// instead of starting over.
inline constexpr float kHighFlightHoldConsumed = 0.199f;
// Above this high-flight value grids at the current data level are not
// updated at all.
inline constexpr float kHighFlightSkipUpdate = 0.999f;

}  // namespace maco
