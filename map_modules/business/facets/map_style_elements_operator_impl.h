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

#include <functional>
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

// Loads the point records of decoded element data for a style name.
using StyleElementSceneLoader = std::function<bool(const std::vector<uint8_t>& bytes, const std::string& styleName,
                                                   std::vector<StyleElementPoint>& points)>;

// Makes and updates the point label items of element points.
class StyleElementItemMaker {
 public:
  virtual ~StyleElementItemMaker() = default;
  // The key an item of this maker was made with.
  virtual uint64_t KeyOf(BaseLabelItem* item) = 0;
  // A new item at the view's zoom level (null: none, e.g. no style record
  // for the point), carrying the key, the module value and the look.
  virtual StyleElementRef Create(const StyleElementPoint& point, uint64_t key, int32_t moduleValue,
                                 const StyleElementPointLook& look, int32_t zoom) = 0;
  // Re-binds an existing item's style and applies the look.
  virtual void Update(BaseLabelItem* item, const StyleElementPoint& point, const StyleElementPointLook& look,
                      int32_t zoom) = 0;
  virtual void ApplyNote(BaseLabelItem* item, const StyleElementNote& note) = 0;
};

// What the view gives the facet when it binds it (the view side of the
// label and style systems, which sit above the facet): the scene loader and
// item maker of the parse tasks, the view's current style name, the
// registration of the elements manager with the view's label controller,
// and the label refresh after a commit. The functions run on the view's
// logic thread; an empty one does nothing (and gives an empty name).
struct StyleElementsViewServices {
  StyleElementSceneLoader loader;
  std::shared_ptr<StyleElementItemMaker> maker;
  std::function<std::string()> styleName;
  std::function<void(const std::weak_ptr<MapStyleElementsManager>& manager)> registerManager;
  std::function<void()> refreshLabels;
};

// One element update of a business: builds the items of the points its
// elements name, updates in place the container's items whose points are
// named again, and replaces the container's items with both.
class MapStyleElementsParseTask {
 public:
  // Without a loader no data loads; without a maker no item is made.
  MapStyleElementsParseTask(std::string business, std::shared_ptr<MapStyleElementsContainer> container,
                            std::vector<MapStyleElementData> elements, StyleElementSceneLoader loader = nullptr,
                            std::shared_ptr<StyleElementItemMaker> maker = nullptr);

  void setStyleMark(std::shared_ptr<const StyleElementsStyleMark> mark) { m_styleMark = std::move(mark); }
  // `zoom` is the view's current zoom level (negative: no items are made
  // or updated). The container changes only when `onLogicThread`. Answers
  // the number of elements whose data loaded. Elements whose data is empty
  // or does not load, and properties or notes that are not their JSON
  // objects, are refused with their log lines; the rest goes on.
  int32_t run(int32_t zoom, bool onLogicThread);
  const std::shared_ptr<const StyleElementsStyleMark>& styleMark() const { return m_styleMark; }

  const std::string& business() const { return m_business; }

 private:
  struct Update {
    StyleElementRef item;
    StyleElementPoint point;
    std::shared_ptr<const StyleElementPropertiesMap> properties;
    std::shared_ptr<const StyleElementNotesMap> notes;
  };

  std::string m_business;
  std::shared_ptr<MapStyleElementsContainer> m_container;
  std::shared_ptr<const StyleElementsStyleMark> m_styleMark;
  std::vector<MapStyleElementData> m_elements;
  StyleElementSceneLoader m_loader;
  std::shared_ptr<StyleElementItemMaker> m_maker;
};

class MapStyleElementsOperatorImpl : public IInterfaceBase {
 public:
  explicit MapStyleElementsOperatorImpl(IMapView* view) : m_view(view) {}
  // The view's services (see above); the view installs them before it
  // binds the facet. Without them no scene data loads and no item is made.
  void setViewServices(StyleElementsViewServices services);
  // Replaces only the scene loader and the item maker (tests).
  void setParseServices(StyleElementSceneLoader loader, std::shared_ptr<StyleElementItemMaker> maker);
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
  // The style mark of the last element update that ran (the style name the
  // view showed then); empty before one ran or without a manager.
  std::string getStyleName() const;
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

  // The view's services, copied under the lock.
  StyleElementsViewServices services() const;

  mutable std::mutex m_lock;
  IMapView* m_view;
  bool m_bound = false;
  std::shared_ptr<MapStyleElementsManager> m_manager;
  // The style mark of the facet: made with the manager, replaced by each
  // update's mark as it runs (the update tasks share the slot).
  struct MarkSlot {
    mutable std::mutex lock;
    std::shared_ptr<const StyleElementsStyleMark> mark;  // guarded by lock
  };
  std::shared_ptr<MarkSlot> m_styleMark = std::make_shared<MarkSlot>();
  StyleElementsViewServices m_services;
};

}  // namespace veld
