// The two map-core scenes of indoor maps: `maco::SeniorIndoorScene` (the
// detailed indoor plugin's, type code 27) and its car park subclass
// `maco::IndoorParkingScene` (type code 24). A scene owns its building
// manager, turns the framework's scene-state operations into manager
// calls, tells the host which indoor building is open (the activity
// report) and registers the base-map buildings an open floor covers with
// the building collision service, so that they give way. Each scene owns
// an `IndoorLabelFilter`, which takes out the labels its open buildings
// cover.
//
// What the scene needs of its view (camera, parameters, observer, style
// data, the requester, the collision service) comes through the view links
// given at construction; the scene answers the rest of `IndoorSceneLinks`
// itself.
//
// Logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/indoor/indoor_building_manager.h"
#include "map_base/indoor/indoor_collision_service.h"
#include "map_base/indoor/senior/senior_indoor_scene_state.h"

namespace veld {
class BaseLabelItem;
}  // namespace veld

namespace maco {

class HttpDataObserver;
class IndoorPoiLabelFactory;
class IndoorParkingManager;
class SeniorIndoorScene;
class SeniorIndoorSource;

// Scene-state operations the indoor scenes handle.
enum IndoorSceneOp : int32_t {
  kIndoorOpShowState = 1,
  kIndoorOpReapplyStatus = 2,
  kIndoorOpClearGpuCache = 5,
  kIndoorOpClearByStatus = 7,
  kIndoorOpResetVisibleGrid = 10,
  kIndoorOpResetAll = 11,
  kIndoorOpClearByStatusCompanion = 14,
  kIndoorOpStyleChanged = 15,
  kIndoorOpDeactivate = 22,
  kIndoorOpActivate = 23,
  kIndoorOpDropActive = 24,
  kIndoorOpChangeFlag = 25,
  kIndoorOpRefreshRenderSettings = 26,
  kIndoorOpEffectChanged = 28,
  kIndoorOpNetworkState = 34,
};

// The network type (integer engine parameter) that means no network.
inline constexpr int32_t kIndoorNetworkTypeNone = 1;

// The view's side of the links, plus the collision service.
class IndoorViewLinks : public IndoorSceneLinks {
 public:
  // Null: no collision service (the collision step is skipped).
  virtual IndoorCollisionService* CollisionService() = 0;
  // A scene made over these links says so, and again when it goes, so that
  // links that go first can let go of their scenes (DetachView). Nothing by
  // default.
  virtual void AddScene(SeniorIndoorScene* /*scene*/) {}
  virtual void RemoveScene(SeniorIndoorScene* /*scene*/) {}
  // The label side that makes the indoor POI labels of parsed floors
  // (null: floors get no labels).
  virtual IndoorPoiLabelFactory* PoiLabels() { return nullptr; }
  // Whether indoor display switch A (buildings whose overview's first flag
  // is set) or B (the others) is on in the view's map mode and state. On
  // unless the view says otherwise.
  virtual bool DisplaySwitchOn(int32_t which) {
    (void)which;
    return true;
  }
};

// The two indoor display switches.
inline constexpr int32_t kIndoorDisplaySwitchA = 0;
inline constexpr int32_t kIndoorDisplaySwitchB = 1;

// Integer parameter holding the type code of the scene that reported
// indoor activity last (0 none).
inline constexpr int32_t kIndoorParamLastReporter = 79;

// Where the framework sends an activation: operation 23 with the building,
// or 22 without one for the poi id "-1", to the scene of type 27 for
// business type 1, 24 for other non-zero types, and for 0 the last
// reporter (27 when none).
struct IndoorSceneOpTarget {
  int32_t scene_type = kIndoorDetailSceneType;
  int32_t op = kIndoorOpActivate;
  const IndoorBuilding* argument = nullptr;
};
IndoorSceneOpTarget RouteIndoorActivation(const IndoorBuilding& building, int32_t last_reporter);

// The label filter of an indoor scene: takes out labels that the scene's
// open buildings cover. The label collection wraps it in its own filter
// list entry (order 20, kind 2).
class IndoorLabelFilter {
 public:
  // The building id an indoor POI label belongs to (0: none).
  using LabelBuildingId = std::function<uint64_t(veld::BaseLabelItem* label)>;

  explicit IndoorLabelFilter(SeniorIndoorScene* scene) : scene_(scene) {}

  // True takes the label out of the display.
  bool Filter(veld::BaseLabelItem* label);
  // The scene's show flag.
  bool IsEnabled() const;

  // The label side that makes the indoor POI labels tells their building
  // ids through this; without it such labels answer 0 and are never taken
  // out.
  void SetLabelBuildingId(LabelBuildingId query) { building_id_ = std::move(query); }
  // The building id of an indoor POI label as the query answers it (0
  // without a query).
  uint64_t LabelBuilding(veld::BaseLabelItem* label) const { return building_id_ ? building_id_(label) : 0; }

  int32_t order = kIndoorLabelFilterOrder;
  int32_t kind = kIndoorLabelFilterKind;

 private:
  SeniorIndoorScene* scene_;
  LabelBuildingId building_id_;
};

class SeniorIndoorScene : public MapCoreScene, public IndoorSceneLinks {
 public:
  enum CollisionState : int32_t { kCollisionRemove = 0, kCollisionAdd = 1, kCollisionKeep = 2, kCollisionUpdate = 3 };
  struct CollisionEntry {
    int32_t state = kCollisionAdd;
    int16_t floor = 0;
    vitrel::SmartPtr<IndoorOverallBuilding> building;
  };

  // `view` outlives the scene or calls DetachView before it goes;
  // `type_code` 27 or 24.
  SeniorIndoorScene(IndoorViewLinks* view, int32_t type_code = kIndoorDetailSceneType);
  ~SeniorIndoorScene() override;

  // Once: the scene state and the manager (with Initialize); true.
  bool Initialize(vitrel::Framework* framework) override;
  void UpdateState(int32_t op, void* argument) override;
  // Tells the data cache it may go online unless the network type is none;
  // registers the per-frame update of the shown floor grids after layout
  // (OnShut removes it).
  void OnStart() override;
  void OnShut() override;
  // The floor grids' per-frame update (ready ones only).
  void UpdateFloorGrids();
  // Every floor of the loaded buildings is laid out anew (operation 26).
  void RefreshGridSettings();
  // The data cache of the source's loader (null without one).
  HttpDataObserver* DataCache() const;
  // Empties the floor grids when asked to, then the base culling.
  void OnCulling(vitrel::VisitorParameter* param) override;
  // After culling: chooses the active building again and clears the scene
  // state's change marks.
  virtual void PostCullStep();
  // The framework's step after the culling of every frame: the base stage,
  // then the post-cull step.
  void OnStage1(vitrel::VisitorParameter* param) override;

  // The view links are going: the manager lets go of the scene and the
  // scene answers from then on as a scene without a view.
  void DetachView();

  void ProcessIndoorActivity();
  void ProcessBuildingCollision();
  void ClearCollisioMap();
  bool IsShown() const { return state_ && state_->IsShown(); }
  bool CoversLabel(uint64_t id);
  // While the manager shows indoor maps: the building id (64-bit) of the
  // active floor grid's building, then of each candidate shown at its own
  // floor (the active floor record's building left out), then the shop
  // ids on the floors of the active grid and of those candidates whose
  // building is shown; each value once, appended to `out`.
  void CollectShownFloorData(std::vector<uint64_t>* out);
  // Asked before the floor grids' per-frame update: false skips the
  // update for that frame. None: every frame updates.
  using FloorGridCallback = std::function<bool(TileGroup* floor_grids)>;
  void SetFloorGridCallback(FloorGridCallback callback) { floor_grid_callback_ = std::move(callback); }

  // The collision step the collision interface runs while the scene is
  // shown: the covered base-map buildings give way; integer parameter 8.
  int32_t DoBuildingCollision();
  // The show flag of the last show-state operation.
  bool PreviousShown() const { return previous_shown_; }
  IndoorLabelFilter* GetLabelFilter() const { return label_filter_.get(); }

  IndoorBuildingManager* GetManager() const { return manager_.Get(); }
  const std::unordered_map<std::string, CollisionEntry>& CollisionMap() const { return collision_; }
  bool AllInViewReady() const { return all_in_view_ready_; }
  bool ClearFloorGridsPending() const { return clear_floor_grids_; }
  void SetIndoorSource(SeniorIndoorSource* source);
  // The view's indoor display switch (on without a view).
  bool DisplaySwitchOn(int32_t which) { return view_ == nullptr || view_->DisplaySwitchOn(which); }

  // --- IndoorSceneLinks: the scene's own answers ---
  int32_t SceneTypeCode() const override { return type_code_; }
  bool IsActivityEnabled() const override { return activity_; }
  SeniorIndoorSource* IndoorSource() override { return source_; }
  TileGroup* FloorGrids() override { return floor_grids_.Get(); }
  SeniorIndoorSceneState* IndoorState() override { return state_.Get(); }
  // --- and the view's (none once the view is detached) ---
  vitrel::StateMachine* States() override { return view_ != nullptr ? view_->States() : nullptr; }
  float CameraZoom() override { return view_ != nullptr ? view_->CameraZoom() : 0.0f; }
  bool ViewRect(double rect[4]) override { return view_ != nullptr && view_->ViewRect(rect); }
  bool CameraTarget(double* x, double* y) override { return view_ != nullptr && view_->CameraTarget(x, y); }
  bool ViewportCentre(double* x, double* y) override { return view_ != nullptr && view_->ViewportCentre(x, y); }
  bool ScreenToWorld(double sx, double sy, double* wx, double* wy) override {
    return view_ != nullptr && view_->ScreenToWorld(sx, sy, wx, wy);
  }
  bool RenderTest(int32_t flag) override { return view_ != nullptr && view_->RenderTest(flag); }
  StyleManager* Styles() override { return view_ != nullptr ? view_->Styles() : nullptr; }
  void RequireRenderFrames(int32_t count) override {
    if (view_ != nullptr) view_->RequireRenderFrames(count);
  }
  DataAccessMgr* Requester() override { return view_ != nullptr ? view_->Requester() : nullptr; }
  IndoorObserver* Observer() override { return view_ != nullptr ? view_->Observer() : nullptr; }
  const IndoorParkingConfigEntry* ParkingConfig(int32_t key) override {
    return view_ != nullptr ? view_->ParkingConfig(key) : nullptr;
  }

 protected:
  virtual vitrel::SmartPtr<IndoorBuildingManager> MakeManager();
  void EmptySourceLists();
  // Whether the report key changed (and stores it).
  bool ReportKeyChanged(const IndoorBuildingFloorRecord* record);
  static void OnGridUpdate(void* target, void* argument);
  void Report(const IndoorBuilding* building);

  IndoorViewLinks* view_;
  int32_t type_code_;
  bool activity_ = true;
  bool all_in_view_ready_ = false;
  bool previous_shown_ = false;
  bool clear_floor_grids_ = true;
  vitrel::SmartPtr<IndoorBuildingManager> manager_;
  vitrel::SmartPtr<SeniorIndoorSceneState> state_;
  vitrel::SmartPtr<TileGroup> floor_grids_;
  SeniorIndoorSource* source_ = nullptr;
  std::unordered_map<std::string, CollisionEntry> collision_;
  std::unique_ptr<IndoorLabelFilter> label_filter_;
  FloorGridCallback floor_grid_callback_;
  bool initialized_ = false;
  bool started_ = false;
};

class IndoorParkingScene;

// What a car park plugin shares with the scene it made: the scene while it
// lives (it clears itself as it goes), so that the plugin never reaches a
// scene its owner has let go.
struct IndoorParkingSceneLink : public vitrel::RefCounted {
  IndoorParkingScene* scene = nullptr;
};

class IndoorParkingScene : public SeniorIndoorScene {
 public:
  explicit IndoorParkingScene(IndoorViewLinks* view);
  ~IndoorParkingScene() override;

  void UpdateState(int32_t op, void* argument) override;
  // Per frame before culling: visible tracking, and the parking status
  // step while shown.
  void FrameUpdate();
  // The framework's step before culling: FrameUpdate, then the base.
  void OnPrepareCulling(vitrel::VisitorParameter* param) override;
  void PostCullStep() override;
  IndoorParkingManager* GetParkingManager() const;
  // The parking status server's base URL: kept by the scene and handed to
  // its manager, now and when the manager is made (empty: no status
  // request goes out).
  void SetParkingServerUrl(const std::string& url);
  const std::string& GetParkingServerUrl() const { return parking_server_url_; }
  // The link of the plugin that made the scene; the link points at this
  // scene until it is destroyed.
  void SetPluginLink(vitrel::SmartPtr<IndoorParkingSceneLink> link);

 protected:
  vitrel::SmartPtr<IndoorBuildingManager> MakeManager() override;

 private:
  std::string parking_server_url_;
  vitrel::SmartPtr<IndoorParkingSceneLink> plugin_link_;
};

}  // namespace maco
