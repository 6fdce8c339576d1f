// The subway scene: the map-core scene of the scene type "subway" (type code
// 30). It keeps the subway scene state, answers the scene operations of the
// subway data (cache clears, grid drops by style level or data update,
// capacities, style changes) and runs the per-frame grid check that hands
// the tiles' GPU buffers over and refreshes the render styles of ready
// tiles. Everything runs on the view's logic thread.
#pragma once

#include <stdint.h>

#include <functional>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/subway/subway_scene_state.h"
#include "render/base/ref_counted.h"

class CoreUserParameter;

namespace vitrel {
class Framework;
}

namespace maco {

class GridTable;

class SubwayScene : public MapCoreScene, public SubwayStateSource {
 public:
  using Clock = std::function<int64_t()>;

  SubwayScene();
  // Stops the grid check when the scene was started.
  ~SubwayScene() override;

  // First call only: keeps the framework, creates the state, sets the
  // initialised flag; later calls change nothing. True.
  bool Initialize(vitrel::Framework* framework) override;
  // The operation table of the subway scene; other operations do nothing.
  // No operation is forwarded to the layers.
  void UpdateState(int32_t op, void* argument) override;
  // When initialised: adds the per-frame grid check and copies the user
  // parameters' display value into the state.
  void OnStart() override;
  // Removes the per-frame grid check.
  void OnShut() override;
  // The base step, then the scene state is cleared.
  void OnHousekeeping(vitrel::VisitorParameter* param) override;

  // The per-frame grid check: every grid of the source's tile group hands
  // its pending GPU buffers to the framework; a grid whose resource is ready
  // refreshes its render styles with the scene state and clears its
  // style-refresh flag.
  void CheckGrids();

  SubwaySceneState* GetState() const override { return state_.Get(); }
  // The scene type code (30).
  int32_t GetTypeCode() const;
  // The source's key group (data type 38); null without a source.
  GridTable* KeyGroup() const;
  // The wall clock of the style-change time (ms); set before use in tests.
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // The view's user parameters (display value); may stay unset.
  void SetUserParameter(CoreUserParameter* parameter) { user_parameter_ = parameter; }

 private:
  void ClearTileGroup();
  void ClearKeyGroup();
  void RemoveStyleLevels(uint32_t range);
  void DataUpdate(uint64_t key);
  void OnCheckGrids(vitrel::Framework* framework);
  int64_t Now() const;

  CoreUserParameter* user_parameter_ = nullptr;
  vitrel::SmartPtr<SubwaySceneState> state_;
  Clock clock_;
  bool started_ = false;
};

}  // namespace maco
