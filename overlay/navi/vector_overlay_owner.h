// What the junction-view overlay's companion object calls on the overlay
// that owns it: the base overlay's view, attributes and lock, and the
// overlay's event listener. The junction-view overlay (map_vector_overlay.h)
// derives from it; the companion holds its owner through it.
#pragma once

#include <stdint.h>

#include <mutex>

#include "overlay/core/map_base_overlay.h"

namespace veld {

// Told about events of a junction-view overlay (kind 1: the junction view
// was drawn in a frame).
class IMapOverlayListener {
 public:
  virtual ~IMapOverlayListener() {}
  virtual void onOverlayEvent(MapBaseOverlay* overlay, int32_t kind) = 0;
};

// Listener kind of a frame in which the junction view was drawn.
inline constexpr int32_t kVectorOverlayEventDrawn = 1;

class VectorOverlayOwner : public MapBaseOverlay {
 public:
  VectorOverlayOwner(int32_t type, bool lockFlag) : MapBaseOverlay(type, lockFlag) {}

  // The listener (not owned; null removes it). Its owner removes it before
  // it goes away.
  void setListener(IMapOverlayListener* listener);
  IMapOverlayListener* getListener() const;
  // Tells the listener about an event (the layout calls it).
  void notifyListener(int32_t kind);

  // Holds the overlay's lock (when made with locking) for a scope, timed.
  class Lock {
   public:
    Lock(const VectorOverlayOwner* overlay, const char* file, int32_t line) : m_guard(overlay, file, line, "vector") {}

   private:
    Guard m_guard;
  };

 private:
  mutable std::mutex m_listenerMutex;
  IMapOverlayListener* m_listener = nullptr;
};

}  // namespace veld
