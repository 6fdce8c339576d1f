/*
 * Turns a business's encoded elements into label items and swaps them into that business's
 * container. A host call checks the binding, manager, view and container on its own thread, then
 * posts a task to the view's logic thread, where the style name and zoom are read and the parse
 * task runs. Containers must be opened before they can be updated. The facet's lock guards the
 * view, the manager and the services; the style mark sits in a separately locked slot, so a queued
 * task can write it without touching the facet.
 */
#include "map_modules/business/facets/map_style_elements_operator_impl.h"

#include <unordered_map>
#include <unordered_set>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/smartmap/smart_map_text.h"
#include "render/base/log.h"

namespace veld {

MapStyleElementsParseTask::MapStyleElementsParseTask(std::string business,
                                                     std::shared_ptr<MapStyleElementsContainer> container,
                                                     std::vector<MapStyleElementData> elements,
                                                     StyleElementSceneLoader loader,
                                                     std::shared_ptr<StyleElementItemMaker> maker)
    : m_business(std::move(business)),
      m_container(std::move(container)),
      m_elements(std::move(elements)),
      m_loader(std::move(loader)),
      m_maker(std::move(maker)) {}

// Works in two phases. The loop over the elements makes new items and merely collects updates for
// existing ones; after the thread check the updates are applied and the container is replaced. A
// run off the logic thread therefore returns its count with the container and its items untouched,
// and the items it made are let go.
int32_t MapStyleElementsParseTask::run(int32_t zoom, bool onLogicThread) {
  if (!m_container) return 0;
  void* self = static_cast<void*>(this);
  const std::string styleName = m_styleMark ? m_styleMark->styleName : std::string();
  // Read from the container's text, so the caller must set the module name on the container before
  // it calls run.
  const int32_t moduleValue =
      m_container->GetText() == kStyleElementsRecommendModule ? kStyleElementsRecommendModuleValue : 0;

  // Index of the container's present items by the key their maker gave them. Without a maker it
  // stays empty, so no update is collected and the update loop below can use m_maker unchecked.
  std::unordered_map<uint64_t, StyleElementRef> existing;
  std::vector<StyleElementRef> current;
  m_container->GetElements(current);
  for (const StyleElementRef& item : current) {
    if (item && m_maker) existing[m_maker->KeyOf(item.Get())] = item;
  }

  std::vector<StyleElementRef> made;
  std::vector<Update> updates;
  bool creating = true;
  int32_t loaded = 0;
  for (const MapStyleElementData& element : m_elements) {
    if (element.data.empty()) continue;
    // Undecodable data gives no bytes and is refused before the loader is called. With three
    // elements, one empty, one undecodable and one good, run answers 1; the empty one is passed
    // over without a log line.
    const std::vector<uint8_t> bytes = decodeVariantBase64(element.data);
    std::vector<StyleElementPoint> points;
    if (bytes.empty() || !m_loader || !m_loader(bytes, styleName, points)) {
      VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Element data of business: %s does not load.", self,
                  m_business.c_str());
      continue;
    }
    ++loaded;
    // Held by shared pointer because the collected updates outlive this pass of the loop; the
    // updates of one element share its two maps.
    auto properties = std::make_shared<StyleElementPropertiesMap>();
    if (ParseStyleElementProperties(element.properties, *properties)) {
      VITREL_LOGI(kStyleElementsLogTag, "[this=%p]Element properties json : %s", self, element.properties.c_str());
    } else if (!element.properties.empty()) {
      VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Element properties json refused for business: %s", self,
                  m_business.c_str());
    }
    auto notes = std::make_shared<StyleElementNotesMap>();
    if (!ParseStyleElementNotes(element.extNotes, *notes) && !element.extNotes.empty()) {
      VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Element notes json refused for business: %s", self,
                  m_business.c_str());
    }
    for (const StyleElementPoint& point : points) {
      if (point.skipped) continue;
      // Must be the same key that Create receives, since KeyOf later returns it to match the point
      // with its item.
      const uint64_t key = StyleElementPointKey(point.id);
      auto found = existing.find(key);
      if (found != existing.end()) {
        updates.push_back({found->second, point, properties, notes});
        continue;
      }
      // Cleared by the first new point met with a negative zoom, so the warning appears once per
      // run. The loop goes on, because later points may still name existing items that have to be
      // kept.
      if (!creating) continue;
      if (zoom < 0) {
        VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Zoomer: %d is invalid when create new point.", self, zoom);
        creating = false;
        continue;
      }
      if (!m_maker) continue;
      auto entry = properties->find(point.id);
      const StyleElementPointLook look =
          StyleElementLookOf(point, entry != properties->end() ? &entry->second : nullptr);
      StyleElementRef item = m_maker->Create(point, key, moduleValue, look, zoom);
      if (!item) continue;
      auto note = notes->find(point.id);
      if (note != notes->end()) m_maker->ApplyNote(item.Get(), note->second);
      made.push_back(item);
    }
  }

  if (!onLogicThread) return loaded;
  std::vector<StyleElementRef> kept;
  if (zoom < 0 && !updates.empty()) {
    VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Zoomer: %d is invalid when update exist points.", self, zoom);
  } else {
    // Applied in the order the points came, so when two points name one item the later look and
    // note are the ones left on it.
    for (const Update& update : updates) {
      auto entry = update.properties->find(update.point.id);
      const StyleElementPointLook look =
          StyleElementLookOf(update.point, entry != update.properties->end() ? &entry->second : nullptr);
      m_maker->Update(update.item.Get(), update.point, look, zoom);
      auto note = update.notes->find(update.point.id);
      if (note != update.notes->end()) {
        m_maker->ApplyNote(update.item.Get(), note->second);
        VITREL_LOGI(kStyleElementsLogTag, "[this=%p]Updated exist point: %s .", self, update.item->name.c_str());
      }
    }
  }
  // The same item may be named by several points: it is kept once.
  std::unordered_set<BaseLabelItem*> seen;
  // New items go first, then the updated ones. If the container holds A and B, and the points name
  // A twice and a new C, the result is C, A: B was not named and is dropped. With a negative zoom
  // the named items are still kept, just not changed.
  for (const StyleElementRef& item : made) kept.push_back(item);
  for (const Update& update : updates) {
    if (seen.insert(update.item.Get()).second) kept.push_back(update.item);
  }
  m_container->SetElements(kept);
  return loaded;
}

void MapStyleElementsOperatorImpl::setViewServices(StyleElementsViewServices services) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_services = std::move(services);
}

// Leaves the style name, manager registration and label refresh functions as they were. An update
// already posted keeps the loader and maker it copied.
void MapStyleElementsOperatorImpl::setParseServices(StyleElementSceneLoader loader,
                                                    std::shared_ptr<StyleElementItemMaker> maker) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_services.loader = std::move(loader);
  m_services.maker = std::move(maker);
}

StyleElementsViewServices MapStyleElementsOperatorImpl::services() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_services;
}

void MapStyleElementsOperatorImpl::bindView(IMapView* view) {
  if (view == nullptr) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_view = view;
  m_bound = true;
}

void MapStyleElementsOperatorImpl::unbindView() {
  std::shared_ptr<MapStyleElementsManager> manager;
  std::function<void(const std::weak_ptr<MapStyleElementsManager>&)> registerManager;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    {
      // The slot's lock is taken inside the facet's lock, here and in ensureManager. Code holding
      // the slot's lock must not take the facet's lock, or the two could deadlock.
      std::lock_guard<std::mutex> markLock(m_styleMark->lock);
      m_styleMark->mark = nullptr;
    }
    m_bound = false;
    // The move leaves m_manager null, so a second unbind, such as the destructor's after shutdown,
    // finds no manager and posts nothing.
    manager = std::move(m_manager);
    if (manager) registerManager = m_services.registerManager;
  }
  // The label controller lets the manager go (it holds it weakly, so the
  // labels stop with the last reference either way).
  if (registerManager) post([registerManager] { registerManager(std::weak_ptr<MapStyleElementsManager>()); });
  // Dropped outside the lock: the last reference may take a while.
  manager = nullptr;
}

bool MapStyleElementsOperatorImpl::isReady() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_bound;
}

IMapView* MapStyleElementsOperatorImpl::getView() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_view;
}

// The check and the creation happen under one lock, so callers racing on first use get a single
// manager. The registration is posted after the lock is released and carries a weak pointer, so a
// waiting task does not keep the manager alive.
bool MapStyleElementsOperatorImpl::ensureManager() {
  std::weak_ptr<MapStyleElementsManager> made;
  std::function<void(const std::weak_ptr<MapStyleElementsManager>&)> registerManager;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_manager) return true;
    if (!m_bound) return false;
    m_manager = std::make_shared<MapStyleElementsManager>();
    {
      std::lock_guard<std::mutex> markLock(m_styleMark->lock);
      m_styleMark->mark = std::make_shared<StyleElementsStyleMark>();
    }
    made = m_manager;
    registerManager = m_services.registerManager;
  }
  // The label controller takes the manager on the logic thread.
  if (registerManager) post([registerManager, made] { registerManager(made); });
  return true;
}

std::string MapStyleElementsOperatorImpl::getStyleName() const {
  std::lock_guard<std::mutex> lock(m_styleMark->lock);
  return m_styleMark->mark ? m_styleMark->mark->styleName : std::string();
}

std::shared_ptr<MapStyleElementsManager> MapStyleElementsOperatorImpl::getManager() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_manager;
}

// Takes the facet's lock through getView, and that mutex is not recursive: callers must release it
// first, which is why they copy what they need under the lock and post afterwards. Without a view
// the task is dropped.
void MapStyleElementsOperatorImpl::post(std::function<void()> task) {
  IMapView* view = getView();
  if (view != nullptr) view->postTask(kExecutorLogical, task, 0, nullptr);
}

void MapStyleElementsOperatorImpl::openBusiness(const std::vector<std::string>& names) {
  if (!ensureManager()) {
    VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Elements manager is NULL.", static_cast<void*>(this));
    return;
  }
  std::shared_ptr<MapStyleElementsManager> manager = getManager();
  // The task holds a strong reference, so the manager lives until the task has run, even if the
  // facet is unbound meanwhile.
  post([manager, names] { manager->createBusinessContainers(names); });
}

void MapStyleElementsOperatorImpl::closeBusiness(const std::vector<std::string>& names) {
  if (!ensureManager()) {
    VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Elements manager is NULL.", static_cast<void*>(this));
    return;
  }
  std::shared_ptr<MapStyleElementsManager> manager = getManager();
  post([manager, names] { manager->removeBusinessContainers(names); });
}

void MapStyleElementsOperatorImpl::updateElements(const std::string& business, const std::string& moduleName,
                                                  const std::vector<MapStyleElementData>& elements) {
  void* self = static_cast<void*>(this);
  if (business.empty()) {
    VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Params is not satisfy conditions.", self);
    return;
  }
  if (!ensureManager()) {
    VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Elements manager is NULL.", self);
    return;
  }
  IMapView* view = getView();
  if (view == nullptr || view->GetMapEnv() == nullptr) {
    VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Framework is NULL for business: %s", self, business.c_str());
    return;
  }
  // Looked up on the calling thread, while openBusiness creates containers in a posted task: an
  // update is refused until that task has run.
  std::shared_ptr<MapStyleElementsContainer> container = getManager()->FindContainer(business);
  if (!container) {
    VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Elements container is NULL for business: %s", self, business.c_str());
    return;
  }
  const StyleElementsViewServices viewServices = services();
  auto task = std::make_shared<MapStyleElementsParseTask>(business, container, elements, viewServices.loader,
                                                          viewServices.maker);
  std::function<std::string()> styleName = viewServices.styleName;
  std::function<void()> refreshLabels = viewServices.refreshLabels;
  std::shared_ptr<MarkSlot> slot = m_styleMark;
  // The slot is captured by shared pointer, so storing the mark does not depend on the facet still
  // existing; self is used just as an address in the log line.
  post([slot, self, view, task, container, business, moduleName, styleName, refreshLabels] {
    VITREL_LOGI(kStyleElementsLogTag, "[this=%p]Elements update for business: %s", self, business.c_str());
    // The points are looked up in the style the view shows now: the mark
    // {0, 1, style name}, kept as the facet's.
    auto mark = std::make_shared<StyleElementsStyleMark>();
    if (styleName) mark->styleName = styleName();
    {
      std::lock_guard<std::mutex> lock(slot->lock);
      slot->mark = mark;
    }
    // The mark and the module name must both be set before run, which reads them at its start.
    task->setStyleMark(mark);
    container->SetText(moduleName);
    IMapViewPosture* posture = view->getPosture();
    // A fractional level is cut to a whole one, 17.8 to 17; without a posture -1 tells run to make
    // and update nothing.
    const int32_t zoom = posture != nullptr ? static_cast<int32_t>(posture->getZoomLevel()) : -1;
    const bool onLogicThread = view->isOnLogicThread();
    task->run(zoom, onLogicThread);
    if (onLogicThread && refreshLabels) refreshLabels();
  });
  view->RequireMapRender(kStyleElementsRenderReason);
  VITREL_LOGI(kStyleElementsLogTag, "[this=%p]Business: %s triggered data update.", self, business.c_str());
}

// Works at once on the calling thread, with no posted task, label refresh or render request; the
// items are stored as given, without matching them against the present ones.
bool MapStyleElementsOperatorImpl::updateElements(const std::string& business,
                                                  const std::vector<StyleElementRef>& items,
                                                  const std::string& moduleName) {
  if (!ensureManager()) return false;
  std::shared_ptr<MapStyleElementsContainer> container = getManager()->FindContainer(business);
  if (!container) return false;
  container->SetText(moduleName);
  container->SetElements(items);
  return true;
}

}  // namespace veld
