// The render controller's indoor part: the building collision service of
// the indoor scenes (their registrations of covered base-map buildings go
// to the building scene's collision interface) and the scene-state
// operations it sends the two indoor scenes each frame.
#include "map_base/buildings/building_interface.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "render/base/log.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

constexpr char kRenderControlerIndoorTag[] = "indoor";

}  // namespace

CZvRenderControler::CZvRenderControler() = default;

CZvRenderControler::~CZvRenderControler() = default;

// Clears the pointer before looking the interface up again, so a call that finds no framework or
// component table leaves null and not the result of an earlier call. The add and remove methods
// below test that pointer.
void CZvRenderControler::Prepare() {
  m_buildingCollision = nullptr;
  vitrel::ComponentTable* table = m_framework != nullptr ? maco::FindComponentTable(m_framework) : nullptr;
  if (table == nullptr) return;
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(maco::GetBuildingComponentId());
  m_buildingCollision = vitrel::QueryComponentAs<maco::BuildingCollisionInterfaceImp>(
      host.Get(), maco::BuildingCollisionInterfaceImp::kKey);
}

// Ids that arrive while no collision interface is held are dropped, not queued, so registrations
// made before a successful Prepare have to be made again.
void CZvRenderControler::AddBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask,
                                           int32_t /*tag*/) {
  if (m_buildingCollision) {
    m_buildingCollision->AddBuildingIdList(tile, ids, static_cast<maco::CollisionBuidingIdMask>(mask));
  }
}

// Mirrors the add: tile, ids and mask are passed on unchanged, and without an interface nothing
// happens.
void CZvRenderControler::RemoveBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask,
                                              int32_t /*tag*/) {
  if (m_buildingCollision) {
    m_buildingCollision->RemoveBuildingIdList(tile, ids, static_cast<maco::CollisionBuidingIdMask>(mask));
  }
}

void CZvRenderControler::UpdateIndoorSceneState() {
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  if (states == nullptr || scenes == nullptr) return;
  bool parkingOpen = states->GetBool(vitrel::kBoolStateIndoorParkingMapMode);
  bool indoorShown = states->GetBool(vitrel::kBoolStateIndoor);
  // Both notifications carry the address of a local bool, which is valid only until this method
  // returns; a receiver must copy the value and not keep the pointer.
  scenes->Notify(maco::kIndoorParkingSceneType, maco::kIndoorOpShowState, &parkingOpen);
  scenes->Notify(maco::kIndoorDetailSceneType, maco::kIndoorOpShowState, &indoorShown);
  // Logged when it changes, not every frame.
  const int32_t logged = parkingOpen ? 1 : 0;
  // With 0 logged last, the states 0, 1, 1, 0 on four calls write two lines, at the second and the
  // fourth.
  if (logged != m_parkingOpenLogged) {
    m_parkingOpenLogged = logged;
    VITREL_LOGI(kRenderControlerIndoorTag, "[this=%p][engineid=%d]indoorParkingOpenState = %d",
                static_cast<void*>(this), m_engineId, logged);
  }
}

// Sends each indoor scene a change flag of false until its Notify returns non-zero, and then stops
// for that scene. If the parking scene answers on the first call and the detail scene on the
// third, calls two and three notify the detail scene alone, and later calls return at once.
void CZvRenderControler::PostRenderIndoor() {
  if (m_parkingFlagSent && m_indoorFlagSent) return;
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return;
  bool changed = false;
  if (!m_parkingFlagSent) {
    m_parkingFlagSent = scenes->Notify(maco::kIndoorParkingSceneType, maco::kIndoorOpChangeFlag, &changed) != 0;
  }
  if (!m_indoorFlagSent) {
    m_indoorFlagSent = scenes->Notify(maco::kIndoorDetailSceneType, maco::kIndoorOpChangeFlag, &changed) != 0;
  }
}
