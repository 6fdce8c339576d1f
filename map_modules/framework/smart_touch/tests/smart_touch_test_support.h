// View stand-ins for the smart map's touch side: a touch host with scripted
// component and label picks and a camera that maps the screen to the world
// one to one, a proxy host that records what reaches the host, and the
// items the tests tap.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/components/map_data_items.h"
#include "map_modules/framework/smart_touch/smart_map_gesture.h"
#include "map_modules/framework/smart_touch/smart_message_proxy.h"
#include "render/base/ref_counted.h"

namespace smartmap {
namespace touchtest {

class FakeTouchHost : public SmartTouchHost {
 public:
  CZvSmartMapController* controller() override { return smart; }
  veld::MapDataPtr componentPick(int32_t, float, float) override { return component; }
  veld::MapDataPtr labelPick(int32_t, int32_t, int32_t) override { return label; }
  bool screenToWorld(float x, float y, double& wx, double& wy) override {
    wx = x * 10.0;
    wy = y * 10.0;
    return true;
  }
  bool worldToScreen(double wx, double wy, double, float& x, float& y) override {
    x = static_cast<float>(wx / 10.0);
    y = static_cast<float>(wy / 10.0);
    return true;
  }
  bool setTapValues(const double position[3], const std::string& featureCode, const std::string& id) override {
    tapFeatureCode = featureCode;
    tapId = id;
    tapHeight = position[2];
    return tagged;
  }
  bool isPoiClickFiltered(int32_t first, int32_t) override { return first == 0 ? filterFirst : filterSecond; }

  CZvSmartMapController* smart = nullptr;
  veld::MapDataPtr component;
  veld::MapDataPtr label;
  bool tagged = false;
  bool filterFirst = false;
  bool filterSecond = false;
  std::string tapFeatureCode;
  std::string tapId;
  double tapHeight = 0.0;
};

class FakeProxyHost : public SmartProxyHost {
 public:
  bool postPosture(uint32_t, const veld::SmartPostureDesc& posture) override {
    postures.push_back(posture);
    return true;
  }
  bool setSelectedAliasId(const std::string& id) override {
    aliases.push_back(id);
    return true;
  }
  bool notifyImmersiveClick(const std::string& poiId) override {
    immersive.push_back(poiId);
    return true;
  }
  std::vector<veld::SmartPostureDesc> postures;
  std::vector<std::string> aliases;
  std::vector<std::string> immersive;
};

inline vitrel::SmartPtr<veld::PointData> Point(const std::string& id, int32_t priority = 1000) {
  vitrel::SmartPtr<veld::PointData> point = vitrel::MakeSmart<veld::PointData>();
  point->placemarkId = id;
  point->featureCode = "fc";
  point->priority = priority;
  point->position = {116.39, 39.9, 12.0};
  return point;
}

}  // namespace touchtest
}  // namespace smartmap
