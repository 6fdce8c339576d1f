/*
 * Keeps one counted reference per facet id and hands facets out with the counts balanced. The
 * table methods check an id or loop within the table size before they touch an entry. GetMapFacet
 * then confirms that the facet answers the id asked for, which is what lets GetTypedMapFacet
 * static_cast the result.
 */
#include "map_modules/business/facets/map_view_facets.h"

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {
constexpr char kFacetTag[] = "interface";
}  // namespace

// --- facet table ------------------------------------------------------------

bool MapFacetTable::set(int32_t id, IInterfaceBase* facet) {
  if (!isValidId(id)) return false;
  m_entries[id] = facet;
  return true;
}

bool MapFacetTable::adopt(int32_t id, IInterfaceBase* facet) {
  // Wrapped before the id check, so that the early return gives up the caller's reference too.
  vitrel::SmartPtr<IInterfaceBase> owned(facet, vitrel::AdoptRef());
  if (!isValidId(id)) return false;
  m_entries[id] = std::move(owned);
  return true;
}

vitrel::SmartPtr<IInterfaceBase> MapFacetTable::get(int32_t id) const {
  if (!isValidId(id)) return vitrel::SmartPtr<IInterfaceBase>();
  return m_entries[id];
}

IInterfaceBase* MapFacetTable::peek(int32_t id) const { return isValidId(id) ? m_entries[id].Get() : nullptr; }

void MapFacetTable::release(int32_t id) {
  if (isValidId(id)) m_entries[id].Reset();
}

void MapFacetTable::releaseAll(int32_t keepId) {
  for (int32_t id = 0; id < kMapFacetTableSize; ++id) {
    if (id != keepId) m_entries[id].Reset();
  }
}

// --- getters ----------------------------------------------------------------

void CheckFacetIdOrDie(const IInterfaceBase* facet, int32_t id) {
  // An empty entry is a normal answer and passes; a facet with another id does not.
  if (facet == nullptr) return;
  const int32_t answered = facet->getInterfaceId();
  if (answered != id) {
    VELD_FATAL(kFacetTag, "[facet=%p] IDType[%d] answers id %d", static_cast<const void*>(facet), id, answered);
  }
}

vitrel::SmartPtr<IInterfaceBase> GetMapFacet(IMapView* view, int32_t id) {
  if (view == nullptr) return vitrel::SmartPtr<IInterfaceBase>();
  // getInterfaceInner hands out a reference of its own.
  vitrel::SmartPtr<IInterfaceBase> facet(view->getInterfaceInner(id), vitrel::AdoptRef());
  CheckFacetIdOrDie(facet.Get(), id);
  return facet;
}

}  // namespace veld
