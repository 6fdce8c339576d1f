// The manager of the indoor parking scene: the building manager plus the
// car parks the app asked to show (active, each with a floor) and to load
// ahead (preload), the notifications to the host when an active car park
// can be shown or has no data and when a preload finished, the car parks
// visible this frame with the ground areas they cover (view mode), and the
// live parking status handle.
//
// Logic thread; the status handle locks its own request table.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map_base/indoor/indoor_building_manager.h"
#include "map_base/indoor/senior/senior_indoor_source.h"

namespace maco {

class CZvIndoorParkingStatusHandle;

class IndoorParkingManager : public IndoorBuildingManager {
 public:
  using ParkingMap = std::unordered_map<std::string, std::unique_ptr<IndoorBuildingFloorRecord>>;
  struct ParkingArea {
    int32_t rect[4] = {0, 0, 0, 0};
    std::vector<int32_t> outline;
  };

  explicit IndoorParkingManager(IndoorSceneLinks* scene);
  ~IndoorParkingManager() override;
  // Leaves the scene's state tables, then the scene.
  void DetachScene() override;

  void OnCullModeChange(const int32_t* mode);
  void SetActiveBuildingInfo(const IndoorBuilding* building) override;
  bool SetActiveParkingInfo(const std::map<std::string, int32_t>& parkings);
  bool AddPreLoadParkingInfo(const std::vector<std::string>& ids);
  void ClearIndoorParkingAllMaps();
  void DealIndoorParkingActiveParkingCallBack(TileGroup* group);
  void DealIndoorParkingPreLoadCallBack(const SeniorIndoorSource::CullResult& result);
  void BeginVisibleTracking();
  void UpdateShownParkings();
  void TrackVisibleParking(const std::string& id, uint64_t value);
  bool IsParkingListed(const std::string& id);
  bool IsParkingShown(const std::string& id) const { return shown_.count(id) != 0; }
  // `rect` min x, min y, max x, max y; `outline` x, y pairs (may be null).
  bool IsClearOfParkingAreas(const int32_t rect[4], const int32_t* outline, int32_t count);
  bool IsIndoorShowEnabled() override;
  bool IsBuildingShowEnabled(const std::string& id) override;
  CZvIndoorParkingStatusHandle* GetParkingStatusHandle() const { return status_.get(); }

  const ParkingMap& ActiveParkings() const { return m_IndoorParkingActiveInfo; }
  const ParkingMap& PreloadParkings() const { return m_indoorParkingPreLoadMaps; }
  const std::unordered_map<std::string, uint64_t>& VisibleParkings() const { return visible_; }
  const std::unordered_map<std::string, ParkingArea>& ParkingAreas() const { return areas_; }
  bool IsVisibleTracking() const { return visible_tracking_; }

 private:
  const IndoorParkingConfigEntry* ConfigEntry();
  bool ParamBool(int32_t id) const;
  int32_t ParamInt(int32_t id) const;
  void EmptySourceLists();
  void SendShowState(const std::string& id, int32_t status, int32_t floor);
  void RebuildParkingAreas();
  void AddArea(SeniorIndoorFloorGrid* grid);
  static std::unique_ptr<IndoorBuildingFloorRecord> MakeRecord(const std::string& id, int16_t floor);

  ParkingMap m_indoorParkingPreLoadMaps;
  ParkingMap m_IndoorParkingActiveInfo;
  std::unique_ptr<CZvIndoorParkingStatusHandle> status_;
  std::unordered_map<std::string, uint64_t> visible_;
  std::unordered_set<std::string> shown_;
  std::unordered_map<std::string, ParkingArea> areas_;
  bool visible_tracking_ = false;
};

// Even-odd test of an integer point (crossing abscissa in single
// precision); the polygon's x, y pairs.
bool IndoorParkingPointInside(const int32_t* polygon, size_t points, int32_t x, int32_t y);
// Boxes overlap (strictly), a vertex of either inside the other, or two
// edges cross.
bool IndoorParkingOutlinesIntersect(const int32_t* a, size_t a_points, const int32_t* b, size_t b_points);

}  // namespace maco
