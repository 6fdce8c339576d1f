// Facets of a map view: the objects through which commands reach a view,
// each found by a small integer id in the view's facet table (ids in
// map_view.h). Callers ask for a facet, hold a counted reference while they
// call it and release it; the typed getters confirm the facet's id first.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/interface_base.h"
#include "render/base/ref_counted.h"

namespace veld {

class IMapView;
class CMapMessageManager;
class CMapBusinessDataOperatorImpl;
class CMapAnimationsOperatorImpl;
class MapStyleElementsOperatorImpl;
class CMapViewStatesOperatorImpl;
class OverlayTextureHandler;

// The facet table of a map view: one counted reference per id. Ids outside
// 0..16 are refused (nothing stored, null read); the table is never read or
// written past its end.
class MapFacetTable {
 public:
  MapFacetTable() {}
  ~MapFacetTable() { releaseAll(); }
  MapFacetTable(const MapFacetTable&) = delete;
  MapFacetTable& operator=(const MapFacetTable&) = delete;

  static bool isValidId(int32_t id) { return id >= 0 && id < kMapFacetTableSize; }

  // Stores a reference of its own to `facet` under `id` (null clears the
  // entry). False for an id outside the table.
  bool set(int32_t id, IInterfaceBase* facet);
  // Takes over the caller's reference (a newly created facet); an id outside
  // the table releases it and answers false.
  bool adopt(int32_t id, IInterfaceBase* facet);
  // The entry with a reference added for the caller; null for an empty entry
  // or an id outside the table.
  vitrel::SmartPtr<IInterfaceBase> get(int32_t id) const;
  // The entry without a new reference (null outside the table).
  IInterfaceBase* peek(int32_t id) const;
  // Drops the entry's reference.
  void release(int32_t id);
  // Drops every entry but `keepId` (-1: drops all).
  void releaseAll(int32_t keepId = -1);

 private:
  vitrel::SmartPtr<IInterfaceBase> m_entries[kMapFacetTableSize];
};

// Stops the process unless `facet` answers `id` (an impossible state: a
// facet table entry that answers another id).
void CheckFacetIdOrDie(const IInterfaceBase* facet, int32_t id);

// Asks `view` for facet `id` (IMapView::getInterfaceInner) and returns it
// with the caller's reference; empty without a view, for an empty entry or
// for an id outside the table. A facet that answers another id, or a dead
// facet, stops the process.
vitrel::SmartPtr<IInterfaceBase> GetMapFacet(IMapView* view, int32_t id);

template <class T>
vitrel::SmartPtr<T> GetTypedMapFacet(IMapView* view, int32_t id) {
  vitrel::SmartPtr<IInterfaceBase> facet = GetMapFacet(view, id);
  return vitrel::SmartPtr<T>(static_cast<T*>(facet.Detach()), vitrel::AdoptRef());
}

// Typed getters, one per facet id (the overlays facet's is
// GetMapOverlaysOperator, with the facet).
vitrel::SmartPtr<MapStyleElementsOperatorImpl> GetMapStyleElementsOperator(IMapView* view);
vitrel::SmartPtr<OverlayTextureHandler> GetMapBusinessMessageFacet(IMapView* view);
vitrel::SmartPtr<CMapBusinessDataOperatorImpl> GetMapBusinessDataOperator(IMapView* view);
vitrel::SmartPtr<CMapViewStatesOperatorImpl> GetMapViewStatesOperator(IMapView* view);
vitrel::SmartPtr<CMapAnimationsOperatorImpl> GetMapAnimationsOperator(IMapView* view);
vitrel::SmartPtr<CMapMessageManager> GetMapMessageManager(IMapView* view);

}  // namespace veld
