/*
 * Fills, reads and empties the table of reference-counted facets that belongs to one map view.
 * Lookups through get and changes after creation hold the mutex, while create and messageManager
 * go to the table without it. Both release paths first copy the references out, so that a facet's
 * destructor doesn't run while the mutex is held.
 */
#include "map_modules/framework/view/map_view_facet_set.h"

#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_collision_operator_impl.h"
#include "map_modules/business/facets/map_facet_counter.h"
#include "map_modules/business/facets/map_style_elements_operator_impl.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {

// Takes no lock, so it has to finish before other threads use the set.
void MapViewFacetSet::create(IMapView* view) {
  // Each facet is created with the creator's reference, which the table
  // takes over.
  m_table.adopt(kFacetMessageManager, new CMapMessageManager(view));
  m_table.adopt(kFacetViewStates, new CMapViewStatesOperatorImpl(view));
  m_table.adopt(kFacetBusinessData, new CMapBusinessDataOperatorImpl(view));
  m_table.adopt(kFacetAnimations, new CMapAnimationsOperatorImpl(view));
  m_table.adopt(kFacetOverlays, new CMapOverlaysOperatorImpl(view));
  m_table.adopt(kFacetCounter3, new FacetId3());
  m_table.adopt(kFacetCollision, new CMapCollisionOperator(view));
  m_table.adopt(kFacetStyleElements, new MapStyleElementsOperatorImpl(view));
}

vitrel::SmartPtr<IInterfaceBase> MapViewFacetSet::get(int32_t id) {
  // Facets are asked for from any thread while the GL thread may be
  // releasing the table (destroyResource).
  qtk::AutoLock lock(&m_mutex);
  return m_table.get(id);
}

CMapMessageManager* MapViewFacetSet::messageManager() const {
  // The cast is unchecked: whatever set puts under this id must be a CMapMessageManager. The
  // caller gets no reference of its own.
  return static_cast<CMapMessageManager*>(m_table.peek(kFacetMessageManager));
}

bool MapViewFacetSet::set(int32_t id, IInterfaceBase* facet) {
  qtk::AutoLock lock(&m_mutex);
  return m_table.set(id, facet);
}

void MapViewFacetSet::release(int32_t id) {
  vitrel::SmartPtr<IInterfaceBase> last;
  {
    qtk::AutoLock lock(&m_mutex);
    // This extra reference keeps the table's release from being the last one; it goes when the
    // function returns, after the inner block has unlocked.
    last = m_table.get(id);
    m_table.release(id);
  }
  // A facet's last reference goes outside the lock.
}

void MapViewFacetSet::releaseAll(int32_t keepId) {
  vitrel::SmartPtr<IInterfaceBase> last[kMapFacetTableSize];
  {
    qtk::AutoLock lock(&m_mutex);
    for (int32_t id = 0; id < kMapFacetTableSize; ++id) {
      // A keepId of -1 matches no index, so every entry is held. Array elements are destroyed in
      // reverse, so these references drop from the highest id down.
      if (id != keepId) last[id] = m_table.get(id);
    }
    m_table.releaseAll(keepId);
  }
}

}  // namespace veld
