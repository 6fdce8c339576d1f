// Route-aware collision proxy of a map view.
#pragma once

#include "map_modules/framework/view/map_collision_controller.h"

namespace veld {

// Placeholder: an empty proxy; feeds no collision items yet.
class CZvTripCollisionProxy : public MapCollisionProxy {
 public:
  CZvTripCollisionProxy() {}
  ~CZvTripCollisionProxy() override { VELD_LOGI("lifecycle", "[this=%p]~CZvTripCollisionProxy", this); }
  CZvTripCollisionProxy(const CZvTripCollisionProxy&) = delete;
  CZvTripCollisionProxy& operator=(const CZvTripCollisionProxy&) = delete;
};

}  // namespace veld
