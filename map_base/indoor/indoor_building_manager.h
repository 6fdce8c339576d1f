// The indoor building manager of an indoor scene: which building is open
// (the active building at its active floor), which floor every other
// indoor building in view shows, and the answers the rest of the engine
// asks about the active building. It also holds the host's highlight
// request and parking server address for the parking status service, the
// refresh list of the cull visitors, the floor-switch animation state of
// the indoor layout node, and rebuilds the scene's shop style overrides.
//
// The manager reaches its scene only through `IndoorSceneLinks`, which the
// indoor scenes implement (tests give a small fake).
//
// Logic thread. The grids and resources are reference counted; the
// candidate list is read and written on the logic thread only.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map_base/indoor/indoor_layout_node.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_base/indoor/indoor_observer.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "render/base/ref_counted.h"
#include "render/math/rectd.h"

namespace vitrel {
class StateMachine;
}  // namespace vitrel

class DataAccessMgr;

namespace maco {

class SeniorIndoorFloorGrid;
class SeniorIndoorFloorResource;
class SeniorIndoorSceneState;
class SeniorIndoorSource;
class StyleManager;
class TileGroup;

// The cloud configuration's indoor parking entry of one mode key.
struct IndoorParkingConfigEntry {
  bool enable = false;
  bool show_default = false;
  int32_t cull_mode = kIndoorCullModeView;
  int32_t show_level = 0;
  std::vector<std::string> show_list;
};

// What the managers use of their scene and its view.
class IndoorSceneLinks {
 public:
  virtual ~IndoorSceneLinks() = default;
  virtual vitrel::StateMachine* States() = 0;
  virtual int32_t SceneTypeCode() const = 0;
  virtual bool IsActivityEnabled() const = 0;
  virtual SeniorIndoorSource* IndoorSource() = 0;
  // The source's group of floor grids (one per building and floor).
  virtual TileGroup* FloorGrids() = 0;
  virtual float CameraZoom() = 0;
  // The view rectangle in world units (min x, min y, max x, max y).
  virtual bool ViewRect(double rect[4]) = 0;
  // The camera's target point (parameter 84 true) or the world point under
  // the viewport's centre.
  virtual bool CameraTarget(double* x, double* y) = 0;
  virtual bool ViewportCentre(double* x, double* y) = 0;
  virtual bool ScreenToWorld(double sx, double sy, double* wx, double* wy) = 0;
  // The user parameters' render test with `flag`.
  virtual bool RenderTest(int32_t flag) = 0;
  virtual StyleManager* Styles() = 0;
  virtual SeniorIndoorSceneState* IndoorState() = 0;
  virtual void RequireRenderFrames(int32_t count) = 0;
  // The map-data requester of the view (null: no requests).
  virtual DataAccessMgr* Requester() = 0;
  virtual IndoorObserver* Observer() = 0;
  // The configuration entry of a mode key (null: none).
  virtual const IndoorParkingConfigEntry* ParkingConfig(int32_t mode_key) = 0;
};

// Per building: the floor to show, and for the active building its
// rectangle, outline and information. Also the car park record.
struct IndoorBuildingFloorRecord {
  bool shown = false;
  std::string id;
  int32_t rect[4] = {0, 0, 0, 0};
  // x, y pairs in world units.
  std::vector<int32_t> outline;
  IndoorBuilding info;
};

struct IndoorShopStyleItem {
  uint64_t poiId = 0;
  uint16_t mainKey = 0;
  uint16_t subKey = 0;
  // 0: the key is mainKey << 32 | subKey.
  uint64_t styleKey = 0;

  uint64_t Key() const { return styleKey != 0 ? styleKey : (static_cast<uint64_t>(mainKey) << 32) | subKey; }
};

class IndoorBuildingManager : public vitrel::RefCounted {
 public:
  using FloorGridRef = vitrel::SmartPtr<SeniorIndoorFloorGrid>;
  using FloorRecords = std::unordered_map<std::string, std::unique_ptr<IndoorBuildingFloorRecord>>;

  explicit IndoorBuildingManager(IndoorSceneLinks* scene);
  ~IndoorBuildingManager() override;
  IndoorBuildingManager(const IndoorBuildingManager&) = delete;
  IndoorBuildingManager& operator=(const IndoorBuildingManager&) = delete;

  // --- virtual operations, in slot order ---
  // The floor to show for `id` (`floor` in/out; unchanged without records).
  virtual void GetShowFloorIndex(SeniorIndoorFloorResource* resource, const std::string& id, int16_t* floor);
  virtual bool IsRecordAtViewCenter(const IndoorBuildingFloorRecord& record);
  virtual bool IsIndoorShowEnabled();
  virtual bool IsBuildingShowEnabled(const std::string& id);
  virtual void SetActiveBuildingInfo(const IndoorBuilding* building);
  virtual const vitrel::Rectd* GetActiveIndoorBound();
  virtual const std::vector<int32_t>* GetActiveBuildingOutline();
  virtual bool IsParkFloorIndex();
  virtual float GetBuildingShowZoom(const IndoorBuilding* building);

  // Once; later calls do nothing.
  void Initialize();
  // After culling: picks the active grid among the loaded floor grids in
  // view and refills the candidates. True when every grid without a ready
  // resource finished without data.
  bool CheckIndoorBuildingsWithInView();

  void MarkFloorChanged(uint64_t key) { floor_changed_.insert(key); }
  bool IsFloorChanged(uint64_t key) const { return floor_changed_.count(key) != 0; }
  bool HasIndoorBuilding(const std::string& poi_id, bool active_only);
  bool GetFloorIndexOfBuilding(int16_t* floor, const std::string& id, bool active_only);
  bool IsPointInIndoorBuilding(int32_t x, int32_t y);
  bool IsBuildingLabelVisible(uint64_t id, bool active_only);
  // `rects` holds x0, y0, x1, y1 per screen rectangle.
  bool IntersectsActiveParkingFloor(double margin_x, double margin_y, const std::vector<double>& rects);
  IndoorBuildingFloorRecord* GetActiveFloorRecord();
  void SetRefreshList(const std::vector<std::string>& list) { refresh_list_ = list; }
  void ClearRefreshList() { refresh_list_.clear(); }
  const std::vector<std::string>& GetRefreshList() const { return refresh_list_; }
  void ResetFloorRecords();
  void ResetCurrentBuilding();
  void DropActiveBuilding();
  // The floor switch ended: the building it moved away from goes.
  void DropPreviousGrid();
  // Drops the active, previous and candidate grids.
  void DropAllGrids();
  void ResetAll();
  // Rebuilds the scene state's shop style override table; false (nothing
  // changed) without scene, scene state or style manager.
  bool SetIndoorShopStyles(const std::vector<IndoorShopStyleItem>& items);

  // The floor-widget record: the building and floor last reported to the
  // host's floor picker. Cleared, the next indoor frame reports them again
  // (nothing when no building is active).
  void ClearFloorWidgetRecord() {
    last_reported_poi_id.clear();
    last_reported_floor = 0;
  }

  // --- state read by the scenes, the interfaces and the layout node ---
  bool change_flag = false;
  int16_t last_reported_floor = 0;
  std::string last_reported_poi_id;
  bool last_reported_display_state = true;
  std::string highlight_building_id;
  int32_t highlight_floor_index = kIndoorNoFloor;
  std::string highlight_parking_text;
  std::string parking_server_url;
  IndoorFloorAnimation animation;

  IndoorSceneLinks* Scene() const { return scene_; }
  // The scene is going: the manager lets go of it (and of what it reached
  // through it); from now on it answers as a manager without a scene. Other
  // holders (the layout node) may keep the manager past its scene.
  virtual void DetachScene() { scene_ = nullptr; }
  SeniorIndoorFloorGrid* ActiveGrid() const { return active_.Get(); }
  SeniorIndoorFloorGrid* PreviousGrid() const { return previous_.Get(); }
  const std::vector<FloorGridRef>& Candidates() const { return candidates_; }
  FloorRecords* Records() { return records_.get(); }
  IndoorBuildingFloorRecord* FindRecord(const std::string& id);
  const IndoorBuilding& CurrentBuilding() const { return current_; }
  const std::string& CurrentPoiId() const { return current_.building_id; }
  int16_t CurrentFloor() const { return current_.current_floor; }
  bool IsInitialized() const { return initialized_; }

 protected:
  vitrel::StateMachine* States() const;
  // The resource of a floor grid, or null.
  static SeniorIndoorFloorResource* ResourceOf(SeniorIndoorFloorGrid* grid);
  // The record of `id`, created when absent.
  IndoorBuildingFloorRecord* RecordFor(const std::string& id);

  IndoorSceneLinks* scene_;

 private:
  void RunActivationTest(SeniorIndoorFloorGrid* grid);
  bool IsGridAtViewCenter(SeniorIndoorFloorGrid* grid);
  bool ViewCentrePoint(double* x, double* y);
  void RefreshActiveRecord(SeniorIndoorFloorGrid* grid);

  FloorGridRef active_;
  FloorGridRef previous_;
  std::vector<FloorGridRef> candidates_;
  std::unordered_set<uint64_t> floor_changed_;
  std::unique_ptr<FloorRecords> records_;
  IndoorBuilding current_;
  bool initialized_ = false;
  std::vector<std::string> refresh_list_;
  vitrel::Rectd active_bound_;
};

// Even-odd test of (x, y) against the outline's x, y pairs, the last point
// left out; in double precision.
bool IndoorPointInOutline(const std::vector<int32_t>& outline, double x, double y);

}  // namespace maco
