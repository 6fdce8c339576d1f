// What the navigation overlays (polylines, arrows, routes, the junction
// view) share beyond the base overlay.
#pragma once

#include <stdint.h>

#include <atomic>

#include "overlay/core/map_base_overlay.h"

namespace veld {

// A second flag (set at creation; polyline and route overlays made for the
// host clear it). A polyline overlay applies its visibility to its items as
// well.
class MapNaviOverlay : public MapBaseOverlay {
 public:
  MapNaviOverlay(int32_t type, bool threadSafe) : MapBaseOverlay(type, threadSafe) {}
  void setSecondaryFlag(bool flag) { m_secondaryFlag.store(flag); }
  bool getSecondaryFlag() const { return m_secondaryFlag.load(); }
  void setVisible(bool visible) override;

 private:
  std::atomic<bool> m_secondaryFlag{true};
};

}  // namespace veld
