// The JSON animation creators attached to a map view, under a lock of their
// own: creators attach and detach from any thread, and the view's destroy
// task detaches every one that is left.
#pragma once

#include <stddef.h>

#include <vector>

#include "qtk/lock.h"

namespace veld {

class IMapView;

// A listed creator, as the list sees it: the view's destroy task tells it
// that its view is going away.
class MapViewJsonAnimationCreator {
 public:
  virtual void detachView(IMapView* view) = 0;

 protected:
  ~MapViewJsonAnimationCreator() = default;
};

class MapViewJsonAnimations {
 public:
  MapViewJsonAnimations() = default;
  MapViewJsonAnimations(const MapViewJsonAnimations&) = delete;
  MapViewJsonAnimations& operator=(const MapViewJsonAnimations&) = delete;

  // Lists `creator` once (null is ignored).
  void attach(MapViewJsonAnimationCreator* creator);
  void detach(MapViewJsonAnimationCreator* creator);
  // Detaches every listed creator from `view` and empties the list.
  void detachAll(IMapView* view);
  size_t count();

 private:
  qtk::Mutex m_mutex;  // guards m_creators
  std::vector<MapViewJsonAnimationCreator*> m_creators;
};

// The creator list of `view`; null when `view` is not a map view. Defined
// with the map view, which owns the list.
MapViewJsonAnimations* JsonAnimationsOfView(IMapView* view);

}  // namespace veld
