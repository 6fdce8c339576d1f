// Lane collision proxy of a map view, over its framework.
#pragma once

#include "map_modules/framework/view/map_collision_controller.h"

class CZvOrvoFramework;

namespace veld {

// Placeholder: keeps the framework and the lane service's pointer; feeds no
// collision items yet.
class CZvLaneCollisionProxy : public MapCollisionProxy {
 public:
  explicit CZvLaneCollisionProxy(CZvOrvoFramework* framework) : m_framework(framework) {}
  ~CZvLaneCollisionProxy() override { VELD_LOGI("lifecycle", "[this=%p]~CZvLaneCollisionProxy", this); }
  CZvLaneCollisionProxy(const CZvLaneCollisionProxy&) = delete;
  CZvLaneCollisionProxy& operator=(const CZvLaneCollisionProxy&) = delete;

  void attachLaneEngineService(void* service) { m_laneService = service; }
  void* getLaneEngineService() const { return m_laneService; }
  CZvOrvoFramework* getFramework() const { return m_framework; }

 private:
  CZvOrvoFramework* m_framework;
  void* m_laneService = nullptr;
};

}  // namespace veld
