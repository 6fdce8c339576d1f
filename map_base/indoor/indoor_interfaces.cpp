/*
 * Gives the rest of the engine access to an indoor scene through components that hold the scene
 * pointer and pass calls on to the scene, its building manager, its source or its state. These are
 * looked up again at each call, and a missing one gives false, 0 or null, or makes a command do
 * nothing on it. A host's AttachScene checks the scene's class and type code, registers the
 * collision addresses and then adds the interfaces under their keys. Ids and keys come from one
 * engine counter at first use and then stay fixed for the process.
 */
#include "map_base/indoor/indoor_interfaces.h"

#include <memory>
#include <mutex>

#include "map_base/indoor/indoor_building_manager.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/parking/indoor_parking_status.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "render/base/log.h"
#include "render/system/technique.h"

namespace maco {

namespace {

constexpr char kIndoorInterfaceTag[] = "maps";

// Builds an Interface around the scene and hands it to the host under the key. The scene pointer
// is stored as it is, so the scene has to live as long as the component.
template <class Host, class Interface, class SceneT>
void AddIndoorInterface(Host* host, uint32_t key, SceneT* scene) {
  // The first component under a key stays. Attaching a scene again therefore adds no second one,
  // but the component already there also keeps the scene it was made with.
  if (host->GetComponent(key) != nullptr) return;
  // A component that cannot be registered goes with its unique pointer.
  std::unique_ptr<vitrel::Component> face = std::make_unique<Interface>(scene);
  host->AddComponent(key, face);
}

// Lets the parking methods treat a missing scene and a scene without a manager as the same case,
// so that one null check covers both.
IndoorParkingManager* ParkingManagerOf(IndoorParkingScene* scene) {
  return scene != nullptr ? scene->GetParkingManager() : nullptr;
}

}  // namespace

// The id is drawn on the first call, and initialization of a function-local static runs once even
// with several threads. Its number depends on which id is asked for first, so it may be compared
// within a process but not stored or written into the code.
int32_t GetSeniorIndoorComponentId() {
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}
int32_t GetIndoorParkingComponentId() {
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}
// Hosts file the component under this key and callers look it up with the same function. Both
// indoor hosts use the same key, so a caller needs no knowledge of which kind of indoor scene it
// has.
uint32_t GetIndoorBuildingInterfaceKey() {
  static const uint32_t key = static_cast<uint32_t>(vitrel::NextUniqueId());
  return key;
}
uint32_t GetIndoorCollisionInterfaceKey() {
  static const uint32_t key = static_cast<uint32_t>(vitrel::NextUniqueId());
  return key;
}
uint32_t GetIndoorParkingInterfaceKey() {
  static const uint32_t key = static_cast<uint32_t>(vitrel::NextUniqueId());
  return key;
}

// Both hosts call this from AttachScene, in whichever order their scenes arrive, and the once flag
// lets only the first call register.
void RegisterIndoorCollisionKinds() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The two kinds share the collision interface key and differ in the component id, which tells
    // the detail plugin from the parking plugin.
    RegisterCollisionKind(kIndoorDetailCollisionKind,
                          CollisionKindAddress{GetSeniorIndoorComponentId(), GetIndoorCollisionInterfaceKey()});
    RegisterCollisionKind(kIndoorParkingCollisionKind,
                          CollisionKindAddress{GetIndoorParkingComponentId(), GetIndoorCollisionInterfaceKey()});
  });
}

// --- IndoorBuildingInterfaceImp ---

IndoorBuildingInterface::~IndoorBuildingInterface() = default;

// True means that a source was there to take the text, not that a request with it has succeeded.
bool IndoorBuildingInterfaceImp::SetSourceAttributes(const std::string& text) {
  SeniorIndoorSource* source = scene_->IndoorSource();
  if (source == nullptr) return false;
  source->SetRequestParameter(text);
  return true;
}

bool IndoorBuildingInterfaceImp::SerializeFloorGrids(uint8_t* buffer, size_t length) {
  SeniorIndoorSource* source = scene_->IndoorSource();
  return source != nullptr && source->WriteVisibleBuildings(buffer, length);
}

// A hidden scene answers false even if its manager knows the building. IsPointInIndoorBuilding and
// GetFloorIndexOfBuilding do not look at the shown state.
bool IndoorBuildingInterfaceImp::HasIndoorBuilding(const std::string& id, bool active_only) {
  IndoorBuildingManager* manager = scene_->GetManager();
  return scene_->IsShown() && manager != nullptr && manager->HasIndoorBuilding(id, active_only);
}

int32_t IndoorBuildingInterfaceImp::GetFloorDirection() {
  IndoorBuildingManager* manager = scene_->GetManager();
  return manager != nullptr ? manager->animation.direction : 0;
}

bool IndoorBuildingInterfaceImp::IsPointInIndoorBuilding(int32_t x, int32_t y) {
  IndoorBuildingManager* manager = scene_->GetManager();
  return manager != nullptr && manager->IsPointInIndoorBuilding(x, y);
}

// While the scene is hidden the vector is left as it came, not cleared, so the caller should pass
// one whose old content does no harm.
void IndoorBuildingInterfaceImp::CollectShownFloorData(std::vector<uint64_t>* out) {
  if (scene_->IsShown()) scene_->CollectShownFloorData(out);
}

bool IndoorBuildingInterfaceImp::GetChangeFlag() {
  IndoorBuildingManager* manager = scene_->GetManager();
  return manager != nullptr && manager->change_flag;
}

// The active grid is tested beside the candidates because it is kept apart from them: an active
// building counts even when the candidate list is empty.
bool IndoorBuildingInterfaceImp::HasBuildings() {
  IndoorBuildingManager* manager = scene_->GetManager();
  return manager != nullptr && (!manager->Candidates().empty() || manager->ActiveGrid() != nullptr);
}

bool IndoorBuildingInterfaceImp::GetPreviousShowFlag() { return scene_->PreviousShown(); }

IndoorLabelFilter* IndoorBuildingInterfaceImp::GetLabelFilter() { return scene_->GetLabelFilter(); }

void IndoorBuildingInterfaceImp::ResetFloorRecords() {
  if (IndoorBuildingManager* manager = scene_->GetManager()) manager->ResetFloorRecords();
}

void IndoorBuildingInterfaceImp::SetFloorGridCallback(FloorGridCallback callback) {
  scene_->SetFloorGridCallback(std::move(callback));
}

// Either output pointer may be null when the caller does not want that value. A missing source and
// a missing group both count as 0, so 0 does not tell them from an empty group.
void IndoorBuildingInterfaceImp::GetTileGroupCount(int32_t data_type, int32_t* value, int32_t* second) {
  SeniorIndoorSource* source = scene_->IndoorSource();
  TileGroup* group = source != nullptr ? source->TileGroupFor(data_type) : nullptr;
  if (value != nullptr) *value = group != nullptr ? static_cast<int32_t>(group->Count()) : 0;
  if (second != nullptr) *second = 0;
}

int32_t IndoorBuildingInterfaceImp::GetVisibleGroupCount() {
  SeniorIndoorSource* source = scene_->IndoorSource();
  return source != nullptr ? static_cast<int32_t>(source->GetVisibleGrids()->Count()) : 0;
}

vitrel::SmartPtr<SeniorIndoorSource::CullResult> IndoorBuildingInterfaceImp::GetCullResult() {
  SeniorIndoorSource* source = scene_->IndoorSource();
  return source != nullptr ? source->GetCullResult() : nullptr;
}

bool IndoorBuildingInterfaceImp::IsCullComplete() {
  SeniorIndoorSource* source = scene_->IndoorSource();
  return source != nullptr && source->IsComplete();
}

// The list is stored before the visible grid is reset, so that work started by the reset finds the
// new list. The reset is sent even without a manager.
void IndoorBuildingInterfaceImp::SetRefreshList(const std::vector<std::string>& list) {
  if (IndoorBuildingManager* manager = scene_->GetManager()) manager->SetRefreshList(list);
  scene_->UpdateState(kIndoorOpResetVisibleGrid, nullptr);
}

// Same order as in SetRefreshList: the list is emptied first, then the visible grid is reset.
void IndoorBuildingInterfaceImp::ClearRefreshList() {
  if (IndoorBuildingManager* manager = scene_->GetManager()) manager->ClearRefreshList();
  scene_->UpdateState(kIndoorOpResetVisibleGrid, nullptr);
}

bool IndoorBuildingInterfaceImp::GetFloorIndexOfBuilding(int16_t* floor, const std::string& id, bool active_only) {
  IndoorBuildingManager* manager = scene_->GetManager();
  return manager != nullptr && manager->GetFloorIndexOfBuilding(floor, id, active_only);
}

bool IndoorBuildingInterfaceImp::SetIndoorShopStyles(const std::vector<IndoorShopStyleItem>& items) {
  IndoorBuildingManager* manager = scene_->GetManager();
  return manager != nullptr && manager->SetIndoorShopStyles(items);
}

bool IndoorBuildingInterfaceImp::IsStyleChanged() {
  SeniorIndoorSceneState* state = scene_->IndoorState();
  return state != nullptr && state->IsStyleChanged();
}

void IndoorBuildingInterfaceImp::ClearStyleChanged() {
  if (SeniorIndoorSceneState* state = scene_->IndoorState()) state->ClearStyleChanged();
}

bool IndoorBuildingInterfaceImp::IntersectsActiveParkingFloor(double margin_x, double margin_y,
                                                              const std::vector<double>& rects) {
  IndoorBuildingManager* manager = scene_->GetManager();
  return manager != nullptr && manager->IntersectsActiveParkingFloor(margin_x, margin_y, rects);
}

// The pointer comes straight from the manager and no copy is made here, so it should be used at
// once and not kept across frames. Null has to be expected.
const vitrel::Rectd* IndoorBuildingInterfaceImp::GetActiveIndoorBound() {
  IndoorBuildingManager* manager = scene_->GetManager();
  return manager != nullptr ? manager->GetActiveIndoorBound() : nullptr;
}

const std::vector<int32_t>* IndoorBuildingInterfaceImp::GetActiveBuildingOutline() {
  IndoorBuildingManager* manager = scene_->GetManager();
  return manager != nullptr ? manager->GetActiveBuildingOutline() : nullptr;
}

bool IndoorBuildingInterfaceImp::IsParkFloorIndex() {
  IndoorBuildingManager* manager = scene_->GetManager();
  return manager != nullptr && manager->IsParkFloorIndex();
}

// --- IndoorCollisionInterfaceImp ---

void IndoorCollisionInterfaceImp::RunCollisionPass(CollisionPassContext* context) {
  (void)context;
  // The pass also needs the scene state, not just a shown scene. The context is not used, as the
  // scene runs its own collision step.
  if (scene_ == nullptr || scene_->IndoorState() == nullptr || !scene_->IsShown()) return;
  scene_->DoBuildingCollision();
}

// --- IndoorParkingInterfaceImp ---

IndoorParkingInterface::~IndoorParkingInterface() = default;

// The ids are joined for the log line only: a and b give "SetIndoorParkingPreLoad,a,b". The
// manager gets the list itself, and without a manager the call is still logged before it answers
// false.
bool IndoorParkingInterfaceImp::SetIndoorParkingPreLoad(const std::vector<std::string>& ids) {
  std::string text = "SetIndoorParkingPreLoad";
  for (const std::string& id : ids) text += "," + id;
  VITREL_LOGI(kIndoorInterfaceTag, "%s", text.c_str());
  IndoorParkingManager* manager = ParkingManagerOf(scene_);
  return manager != nullptr && manager->AddPreLoadParkingInfo(ids);
}

// Each entry is logged as key-value in key order, so a map of P1 to 2 and P2 to 3 gives
// ",P1-2,P2-3" after the name.
bool IndoorParkingInterfaceImp::SetIndoorParkingActiveParam(const std::map<std::string, int32_t>& active) {
  std::string text = "SetIndoorParkingActiveParam";
  for (const auto& entry : active) text += "," + entry.first + "-" + std::to_string(entry.second);
  VITREL_LOGI(kIndoorInterfaceTag, "%s", text.c_str());
  IndoorParkingManager* manager = ParkingManagerOf(scene_);
  if (manager == nullptr) return false;
  // The status handle is optional. Without it the active list is still handed to the manager.
  if (CZvIndoorParkingStatusHandle* status = manager->GetParkingStatusHandle()) status->RequireImmediately(false);
  return manager->SetActiveParkingInfo(active);
}

void IndoorParkingInterfaceImp::ClearIndoorParkingAllMaps() {
  IndoorParkingManager* manager = ParkingManagerOf(scene_);
  if (manager == nullptr) return;
  // The manager's own maps go first, then the three highlight fields, which are plain members set
  // by SetIndoorParkingHightLis. They are reset together because they describe one highlight:
  // building, floor and parking ids.
  manager->ClearIndoorParkingAllMaps();
  manager->highlight_building_id.clear();
  manager->highlight_parking_text.clear();
  manager->highlight_floor_index = kIndoorNoFloor;
  VITREL_LOGI(kIndoorInterfaceTag, "IndoorMgr m_highLightRequestUrl clear");
}

// Replaces the whole highlight; nothing of an earlier one is merged in. The new values are stored
// before the status handle is told, so that a request it starts finds them.
bool IndoorParkingInterfaceImp::SetIndoorParkingHightLis(int32_t floorIndex, const std::string& buildingId,
                                                         const std::vector<int64_t>& ids) {
  IndoorParkingManager* manager = ParkingManagerOf(scene_);
  if (manager == nullptr) return false;
  std::string pids;
  // The comma goes before every id but the first: 5, 7 and 9 give "5,7,9". An empty list gives an
  // empty text, and the building and floor are still stored.
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) pids += ",";
    pids += std::to_string(ids[i]);
  }
  manager->highlight_building_id = buildingId;
  manager->highlight_floor_index = floorIndex;
  manager->highlight_parking_text = pids;
  VITREL_LOGI(kIndoorInterfaceTag, "IndoorMgr m_highLightRequestUrl buildingId:%s, floorIndex:%i, pids:%s",
              buildingId.c_str(), floorIndex, pids.c_str());
  if (CZvIndoorParkingStatusHandle* status = manager->GetParkingStatusHandle()) status->RequireImmediately(false);
  return true;
}

// Goes to the scene and not to the manager, so the address can be given while no parking manager
// exists.
void IndoorParkingInterfaceImp::SetIndoorParkingServerUrl(const std::string& url) {
  if (scene_ != nullptr) scene_->SetParkingServerUrl(url);
}

// --- component hosts ---

SeniorIndoorComponentHost::~SeniorIndoorComponentHost() { DeleteComponents(); }

void SeniorIndoorComponentHost::AttachScene(vitrel::Scene* scene) {
  vitrel::ComponentHost::AttachScene(scene);
  auto* indoor = dynamic_cast<SeniorIndoorScene*>(scene);
  // The type code is checked as well as the class because a parking scene is also a
  // SeniorIndoorScene and would pass the cast alone.
  if (indoor == nullptr || indoor->SceneTypeCode() != kIndoorDetailSceneType) return;
  RegisterIndoorCollisionKinds();
  AddIndoorInterface<SeniorIndoorComponentHost, IndoorBuildingInterfaceImp>(this, GetIndoorBuildingInterfaceKey(),
                                                                            indoor);
  AddIndoorInterface<SeniorIndoorComponentHost, IndoorCollisionInterfaceImp>(this, GetIndoorCollisionInterfaceKey(),
                                                                             indoor);
}

// The components are deleted here, while the host is still whole, and not left to the base class
// destructor.
IndoorParkingComponentHost::~IndoorParkingComponentHost() { DeleteComponents(); }

void IndoorParkingComponentHost::AttachScene(vitrel::Scene* scene) {
  vitrel::ComponentHost::AttachScene(scene);
  auto* parking = dynamic_cast<IndoorParkingScene*>(scene);
  if (parking == nullptr || parking->SceneTypeCode() != kIndoorParkingSceneType) return;
  RegisterIndoorCollisionKinds();
  // A parking scene offers the same building and collision interfaces as a detail scene, seen
  // through its base class. Only the parking interface below needs the derived type.
  AddIndoorInterface<IndoorParkingComponentHost, IndoorBuildingInterfaceImp>(this, GetIndoorBuildingInterfaceKey(),
                                                                             static_cast<SeniorIndoorScene*>(parking));
  AddIndoorInterface<IndoorParkingComponentHost, IndoorCollisionInterfaceImp>(this, GetIndoorCollisionInterfaceKey(),
                                                                              static_cast<SeniorIndoorScene*>(parking));
  AddIndoorInterface<IndoorParkingComponentHost, IndoorParkingInterfaceImp>(this, GetIndoorParkingInterfaceKey(),
                                                                            parking);
}

}  // namespace maco
