// The JSON animation creators attached to a map view, under a lock of their
// own: creators attach and detach from any thread, and the view's destroy
// task detaches every one that is left.
#pragma once

#include <stddef.h>

#include <vector>

#include "qtk/lock.h"

namespace veld {

class CMapView;
class CMapJSONCreateAnimations;

class MapViewJsonAnimations {
 public:
  MapViewJsonAnimations() = default;
  MapViewJsonAnimations(const MapViewJsonAnimations&) = delete;
  MapViewJsonAnimations& operator=(const MapViewJsonAnimations&) = delete;

  // Lists `creator` once (null is ignored).
  void attach(CMapJSONCreateAnimations* creator);
  void detach(CMapJSONCreateAnimations* creator);
  // Detaches every listed creator from `view` and empties the list.
  void detachAll(CMapView* view);
  size_t count();

 private:
  qtk::Mutex m_mutex;  // guards m_creators
  std::vector<CMapJSONCreateAnimations*> m_creators;
};

}  // namespace veld
