// The standard scene: the map-core scene of the scene type "standard" (the
// base map's background, areas and other lines). Its state tells the layers
// and grid resources whether the scene is in spr (terrain) mode, whether
// the camera is tilted and whether the style changed; its operations clear
// caches, drop grids, set capacities and switch spr mode. Logic thread only.
#pragma once

#include <stdint.h>

#include "map_base/areas/standard/standard_source.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/config/scene_state_base.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

class StandardSceneState : public SceneStateBase {
 public:
  StandardSceneState() { SetDirty(true); }
  ~StandardSceneState() override {}

  // Resets the per-frame flags: dirty, the further flag and style-changed.
  void ClearFrameFlags() {
    SetDirty(false);
    further_flag = false;
    ClearStyleChanged();
  }

  bool further_flag = false;
  bool param133 = false;
  // Spr (terrain) mode. Starts off, as the spr layers start disabled, so
  // that the source culls the data type the enabled layers draw.
  bool spr = false;
  bool start_flag = false;
  float frame_value = 0.0f;
};

class StandardScene : public MapCoreScene, public StandardSprMode {
 public:
  StandardScene();
  ~StandardScene() override;

  // Once: keeps the framework and creates the state; true.
  bool Initialize(vitrel::Framework* framework) override;
  // The operation table, then the base (every layer gets the operation).
  void UpdateState(int32_t op, void* argument) override;
  // When initialised: registers the per-frame grid check.
  void OnStart() override;
  void OnShut() override;
  // State refresh, base step, then the outline-mode comparison.
  void OnPrepareCulling(vitrel::VisitorParameter* param) override;
  // Boolean 77 := every grid's resource is past state 4; clears the
  // state's frame flags; then the base step.
  void OnHousekeeping(vitrel::VisitorParameter* param) override;

  // The per-frame grid check.
  void CheckGrids();

  StandardSceneState* GetState() const { return state_.Get(); }
  // The state's spr flag (false before the state is made).
  bool IsSprMode() const override { return state_ && state_->spr; }
  StandardSource* GetStandardSource() const;
  int32_t GetTypeCode() const;

 private:
  void ReleaseLayerQueues();
  void SetSpr(bool spr);
  void DataUpdate(uint64_t key);
  void OnCheckGrids(vitrel::Framework* framework);

  vitrel::Framework* framework_ = nullptr;
  vitrel::SmartPtr<StandardSceneState> state_;
  bool outline_all_ = false;
  bool started_ = false;
};

}  // namespace maco
