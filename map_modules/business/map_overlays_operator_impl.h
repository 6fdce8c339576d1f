// The overlays facet of a map view (facet 11). The overlay framework is not
// part of this build: the facet is created, initialised and shut down with
// the view and holds no overlays.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/business/interface_base.h"

namespace veld {

class CMapView;

class CMapOverlaysOperatorImpl : public IInterfaceBase {
 public:
  explicit CMapOverlaysOperatorImpl(CMapView* view) : m_view(view) {}
  ~CMapOverlaysOperatorImpl() override {}

  int32_t getInterfaceId() const override { return kFacetOverlays; }

  // Initialisation after construction (createFacets).
  void init() { m_initialised.store(true); }
  void initOverlayScene() {}
  void shutdown() { m_initialised.store(false); }
  bool isInitialised() const { return m_initialised.load(); }
  int32_t getOverlayCount() const { return 0; }

  CMapView* getView() const { return m_view; }

 private:
  CMapView* m_view;
  std::atomic<bool> m_initialised{false};
};

}  // namespace veld
