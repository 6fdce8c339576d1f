// The lock of one operation of the navigation overlay set: it times the
// operation and, when the set was made with its lock flag, holds the
// car-layer overlay's (re-entrant) mutex for the whole body, so one fix
// reaches all items at once.
#pragma once

#include <stdint.h>

#include <optional>

#include "map_base/core/util/duration_monitor.h"
#include "overlay/core/map_base_overlay_item.h"

namespace veld {

class NaviSetLock {
 public:
  NaviSetLock(const MapBaseOverlay* carLayer, bool lock, const char* file, int32_t line)
      : m_monitor(file, line, nullptr) {
    if (lock && carLayer != nullptr) m_scope.emplace(carLayer);
  }
  NaviSetLock(const NaviSetLock&) = delete;
  NaviSetLock& operator=(const NaviSetLock&) = delete;

 private:
  DurationMonitor m_monitor;
  std::optional<MapBaseOverlayItem::OwnerLockScope> m_scope;
};

// Locks `set` (the inner controller, seen from itself or one of its parts)
// for the rest of the scope.
#define NAVI_SET_LOCKED(set) ::veld::NaviSetLock naviGuard_((set).mainOverlay(), (set).m_lock, __FILE__, __LINE__)

}  // namespace veld
