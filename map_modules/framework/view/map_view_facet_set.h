// The facet set of a map view: its facet table (ids in
// map_modules/base_api/interface_base.h) under a lock of its own. The
// facets are created with the view, read from any thread and released on
// the GL thread before the view is deleted; a facet's last reference goes
// outside the lock.
#pragma once

#include <stdint.h>

#include "map_modules/business/facets/map_view_facets.h"
#include "qtk/lock.h"

namespace veld {

class IMapView;
class CMapMessageManager;

class MapViewFacetSet {
 public:
  MapViewFacetSet() {}
  MapViewFacetSet(const MapViewFacetSet&) = delete;
  MapViewFacetSet& operator=(const MapViewFacetSet&) = delete;

  // Creates the facets of `view` (message manager, view states, business
  // data, animations, overlays, the two counters, style elements), each
  // taken over by the table with its creator's reference.
  void create(IMapView* view);
  // The entry with a new reference for the caller (null for an empty entry
  // or an id outside the table).
  vitrel::SmartPtr<IInterfaceBase> get(int32_t id);
  // The entry without a new reference, for the view's own use while the
  // table lives.
  IInterfaceBase* peek(int32_t id) const { return m_table.peek(id); }
  template <class T>
  T* peekAs(int32_t id) const {
    return static_cast<T*>(m_table.peek(id));
  }
  CMapMessageManager* messageManager() const;
  // Puts a facet into the table with a reference of the table's own; null
  // clears the entry. False for an id outside the table.
  bool set(int32_t id, IInterfaceBase* facet);
  // Drops the table's reference of one facet / of all but `keepId` (-1:
  // all).
  void release(int32_t id);
  void releaseAll(int32_t keepId);

 private:
  MapFacetTable m_table;
  qtk::Mutex m_mutex;  // guards m_table against release while read
};

}  // namespace veld
