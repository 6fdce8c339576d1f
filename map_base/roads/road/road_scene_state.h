// The state of the road scene that its layers and layout nodes read: the
// traffic, spr and low-device switches, the user values, the arrows' flags
// and the fade value; and the scene's face that hands it out.
#pragma once

#include <stdint.h>

#include "map_base/core/config/scene_state_base.h"

namespace maco {

class RoadSceneState : public SceneStateBase {
 public:
  RoadSceneState() = default;
  ~RoadSceneState() override {}

  uint8_t traffic = 0;
  uint8_t spr = 0;
  uint8_t low_device = 0;
  uint8_t param133 = 0;
  float user_value36 = 0.0f;
  float user_value40 = 0.0f;
  uint8_t arrows_dirty = 0;
  int32_t arrow_param = 0;
  float fade_value = 1.0f;
};

// The road scene as its layers find it (their parent): its state, null
// before the scene is set up.
class RoadSceneStateHolder {
 public:
  virtual ~RoadSceneStateHolder() = default;
  virtual RoadSceneState* GetState() const = 0;
};

}  // namespace maco
