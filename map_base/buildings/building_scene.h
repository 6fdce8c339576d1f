// The building scene (building_plugin.h makes it): the scene state its
// layers share, the collision step of its visible tiles and the light
// buffers it publishes to the render thread.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/buildings/building_collision_filter.h"
#include "map_base/buildings/building_render_style.h"
#include "map_base/core/config/map_core_scene.h"
#include "render/base/ref_counted.h"
#include "render/framework/frame_update_list.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

// The building scene: it owns the scene state its layers share (the
// building-detail flag, set every frame from engine boolean 133 when that
// is set, else 164) and the update list of its tiles' light parameter
// buffers: after the layout of a frame it publishes them to the render
// thread, which takes them before it draws.
class BuildingScene : public MapCoreScene {
 public:
  BuildingScene();
  // Stops the frame listeners when the scene was started.
  ~BuildingScene() override;

  // First call only: keeps the framework, makes the collision filter and
  // sets the initialised flag. True.
  bool Initialize(vitrel::Framework* framework) override;
  // The scene operations (building_scene_constants.h): show state, key
  // group refresh, visible-tile reset, style change, relayout; others go
  // to the base.
  void UpdateState(int32_t op, void* argument) override;
  // Stores the show flag; hiding also empties the visible tiles at once and
  // asks for one more frame.
  void UpdateShowState(bool enabled);
  // The collision step: with integer state 8 at 2 or more only while the
  // filter is marked changed; the visible tiles go through the filter and
  // the changed mark becomes the negation of the pass result.
  void RunCollision(vitrel::VisitorParameter* param);
  BuildingCollisionFilter* GetCollisionFilter() const { return filter_.get(); }
  // The detail flag, then the base's culling (the layers' frame steps).
  void OnCulling(vitrel::VisitorParameter* param) override;
  // When initialised: adds the commit and render listeners.
  void OnStart() override;
  void OnShut() override;

  // Commit phase (logic thread): the light buffers of the tiles of the
  // source's visible grids go to the update list, which publishes them.
  void CommitLightBuffers();
  // Render phase (render thread): the newest published light blocks.
  void TakeLightBuffers();

  BuildingSceneState* GetState() const { return state_.Get(); }
  vitrel::UpdateList* GetUpdateList() const { return updates_.Get(); }

 private:
  void OnCommit(vitrel::Framework* framework);
  void OnBeginRender(vitrel::Framework* framework);

  void ClearVisibleTiles();
  void RefreshKeyGroup();

  vitrel::SmartPtr<BuildingSceneState> state_;
  vitrel::SmartPtr<vitrel::UpdateList> updates_;
  std::unique_ptr<BuildingCollisionFilter> filter_;
  bool started_ = false;
};

}  // namespace maco
