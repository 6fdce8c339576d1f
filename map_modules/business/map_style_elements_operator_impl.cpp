/*
 * Connects host calls to the elements manager, which exists only between a bind and an unbind.
 * Opening, closing and parsing are posted to the view, while the container lookup for an update
 * happens at once in the calling thread. Posted tasks hold shared references to the manager or
 * container, so they can finish after the facet has let go of them. The overload taking finished
 * label items skips the posting and writes straight to the container.
 */
#include "map_modules/business/map_style_elements_operator_impl.h"

#include "labels/smartmap/smart_map_text.h"
#include "map_modules/base_api/i_map_view.h"
#include "render/base/log.h"

namespace veld {

// Elements with empty data, data that decodes to nothing or a scene that fails to load are skipped
// and not counted; the rest still run. The points live only for one iteration.
int32_t MapStyleElementsParseTask::run() {
  if (!m_container) return 0;
  const std::string styleName = m_styleMark ? m_styleMark->styleName : std::string();
  int32_t loaded = 0;
  for (const MapStyleElementData& element : m_elements) {
    if (element.data.empty()) continue;
    const std::vector<uint8_t> bytes = decodeVariantBase64(element.data);
    std::vector<StyleElementPoint> points;
    if (bytes.empty() || !LoadStyleElementScene(bytes, styleName, points)) continue;
    ++loaded;
  }
  return loaded;
}

// The constructor stores a view pointer without binding it, so this call is what lets
// ensureManager create a manager.
void MapStyleElementsOperatorImpl::bindView(IMapView* view) {
  if (view == nullptr) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_view = view;
  m_bound = true;
}

void MapStyleElementsOperatorImpl::unbindView() {
  std::shared_ptr<MapStyleElementsManager> manager;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_styleMark = nullptr;
    m_bound = false;
    // The move leaves the member null, so a later bind starts with a new manager that has no
    // containers. Tasks already posted keep the old one alive until they finish.
    manager = std::move(m_manager);
  }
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

// Test and creation share one lock hold, so threads calling together end up with one manager.
bool MapStyleElementsOperatorImpl::ensureManager() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_manager) return true;
  if (!m_bound) return false;
  m_manager = std::make_shared<MapStyleElementsManager>();
  m_styleMark = std::make_shared<StyleElementsStyleMark>();
  return true;
}

std::shared_ptr<MapStyleElementsManager> MapStyleElementsOperatorImpl::getManager() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_manager;
}

// The pointer is copied out first, so the facet's lock is not held during postTask. Without a view
// the task is dropped silently.
void MapStyleElementsOperatorImpl::post(std::function<void()> task) {
  IMapView* view = getView();
  if (view != nullptr) view->postTask(kExecutorLogical, task, 0, nullptr);
}

// The container exists only once the posted task has run. An updateElements call made before that
// finds no container and is refused, so the host has to let the opening take effect first.
void MapStyleElementsOperatorImpl::openBusiness(const std::vector<std::string>& names) {
  if (!ensureManager()) {
    VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Elements manager is NULL.", static_cast<void*>(this));
    return;
  }
  std::shared_ptr<MapStyleElementsManager> manager = getManager();
  post([manager, names] { manager->createBusinessContainers(names); });
}

void MapStyleElementsOperatorImpl::closeBusiness(const std::vector<std::string>& names) {
  if (!ensureManager()) {
    VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Elements manager is NULL.", static_cast<void*>(this));
    return;
  }
  std::shared_ptr<MapStyleElementsManager> manager = getManager();
  // Captures the manager and not the facet, so the task does not depend on the facet's lifetime.
  post([manager, names] { manager->removeBusinessContainers(names); });
}

void MapStyleElementsOperatorImpl::updateElements(const std::string& business, const std::string& moduleName,
                                                  const std::vector<MapStyleElementData>& elements) {
  // The posted task uses this pointer for its log line only and does not dereference it.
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
  std::shared_ptr<MapStyleElementsContainer> container = getManager()->FindContainer(business);
  if (!container) {
    VITREL_LOGW(kStyleElementsLogTag, "[this=%p]Elements container is NULL for business: %s", self, business.c_str());
    return;
  }
  // The container is resolved here, not when the task runs. If the business is closed in between,
  // the task still works on the container it holds, which the manager no longer lists.
  auto task = std::make_shared<MapStyleElementsParseTask>(business, container, elements);
  post([self, task, container, business, moduleName] {
    VITREL_LOGI(kStyleElementsLogTag, "[this=%p]Elements update for business: %s", self, business.c_str());
    // Placeholder: the view's current style name is not read here; the
    // mark carries an empty name.
    task->setStyleMark(std::make_shared<StyleElementsStyleMark>());
    // Recorded before the run, so the text changes even when no element loads.
    container->SetText(moduleName);
    task->run();
  });
  view->RequireMapRender(kStyleElementsRenderReason);
  VITREL_LOGI(kStyleElementsLogTag, "[this=%p]Business: %s triggered data update.", self, business.c_str());
}

// Runs in the calling thread and neither logs nor requests a render. The items become visible with
// the next visibility update. An empty business name gives false, since no container is created
// under one.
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
