// The style-elements facet of a map view (kFacetStyleElements). Style businesses are not
// part of this build: the facet takes its view at the end of the view's
// initialisation and is shut down with its resources.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/base_api/interface_base.h"

namespace veld {

class IMapView;

// Placeholder: keeps its view and a ready flag; handles no style elements
// yet.
class MapStyleElementsOperatorImpl : public IInterfaceBase {
 public:
  explicit MapStyleElementsOperatorImpl(IMapView* view) : m_view(view) {}
  ~MapStyleElementsOperatorImpl() override {}

  int32_t getInterfaceId() const override { return kFacetStyleElements; }

  // End of InitMapStateAndRes: the view is ready.
  void setView(IMapView* view) {
    m_view = view;
    m_ready.store(true);
  }
  void shutdown() { m_ready.store(false); }
  bool isReady() const { return m_ready.load(); }

  IMapView* getView() const { return m_view; }

 private:
  IMapView* m_view;
  std::atomic<bool> m_ready{false};
};

}  // namespace veld
