// The render controller as the indoor scenes' building collision service:
// it hands their registrations of covered base-map buildings to the
// building scene's collision interface.
#include "map_base/buildings/building_interface.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_modules/framework/view_framework/zv_render_controler.h"
#include "render/framework/component_table.h"

// Connects one caller's building registrations to a collision interface found at run time. Prepare
// looks the interface up through the framework's component table and keeps it in
// m_buildingCollision; the add and remove calls forward to it with the mask cast to the collision
// mask type. Prepare has to succeed first, since a call made without the interface is dropped, not
// queued.
CZvRenderControler::CZvRenderControler() = default;

CZvRenderControler::~CZvRenderControler() = default;

void CZvRenderControler::Prepare() {
  // Cleared before the lookup, so the early return below cannot leave an interface from an earlier
  // Prepare in use.
  m_buildingCollision = nullptr;
  vitrel::ComponentTable* table = m_framework != nullptr ? maco::FindComponentTable(m_framework) : nullptr;
  if (table == nullptr) return;
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(maco::GetBuildingComponentId());
  m_buildingCollision = vitrel::QueryComponentAs<maco::BuildingCollisionInterfaceImp>(
      host.Get(), maco::BuildingCollisionInterfaceImp::kKey);
}

void CZvRenderControler::AddBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask,
                                           int32_t /*tag*/) {
  if (m_buildingCollision) {
    m_buildingCollision->AddBuildingIdList(tile, ids, static_cast<maco::CollisionBuidingIdMask>(mask));
  }
}

void CZvRenderControler::RemoveBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask,
                                              int32_t /*tag*/) {
  if (m_buildingCollision) {
    m_buildingCollision->RemoveBuildingIdList(tile, ids, static_cast<maco::CollisionBuidingIdMask>(mask));
  }
}
