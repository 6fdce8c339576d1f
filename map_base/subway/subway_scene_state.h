// The subway scene state: the style-change and dirty flags of the subway
// scene, and the pending style change with its time. The subway scene keeps
// it; the subway grids read it through SubwayStateSource when they refresh
// their styles. Logic thread.
#pragma once

#include <stdint.h>

#include "map_base/core/config/scene_state_base.h"

namespace maco {

class SubwaySceneState : public SceneStateBase {
 public:
  SubwaySceneState() = default;
  ~SubwaySceneState() override {}

  // The pending flag and its time: a style change waits to be applied.
  bool IsPending() const { return pending_ != 0; }
  int64_t GetPendingTime() const { return pending_time_ms_; }
  void SetPending(int64_t now_ms) {
    pending_ = 1;
    pending_time_ms_ = now_ms;
  }
  // Clears the dirty and the pending flag.
  void Clear() {
    SetDirty(false);
    pending_ = 0;
    ClearStyleChanged();
  }

  // The display value copied at scene start from the view's user
  // parameters.
  int32_t display_value = 0;

 private:
  uint8_t pending_ = 0;
  int64_t pending_time_ms_ = 0;
};

// The scene that keeps a subway scene state (the subway scene).
class SubwayStateSource {
 public:
  virtual SubwaySceneState* GetState() const = 0;

 protected:
  ~SubwayStateSource() = default;
};

}  // namespace maco
