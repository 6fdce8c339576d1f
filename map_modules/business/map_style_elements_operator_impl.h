// The style-elements facet of a map view (kFacetStyleElements): host
// businesses open and close their element containers and replace their
// elements through it. The facet takes its view at the end of the view's
// initialisation and is shut down with its resources; it creates the view's
// elements manager on first use.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/map_style_elements_manager.h"

namespace veld {

class IMapView;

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

  // The view's elements manager, made on first use.
  std::shared_ptr<MapStyleElementsManager> getManager();

  // Opens and closes the containers of businesses.
  void openBusiness(const std::vector<std::string>& names);
  void closeBusiness(const std::vector<std::string>& names);
  // Replaces the elements of an open business and records `text` with
  // them; false when the business is not open.
  // Placeholder: takes label items that are already made; the parse task
  // that makes point labels from the host's encoded scene data is not part
  // of this build.
  bool updateElements(const std::string& name, const std::vector<StyleElementRef>& elements, const std::string& text);

 private:
  IMapView* m_view;
  std::atomic<bool> m_ready{false};
  std::mutex m_managerLock;
  std::shared_ptr<MapStyleElementsManager> m_manager;
};

}  // namespace veld
