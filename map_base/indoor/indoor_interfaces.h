// How the rest of the engine reaches an indoor scene: the component hosts
// of the two indoor plugins register, for a scene of their type, the
// building interface (queries and commands of the active building, the
// floors and the source), the collision interface (the scene's collision
// step, addressed by the common collision under kind bits 8 and 64) and,
// for car parks, the parking interface (preload and active lists,
// highlight request, server address). The indoor label filter each
// indoor scene owns (senior/senior_indoor_scene.h) is handed to the label
// collection through the building interface.
//
// Logic thread. Interfaces hold plain pointers to their scene and never
// outlive it.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "map_base/common/common_collision.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "render/framework/scenes/component_table.h"
#include "render/math/rectd.h"

namespace maco {

class IndoorLabelFilter;
class IndoorParkingScene;
class SeniorIndoorScene;
class TileGroup;
struct IndoorShopStyleItem;

// The component ids of the two plugins and the interface keys (drawn once
// per process from the engine's id counter).
int32_t GetSeniorIndoorComponentId();
int32_t GetIndoorParkingComponentId();
uint32_t GetIndoorBuildingInterfaceKey();
uint32_t GetIndoorCollisionInterfaceKey();
uint32_t GetIndoorParkingInterfaceKey();

// Collision kind bits of the two plugins.
inline constexpr uint32_t kIndoorDetailCollisionKind = 8;
inline constexpr uint32_t kIndoorParkingCollisionKind = 64;
// Registers both kinds' addresses with the common collision (once).
void RegisterIndoorCollisionKinds();

// What the building interface answers for its fixed zoom.
inline constexpr float kIndoorInterfaceZoom = 18.0f;

class IndoorBuildingInterface : public vitrel::Component {
 public:
  // Asked before the floor grids' per-frame update; false skips it.
  using FloorGridCallback = std::function<bool(TileGroup* floor_grids)>;

  ~IndoorBuildingInterface() override;
  virtual bool SetSourceAttributes(const std::string& text) = 0;
  virtual bool SerializeFloorGrids(uint8_t* buffer, size_t length) = 0;
  virtual bool HasIndoorBuilding(const std::string& id, bool active_only) = 0;
  virtual int32_t GetFloorDirection() = 0;
  virtual bool IsPointInIndoorBuilding(int32_t x, int32_t y) = 0;
  virtual void CollectShownFloorData(std::vector<uint64_t>* out) = 0;
  virtual bool GetChangeFlag() = 0;
  virtual bool HasBuildings() = 0;
  virtual bool GetPreviousShowFlag() = 0;
  virtual IndoorLabelFilter* GetLabelFilter() = 0;
  virtual void ResetFloorRecords() = 0;
  virtual void SetFloorGridCallback(FloorGridCallback callback) = 0;
  virtual void GetTileGroupCount(int32_t data_type, int32_t* value, int32_t* second) = 0;
  virtual int32_t GetVisibleGroupCount() = 0;
  virtual bool IsCullComplete() = 0;
  virtual vitrel::SmartPtr<SeniorIndoorSource::CullResult> GetCullResult() = 0;
  virtual void SetRefreshList(const std::vector<std::string>& list) = 0;
  virtual void ClearRefreshList() = 0;
  virtual bool GetFloorIndexOfBuilding(int16_t* floor, const std::string& id, bool active_only) = 0;
  virtual bool SetIndoorShopStyles(const std::vector<IndoorShopStyleItem>& items) = 0;
  virtual bool IsStyleChanged() = 0;
  virtual void ClearStyleChanged() = 0;
  virtual float GetInterfaceZoom() = 0;
  virtual bool IntersectsActiveParkingFloor(double margin_x, double margin_y, const std::vector<double>& rects) = 0;
  virtual const vitrel::Rectd* GetActiveIndoorBound() = 0;
  virtual const std::vector<int32_t>* GetActiveBuildingOutline() = 0;
  virtual bool IsParkFloorIndex() = 0;
};

class IndoorBuildingInterfaceImp : public IndoorBuildingInterface {
 public:
  explicit IndoorBuildingInterfaceImp(SeniorIndoorScene* scene) : scene_(scene) {}
  bool SetSourceAttributes(const std::string& text) override;
  bool SerializeFloorGrids(uint8_t* buffer, size_t length) override;
  bool HasIndoorBuilding(const std::string& id, bool active_only) override;
  int32_t GetFloorDirection() override;
  bool IsPointInIndoorBuilding(int32_t x, int32_t y) override;
  // While the scene is shown: the scene's shown floor data.
  void CollectShownFloorData(std::vector<uint64_t>* out) override;
  bool GetChangeFlag() override;
  bool HasBuildings() override;
  bool GetPreviousShowFlag() override;
  IndoorLabelFilter* GetLabelFilter() override;
  void ResetFloorRecords() override;
  // On the scene's floor grids (the source's tile group of data type 6).
  void SetFloorGridCallback(FloorGridCallback callback) override;
  // `value`: the number of grids in the source's tile group for
  // `data_type`; `second`: 0.
  void GetTileGroupCount(int32_t data_type, int32_t* value, int32_t* second) override;
  // The number of grids in the source's base group list.
  int32_t GetVisibleGroupCount() override;
  bool IsCullComplete() override;
  // A shared reference to the source's cull result (null without source).
  vitrel::SmartPtr<SeniorIndoorSource::CullResult> GetCullResult() override;
  void SetRefreshList(const std::vector<std::string>& list) override;
  void ClearRefreshList() override;
  bool GetFloorIndexOfBuilding(int16_t* floor, const std::string& id, bool active_only) override;
  bool SetIndoorShopStyles(const std::vector<IndoorShopStyleItem>& items) override;
  bool IsStyleChanged() override;
  void ClearStyleChanged() override;
  float GetInterfaceZoom() override { return kIndoorInterfaceZoom; }
  bool IntersectsActiveParkingFloor(double margin_x, double margin_y, const std::vector<double>& rects) override;
  const vitrel::Rectd* GetActiveIndoorBound() override;
  const std::vector<int32_t>* GetActiveBuildingOutline() override;
  bool IsParkFloorIndex() override;

 private:
  SeniorIndoorScene* scene_;
};

// The scene's collision step for the common collision; the item tables are
// not taken part in (the base answers).
class IndoorCollisionInterfaceImp : public CollisionKindInterface {
 public:
  explicit IndoorCollisionInterfaceImp(SeniorIndoorScene* scene) : scene_(scene) {}
  // While the scene is shown: its collision step.
  void RunCollisionPass(CollisionPassContext* context) override;

 private:
  SeniorIndoorScene* scene_;
};

class IndoorParkingInterface : public vitrel::Component {
 public:
  ~IndoorParkingInterface() override;
  virtual bool SetIndoorParkingPreLoad(const std::vector<std::string>& ids) = 0;
  virtual bool SetIndoorParkingActiveParam(const std::map<std::string, int32_t>& active) = 0;
  virtual void ClearIndoorParkingAllMaps() = 0;
  virtual bool SetIndoorParkingHightLis(int32_t floorIndex, const std::string& buildingId,
                                        const std::vector<int64_t>& ids) = 0;
  virtual void SetIndoorParkingServerUrl(const std::string& url) = 0;
};

class IndoorParkingInterfaceImp : public IndoorParkingInterface {
 public:
  explicit IndoorParkingInterfaceImp(IndoorParkingScene* scene) : scene_(scene) {}
  bool SetIndoorParkingPreLoad(const std::vector<std::string>& ids) override;
  bool SetIndoorParkingActiveParam(const std::map<std::string, int32_t>& active) override;
  void ClearIndoorParkingAllMaps() override;
  bool SetIndoorParkingHightLis(int32_t floorIndex, const std::string& buildingId,
                                const std::vector<int64_t>& ids) override;
  void SetIndoorParkingServerUrl(const std::string& url) override;

 private:
  IndoorParkingScene* scene_;
};

// Attached to a scene of type code 27: the building and collision
// interfaces; other scenes get nothing.
class SeniorIndoorComponentHost : public vitrel::ComponentHost {
 public:
  SeniorIndoorComponentHost() = default;
  ~SeniorIndoorComponentHost() override;
  void AttachScene(vitrel::Scene* scene) override;
};

// Attached to a scene of type code 24: the same and the parking interface.
class IndoorParkingComponentHost : public vitrel::ComponentHost {
 public:
  IndoorParkingComponentHost() = default;
  ~IndoorParkingComponentHost() override;
  void AttachScene(vitrel::Scene* scene) override;
};

}  // namespace maco
