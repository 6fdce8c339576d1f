// The style-elements facet of a map view (kFacetStyleElements): host
// businesses open and close their element containers and hand over their
// elements through it. The view binds the facet when it starts and unbinds
// it when it destroys its resources; the facet creates the view's elements
// manager on first use while bound, and refuses (logging) every call that
// needs the manager while unbound.
//
// Threads: host calls come on any thread; the binding and the creation of
// the manager are under the facet's lock. Container work runs in tasks
// posted to the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/map_style_elements_data.h"
#include "map_modules/business/map_style_elements_manager.h"

namespace veld {

class IMapView;

// The style the facet's parse tasks look point styles up for: two words
// (0 and 1) and the style name.
struct StyleElementsStyleMark {
  int32_t first = 0;
  int32_t second = 1;
  std::string styleName;
};

// One element update of a business, run on the view's logic thread.
class MapStyleElementsParseTask {
 public:
  MapStyleElementsParseTask(std::string business, std::shared_ptr<MapStyleElementsContainer> container,
                            std::vector<MapStyleElementData> elements)
      : m_business(std::move(business)), m_container(std::move(container)), m_elements(std::move(elements)) {}

  void setStyleMark(std::shared_ptr<const StyleElementsStyleMark> mark) { m_styleMark = std::move(mark); }
  // The number of elements whose data decoded and loaded.
  // Placeholder: element scene data does not load in this build (see
  // LoadStyleElementScene), so no point label items are made and the
  // container keeps its items.
  int32_t run();

  const std::string& business() const { return m_business; }
  const std::vector<MapStyleElementData>& elements() const { return m_elements; }

 private:
  std::string m_business;
  std::shared_ptr<MapStyleElementsContainer> m_container;
  std::shared_ptr<const StyleElementsStyleMark> m_styleMark;
  std::vector<MapStyleElementData> m_elements;
};

class MapStyleElementsOperatorImpl : public IInterfaceBase {
 public:
  explicit MapStyleElementsOperatorImpl(IMapView* view) : m_view(view) {}
  ~MapStyleElementsOperatorImpl() override { unbindView(); }

  int32_t getInterfaceId() const override { return kFacetStyleElements; }
  int32_t getFacetId() const { return kFacetStyleElements; }
  std::string getElementsVersion() const { return kStyleElementsVersion; }

  // The view has started: the facet takes it. Null binds nothing.
  void bindView(IMapView* view);
  // The view destroys its resources: drops the manager and the view.
  void unbindView();
  // The view's names for the two steps above.
  void setView(IMapView* view) { bindView(view); }
  void shutdown() { unbindView(); }
  bool isReady() const;
  IMapView* getView() const;

  // True when the manager exists or was made now; false while unbound.
  bool ensureManager();
  // The manager; null until ensureManager made it.
  std::shared_ptr<MapStyleElementsManager> getManager() const;

  // Open and close the containers of businesses (in a posted task).
  void openBusiness(const std::vector<std::string>& names);
  void closeBusiness(const std::vector<std::string>& names);
  // Hands the elements of an open business to a parse task posted to the
  // logic thread and asks for a render.
  void updateElements(const std::string& business, const std::string& moduleName,
                      const std::vector<MapStyleElementData>& elements);
  // Replaces the elements of an open business with label items that are
  // already made and records `moduleName` with them; false when the
  // business is not open or the manager cannot be had.
  bool updateElements(const std::string& business, const std::vector<StyleElementRef>& items,
                      const std::string& moduleName);

 private:
  void post(std::function<void()> task);

  mutable std::mutex m_lock;
  IMapView* m_view;
  bool m_bound = false;
  std::shared_ptr<MapStyleElementsManager> m_manager;
  std::shared_ptr<StyleElementsStyleMark> m_styleMark;
};

}  // namespace veld
