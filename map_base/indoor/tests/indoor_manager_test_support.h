// A small stand-in for an indoor scene as the managers see it: engine
// parameters, the source and its floor grids, a camera (zoom, view
// rectangle, centre, screen = world), a recording observer and the
// configuration entries; plus floor grids with ready resources.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/grid/tile_group.h"
#include "map_base/indoor/indoor_building_manager.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/senior/senior_indoor_scene_state.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "render/base/state_machine.h"

namespace indoor_test {

// Keeps what it is told, in call order. Each onActivityIndoor call adds one entry to both
// activities and scene_types, so the same index in the two lists belongs to the same call.
class RecordingObserver : public maco::IndoorObserver {
 public:
  bool onActivityIndoor(const maco::IndoorBuilding* building, int32_t scene_type) override {
    activities.push_back(building != nullptr ? building->building_id : std::string("<none>"));
    scene_types.push_back(scene_type);
    return answer;
  }
  void onNotifyIndoorParkingShowState(const maco::IndoorParkingShowState& state) override { shows.push_back(state); }
  void onNotifyPreLoadIndoorParkingResult(const maco::IndoorParkingPreLoadState& state) override {
    preloads.push_back(state);
  }
  bool answer = true;
  std::vector<std::string> activities;
  std::vector<int32_t> scene_types;
  std::vector<maco::IndoorParkingShowState> shows;
  std::vector<maco::IndoorParkingPreLoadState> preloads;
};

// Answers the managers' questions from plain public fields that a test changes between steps. It
// is also the object that hands out the source, floor grids and state it holds, so it must outlive
// whatever keeps those pointers.
class FakeScene : public maco::IndoorViewLinks {
 public:
  // The parking scene type selects the parking data and index types; any other value gets the
  // detail pair.
  explicit FakeScene(int32_t scene_type = maco::kIndoorDetailSceneType)
      : scene_type_(scene_type),
        source(
            scene_type,
            scene_type == maco::kIndoorParkingSceneType ? maco::kIndoorParkingDataType : maco::kIndoorDetailDataType,
            scene_type == maco::kIndoorParkingSceneType ? maco::kIndoorParkingIndexType : maco::kIndoorDetailIndexType),
        floor_grids(vitrel::MakeSmart<maco::TileGroup>()),
        state(vitrel::MakeSmart<maco::SeniorIndoorSceneState>()) {
    states.SetupEntries();
    // Initialised with no scene, so this source is driven only through these links.
    source.Initialize(nullptr);
  }

  vitrel::StateMachine* States() override { return &states; }
  int32_t SceneTypeCode() const override { return scene_type_; }
  bool IsActivityEnabled() const override { return activity; }
  maco::SeniorIndoorSource* IndoorSource() override { return &source; }
  maco::TileGroup* FloorGrids() override { return floor_grids.Get(); }
  float CameraZoom() override { return zoom; }
  bool ViewRect(double rect[4]) override {
    for (int i = 0; i < 4; ++i) rect[i] = view[i];
    return true;
  }
  bool CameraTarget(double* x, double* y) override {
    *x = target[0];
    *y = target[1];
    return true;
  }
  bool ViewportCentre(double* x, double* y) override {
    *x = centre[0];
    *y = centre[1];
    return true;
  }
  // Identity mapping: screen (300, 400) gives world (300, 400), whatever the zoom, centre or view
  // rectangle.
  bool ScreenToWorld(double sx, double sy, double* wx, double* wy) override {
    *wx = sx;
    *wy = sy;
    return true;
  }
  bool RenderTest(int32_t) override { return render_test; }
  maco::StyleManager* Styles() override { return styles; }
  maco::SeniorIndoorSceneState* IndoorState() override { return state.Get(); }
  // Only records the request. No frame runs by itself, so a test has to step its own frames.
  void RequireRenderFrames(int32_t count) override { frame_requests.push_back(count); }
  DataAccessMgr* Requester() override { return requester; }
  maco::IndoorObserver* Observer() override { return &observer; }
  maco::IndoorCollisionService* CollisionService() override { return collisions; }
  // Returns a pointer into the map, or null for an unknown key. Adding other entries leaves it
  // valid; erasing this one does not.
  const maco::IndoorParkingConfigEntry* ParkingConfig(int32_t key) override {
    auto found = configs.find(key);
    return found == configs.end() ? nullptr : &found->second;
  }

  bool activity = true;
  float zoom = 18.0f;
  // Minimum x, minimum y, maximum x, maximum y, in world units.
  double view[4] = {0.0, 0.0, 10000.0, 10000.0};
  // Independent of target, so moving the camera means setting both. The defaults (500, 500) are
  // the middle of the 0 to 1000 square ReadyFloorGrid uses by default.
  double centre[2] = {500.0, 500.0};
  double target[2] = {500.0, 500.0};
  bool render_test = true;
  // Borrowed, like requester and collisions below: the test keeps the object alive, and null means
  // there is none.
  maco::StyleManager* styles = nullptr;
  DataAccessMgr* requester = nullptr;
  maco::IndoorCollisionService* collisions = nullptr;
  std::vector<int32_t> frame_requests;
  std::map<int32_t, maco::IndoorParkingConfigEntry> configs;
  RecordingObserver observer;
  vitrel::StateMachine states;

 private:
  int32_t scene_type_;

 public:
  maco::SeniorIndoorSource source;
  // Declared after source, so it is destroyed first and drops its references to grids while the
  // source they were made with still exists.
  vitrel::SmartPtr<maco::TileGroup> floor_grids;
  vitrel::SmartPtr<maco::SeniorIndoorSceneState> state;
};

// A square outline (closed: the first point repeated) from (x0, y0) to (x1, y1).
inline std::vector<int32_t> Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Five x, y pairs: Square(0, 0, 10, 20) gives 0,0, 10,0, 10,20, 0,20, 0,0.
  return {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
}

// A floor grid of building `id` at `floor` whose resource is in `state`,
// covering the square (x0, y0)-(x1, y1), with default floor `default_floor`.
inline vitrel::SmartPtr<maco::SeniorIndoorFloorGrid> ReadyFloorGrid(maco::SeniorIndoorSource* source,
                                                                    const std::string& id, int16_t floor, uint64_t key,
                                                                    int32_t state = maco::kIndoorStateReadyLast,
                                                                    int16_t default_floor = 1, float show_zoom = 16.0f,
                                                                    int32_t x0 = 0, int32_t y0 = 0, int32_t x1 = 1000,
                                                                    int32_t y1 = 1000) {
  auto grid = vitrel::MakeSmart<maco::SeniorIndoorFloorGrid>(source);
  grid->building_id = id;
  grid->floor_index = floor;
  grid->SetGuid(key);
  grid->Touch();
  auto* resource = dynamic_cast<maco::SeniorIndoorFloorResource*>(grid->GetCurrentResource());
  // Without a floor resource the grid is returned with just its id, floor and key set.
  if (resource != nullptr) {
    auto info = std::make_unique<maco::IndoorBuilding>();
    info->building_id = id;
    // The floor shown follows the grid while default_floor is set separately, so grids for floors
    // 1 and 2 of one building can share default floor 1.
    info->current_floor = floor;
    info->default_floor = default_floor;
    info->show_zoom = show_zoom;
    resource->SetBuildingInfo(std::move(info));
    // The outline and the bounds below describe the same square; change them together.
    resource->outline = Square(x0, y0, x1, y1);
    resource->bounds[0] = x0;
    resource->bounds[1] = y0;
    resource->bounds[2] = x1;
    resource->bounds[3] = y1;
    // Set last, once the info and geometry are in place. The data is filled the same way for any
    // state passed in.
    resource->SetState(state);
  }
  return grid;
}

// Null when the grid's current resource is absent or of another type; the grid itself must not be
// null.
inline maco::SeniorIndoorFloorResource* ResourceOf(maco::SeniorIndoorFloorGrid* grid) {
  return dynamic_cast<maco::SeniorIndoorFloorResource*>(grid->GetCurrentResource());
}

// Casts away const so a test can edit the info in place after the grid is built. The grid must
// have a floor resource, since the result of ResourceOf is dereferenced directly.
inline maco::IndoorBuilding* MutableInfo(maco::SeniorIndoorFloorGrid* grid) {
  return const_cast<maco::IndoorBuilding*>(ResourceOf(grid)->BuildingInfo());
}

// Builds a request by value with three fields set and the rest at their defaults. UpdateState
// takes its address, so hold it in a local variable.
inline maco::IndoorBuilding Activation(const std::string& id, int16_t floor, uint8_t display_state = 1) {
  maco::IndoorBuilding building;
  building.building_id = id;
  building.current_floor = floor;
  building.display_state = display_state;
  return building;
}

}  // namespace indoor_test
