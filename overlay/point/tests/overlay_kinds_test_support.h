// Fixtures of the overlay kind tests: a view whose posture answers a fixed
// zoom and a 512 x 512 viewport, and item kinds that log the order in which
// they are laid out.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace kinds_test {

class ZoomPosture : public point_test::FlatPosture {
 public:
  float getZoomLevel() const override { return zoom; }
  void getViewport(int32_t& left, int32_t& top, int32_t& w, int32_t& h) const override {
    left = 0;
    top = 0;
    w = static_cast<int32_t>(width);
    h = static_cast<int32_t>(height);
  }
  float zoom = 15.0f;
};

class KindsTestView : public point_test::PointTestView {
 public:
  IMapViewPosture* getPosture() const override { return const_cast<ZoomPosture*>(&zoomPosture); }
  ZoomPosture zoomPosture;
};

// The log that laid-out items append their names to.
using LayoutLog = std::vector<std::string>;

// A generic item that logs its name when laid out.
class LoggedItem : public MapBaseOverlayItem {
 public:
  LoggedItem(int32_t priority, bool lock) : MapBaseOverlayItem(priority, lock) {}
  void Layout(vitrel::LayoutParameter*) override {
    if (log != nullptr) log->push_back(name);
  }
  LayoutLog* log = nullptr;
  std::string name;
};

// A point item that logs its name when laid out.
class LoggedPointItem : public MapPointOverlayItem {
 public:
  LoggedPointItem(int32_t priority, bool lock) : MapPointOverlayItem(priority, lock) {}
  void Layout(vitrel::LayoutParameter*) override {
    if (log != nullptr) log->push_back(name);
  }
  LayoutLog* log = nullptr;
  std::string name;
};

template <class Item>
MapOverlayItemWrap MakeLogged(LayoutLog* log, const std::string& name, int32_t priority) {
  auto proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<Item>>(priority, false);
  proxy->impl()->log = log;
  proxy->impl()->name = name;
  return proxy;
}

}  // namespace kinds_test
}  // namespace veld
