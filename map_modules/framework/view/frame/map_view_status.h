// The map view's status board: its status record (map_view_diagnostics.h:
// what a status report tells of a view, its camera, shown layers, mode state
// and the figures of its last logic and render frames), published once per
// frame by the view's threads and read as one consistent copy on any thread.
#pragma once

#include <stdint.h>

#include <mutex>

#include "map_modules/framework/view/frame/map_view_diagnostics.h"

namespace veld {

class IMapViewOwner;

// State ids the record reads: float 11 (the resolution), ints 25 (the
// effect level) and 26 (the device grade).
inline constexpr int32_t kStatusFloatResolution = 11;
inline constexpr int32_t kStatusIntEffect = 25;
inline constexpr int32_t kStatusIntGrade = 26;

// The published record of one view. The logic thread publishes its part at
// the end of each logic step, the GL thread its part after each render;
// readers on any thread copy the whole record under the same lock, so a
// copy never mixes two publications of one part.
class MapViewStatusBoard {
 public:
  // Logic thread: camera, mode state, shown layers, cull figures,
  // viewport and parameters.
  void publishLogic(IMapViewOwner& view);
  // GL thread: render system and frame figures; `enteredFbo` when the
  // render drew into the view's own frame buffer.
  void publishRender(IMapViewOwner& view, bool enteredFbo);
  // A copy of the record; false (out untouched) before the first logic
  // step published one.
  bool read(MapViewStatusRecord* out) const;

 private:
  mutable std::mutex m_mutex;
  MapViewStatusRecord m_record;  // guarded by m_mutex
  bool m_published = false;      // guarded by m_mutex
};

}  // namespace veld
