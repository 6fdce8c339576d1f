/*
 * Connects smart-map scenes to one view: it opens and culls them, answers their questions about
 * camera, tiles and configuration, and passes their reports on to the view's observers. Scenes
 * come from two places, the list owned here and the controller's nodes, and lookups go through the
 * own list first. Each dynamic scene frame culls both groups through one shared frame record and
 * then gives the controller's smart interface its logic frame. Style and image lookups are lent to
 * the view's scene styles as callbacks, which the destructor withdraws before the scenes go.
 * Highlight, label animation and configuration access services complete the set.
 */
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"

#include <algorithm>
#include <utility>

#include "glyph/resource/map_image.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/visible_area.h"
#include "map_base/core/param/core_frame_requests.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_modules/business/track_utilities.h"
#include "map_modules/framework/overlay_scene/overlay_scene_services.h"
#include "map_modules/framework/smart_touch/smart_message_proxy.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view_framework/binders/orvo_binder_events.h"
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "smartmap/animation/template_label_animation.h"
#include "smartmap/kml_parser.h"
#include "smartmap/scene/smart_config_scene.h"
#include "smartmap/service/smart_interface.h"
#include "smartmap/service/smart_map_controller.h"
#include "smartmap/smart_resource_manager.h"
#include "smartmap/smart_styles.h"

namespace veld {

// Without a dynamic scene the constructor ends early: no hook, sink or style source is installed
// and m_styles stays null, which is why the destructor tests the two pointers separately. The
// scene-event object is fetched before that return, so it is available either way.
MapViewSmartScenes::MapViewSmartScenes(vitrel::Framework* framework, smartmap::DynamicScene* dynamicScene,
                                       MapViewObserverMgr* observers, int32_t engineId,
                                       smartmap::SmartDataAccessHost::BaseUrl baseUrl)
    : m_framework(framework),
      m_dynamicScene(dynamicScene),
      m_observers(observers),
      m_engineId(engineId),
      m_access(maco::GetDataAccessMgr(framework), std::move(baseUrl)),
      m_configAccess(framework),
      m_evaluate(framework, nullptr, nullptr, std::function<void()>()),
      m_layers(framework),
      m_renderObjects(framework) {
  // The scene-event object the view's scenes register their receivers with.
  m_sceneEvents = vitrel::SceneEventsOf(framework);
  if (m_dynamicScene == nullptr) return;
  // This object's own hook and sink: another host of the scene keeps its.
  m_dynamicScene->addFrameHook(this);
  m_dynamicScene->addLayerSink(&m_layers);
  m_styles = SmartSceneStylesOf(framework);
  if (m_styles != nullptr) {
    // These callbacks capture this object, and the sources are registered under its address. That
    // address is the key the destructor uses to take them back, so it must run while the object is
    // still whole.
    SmartSceneStyles::SceneSources sources;
    sources.style = [this](int64_t key, int32_t state, FlatStyle* out) { return findStyle(key, state, out); };
    // Same lookup as the normal style, but under the highlight pair of the style map.
    sources.highlight = [this](int64_t key, int32_t state, FlatStyle* out) {
      return findStyle(key, state, out, smartmap::kHighlightStylePair);
    };
    sources.pointStyles = [this](int64_t key, const std::string& pair, std::vector<smartmap::SmartStylePtr>& out) {
      findPointStyles(key, pair, out);
    };
    sources.labelImages = [this](const std::string& name) { return findImage(name); };
    m_styles->addSceneSources(this, std::move(sources));
  }
}

// The hook, the sink and the style sources go first, so that no frame or style lookup can arrive
// while closeAll drops the scenes. The sink is a member of this object and must be unregistered
// before it is destroyed.
MapViewSmartScenes::~MapViewSmartScenes() {
  if (m_dynamicScene != nullptr) {
    m_dynamicScene->removeFrameHook(this);
    m_dynamicScene->removeLayerSink(&m_layers);
  }
  if (m_styles != nullptr) m_styles->removeSceneSources(this);
  closeAll();
}

// Writes to out only on success, and then only the colour. Records are walked in the order the
// scene lists them and the first data style wins; other kinds of style are skipped by the cast.
// m_styleRecords is a scratch list, emptied before each scene is searched and again at the end so
// that no records linger between calls.
bool MapViewSmartScenes::findStyle(int64_t styleKey, int32_t styleState, FlatStyle* out, const char* pair) {
  (void)styleState;
  bool found = false;
  auto look = [&](smartmap::CZvSmartKMLScene* scene) {
    // The controller's walk has no way to stop early, so once a style is found the remaining calls
    // fall through here.
    if (found || scene == nullptr) return;
    m_styleRecords.clear();
    smartmap::FindSceneStyleRecords(*scene, static_cast<uint64_t>(styleKey), pair, m_styleRecords);
    for (const smartmap::SmartStylePtr& record : m_styleRecords) {
      for (const auto& style : record->styles()) {
        const auto* data = dynamic_cast<const smartmap::CZvSmartDataStyle*>(style.Get());
        if (data == nullptr) continue;
        out->color = static_cast<int32_t>(data->m_nColor);
        found = true;
        return;
      }
    }
  };
  for (auto& scene : m_scenes) look(scene.get());
  if (m_controller != nullptr) m_controller->forEachScene([&](smartmap::SmartSceneNode& node) { look(node.scene()); });
  m_styleRecords.clear();
  return found;
}

// A visitor returning true ends the search. The own list is left at once, without touching the
// controller; the controller's walk runs to its end, but the done flag keeps the visitor from
// being called again.
void MapViewSmartScenes::forEachOpenScene(const std::function<bool(smartmap::CZvSmartKMLScene&)>& visit) {
  for (auto& scene : m_scenes) {
    if (scene != nullptr && visit(*scene)) return;
  }
  if (m_controller == nullptr) return;
  bool done = false;
  m_controller->forEachScene([&](smartmap::SmartSceneNode& node) {
    if (!done && node.scene() != nullptr) done = visit(*node.scene());
  });
}

void MapViewSmartScenes::findPointStyles(int64_t styleKey, const std::string& pair,
                                         std::vector<smartmap::SmartStylePtr>& out) {
  forEachOpenScene([&](smartmap::CZvSmartKMLScene& scene) {
    // The size is compared rather than tested for empty because the caller's list may already hold
    // entries. With 2 entries on arrival, a scene that leaves 2 is passed over and one that leaves
    // 5 ends the search.
    const size_t before = out.size();
    smartmap::FindSceneStyleRecords(scene, static_cast<uint64_t>(styleKey), pair, out);
    return out.size() != before;
  });
}

std::shared_ptr<zrc::CZvMapImage> MapViewSmartScenes::findImage(const std::string& name) {
  std::shared_ptr<zrc::CZvMapImage> found;
  forEachOpenScene([&](smartmap::CZvSmartKMLScene& scene) {
    // Each visited scene overwrites the result, so it stays null until a scene has the image, and
    // that hit ends the search.
    found = smartmap::FindSceneImage(scene, name);
    return found != nullptr;
  });
  return found;
}

// The scene is built with pointers to this object and its data access host. The configuration type
// also receives the configuration access, which the other two do not need.
std::unique_ptr<smartmap::CZvSmartKMLScene> MapViewSmartScenes::makeScene(const smartmap::SceneConfig& config) {
  switch (config.sceneType) {
    case smartmap::kSceneTypeKml:
      return std::make_unique<smartmap::CZvSmartKMLScene>(config, &m_access, this);
    case smartmap::kSceneTypeConfig:
      return std::make_unique<smartmap::CZvSmartConfigScene>(config, &m_access, this, &m_configAccess);
    case smartmap::kSceneTypePackage:
      return std::make_unique<smartmap::CZvSmartPackageScene>(config, &m_access, this);
    default:
      return nullptr;
  }
}

// Zoom 0 stands for having no framework or a camera that is not a map core camera.
float MapViewSmartScenes::zoom() {
  auto* camera = m_framework != nullptr ? dynamic_cast<maco::MapCoreCamera*>(m_framework->GetCamera()) : nullptr;
  return camera != nullptr ? camera->GetZoomLevel() : 0.0f;
}

// On false, longitude and latitude are left as the caller set them.
bool MapViewSmartScenes::mapCenter(double& longitude, double& latitude) {
  auto* camera = m_framework != nullptr ? dynamic_cast<maco::MapCoreCamera*>(m_framework->GetCamera()) : nullptr;
  if (camera == nullptr) return false;
  const vitrel::Vector3d& target = camera->GetTargetPoint();
  veld::Pixel20ToLonLat(target.x, target.y, true, longitude, latitude);
  return true;
}

smartmap::CZvSmartKMLScene* MapViewSmartScenes::openScene(const smartmap::SceneConfig& config) {
  std::unique_ptr<smartmap::CZvSmartKMLScene> scene = makeScene(config);
  if (scene == nullptr) return nullptr;
  // The framework is bound before the scene registers with it, and both happen before the load
  // starts. The scene joins the list only afterwards, so frames do not cull it until it is open.
  scene->bindFramework(m_framework);
  scene->registerWithFramework();
  scene->openScene();
  m_scenes.push_back(std::move(scene));
  // The list keeps ownership; the returned pointer is good until closeAll. Opening further scenes
  // does not invalidate it, since the list moves its owning pointers and not the scenes.
  return m_scenes.back().get();
}

// Stops the whole own list before destroying any of it. The controller's scenes are not touched.
void MapViewSmartScenes::closeAll() {
  for (auto& scene : m_scenes) scene->stop();
  m_scenes.clear();
  m_published = 0;
  // What the last frame attached is not drawn again.
  m_layers.beginAttach();
}

// The frame record is emptied before each scene, so a scene sees no items of the one before it and
// m_published can add up the sizes: scenes publishing 3 and 5 items give 8. A null framework
// argument falls back to the view's own.
void MapViewSmartScenes::onDynamicSceneFrame(vitrel::Framework* framework) {
  m_published = 0;
  for (auto& scene : m_scenes) {
    m_frame.framework = framework != nullptr ? framework : m_framework;
    m_frame.items.clear();
    m_frame.reshownGrids.clear();
    scene->OnCulling(m_frame);
    m_published += m_frame.items.size();
  }
  if (m_controller == nullptr) return;
  m_controller->forEachScene([this, framework](smartmap::SmartSceneNode& node) {
    // A controller node can be without a scene; it is skipped.
    if (node.scene() == nullptr) return;
    m_frame.framework = framework != nullptr ? framework : m_framework;
    m_frame.items.clear();
    m_frame.reshownGrids.clear();
    node.scene()->OnCulling(m_frame);
    m_published += m_frame.items.size();
  });
  // Runs after the culling loops, so the smart interface's logic frame comes once the scenes have
  // published their items.
  if (smartmap::CZvSmartInterfaceImpl* smart = m_controller->getSmartInterface()) {
    smart->onLogicFrame(smartmap::kSmartLogicFrameCode);
  }
}

// The passed engine id is ignored here and in the two reports below; notify sends the view's own
// id instead.
bool MapViewSmartScenes::renderReady(uint32_t engineId, const smartmap::SmartRenderReadyRecord& record) {
  (void)engineId;
  return notify(kBusinessEventSmartRenderReady, &record);
}

bool MapViewSmartScenes::posture(uint32_t engineId, const veld::SmartPostureDesc& desc) {
  (void)engineId;
  return notify(kBusinessEventSmartPosture, &desc);
}

bool MapViewSmartScenes::timeline(uint32_t engineId, const smartmap::SmartTimelineRecord& record) {
  (void)engineId;
  return notify(kBusinessEventSmartTimeline, &record);
}

// The event sits on this stack frame and the payload still belongs to the caller, so an observer
// must copy whatever it wants to keep after the call. True means that an observer manager exists,
// not that some observer handled the event.
bool MapViewSmartScenes::notify(int32_t type, const void* payload) {
  if (m_observers == nullptr) return false;
  MapBusinessEvent event;
  event.type = type;
  event.payload = payload;
  const int32_t viewId = m_engineId;
  m_observers->notifyObservers(
      [viewId, &event](IMapViewObserver* observer) { observer->onBusinessEvent(viewId, event); });
  return true;
}

// False, with the view untouched, when there is no map core camera.
bool MapViewSmartScenes::cullView(smartmap::KmlCullView& view) {
  auto* camera = m_framework != nullptr ? dynamic_cast<maco::MapCoreCamera*>(m_framework->GetCamera()) : nullptr;
  if (camera == nullptr) return false;
  // The framework cannot be null here, because a null one would have given a null camera above.
  vitrel::StateMachine* states = m_framework->GetStateMachine();
  view.showAll = states != nullptr && states->GetBool(vitrel::kBoolStateGlobe);
  // The cast drops the fraction: zoom 17.8 is culled as level 17.
  view.zoom = static_cast<int32_t>(camera->GetZoomLevel());
  // The ground under the screen's corners; a corner above the horizon
  // leaves the whole world (nothing is culled by bounds).
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  const float corners[4][2] = {{0.0f, 0.0f},
                               {static_cast<float>(viewport.width), 0.0f},
                               {0.0f, static_cast<float>(viewport.height)},
                               {static_cast<float>(viewport.width), static_cast<float>(viewport.height)}};
  const double world = static_cast<double>(1LL << maco::kWorldUnitsLevelBits);
  // Starts inside out, with the minimum at the world's far edge and the maximum at 0, so that the
  // first corner replaces both. Corners at x 100, 300, 120 and 280 end as 100 to 300.
  view.screen = {world, world, 0.0, 0.0};
  for (const auto& corner : corners) {
    vitrel::Vector3d ground;
    if (!camera->ScreenToGround(corner[0], corner[1], 0.0, ground)) {
      // Replaces whatever the earlier corners had gathered, since a partial rectangle would cull
      // items that are in sight.
      view.screen = {0.0, 0.0, world, world};
      return true;
    }
    view.screen.minX = std::min(view.screen.minX, ground.x);
    view.screen.minY = std::min(view.screen.minY, ground.y);
    view.screen.maxX = std::max(view.screen.maxX, ground.x);
    view.screen.maxY = std::max(view.screen.maxY, ground.y);
  }
  return true;
}

void MapViewSmartScenes::requireRender(int32_t reason) { ::CoreFrameRequests::RequireRender(m_framework, reason); }

void MapViewSmartScenes::requireFrames(int32_t count) {
  CoreUserParameter* user = maco::GetCoreUserParameter(m_framework);
  // Without user parameters the request is dropped silently.
  if (user != nullptr) user->RequireRenderFrames(count);
}

void MapViewSmartScenes::requireRenderEx(int32_t reason, int32_t frames) {
  ::CoreFrameRequests::RequireRenderEx(m_framework, reason, frames);
}

// Works only for scenes held by the controller. One opened through openScene and not present among
// the controller's nodes is answered with false.
bool MapViewSmartScenes::applyKmlContent(smartmap::CZvSmartKMLScene& scene, uint32_t guid, const std::string& json,
                                         int32_t width, int32_t height) {
  (void)width;
  (void)height;
  if (m_controller == nullptr) return false;
  // The proxy applies a content to the controller's node of the scene.
  smartmap::SmartSceneNode* found = nullptr;
  m_controller->forEachScene([&](smartmap::SmartSceneNode& node) {
    if (node.scene() == &scene) found = &node;
  });
  if (found == nullptr) return false;
  smartmap::CZvSmartMapInterfaceMessageProxy proxy;
  return proxy.setKMLContent(found, m_controller, guid, json);
}

smartmap::DynamicSceneApi* MapViewSmartScenes::components() {
  // Null tells the scenes that there is no dynamic scene to hold components.
  return m_dynamicScene != nullptr ? m_dynamicScene->api() : nullptr;
}

vitrel::Scene* MapViewSmartScenes::tileScene() { return m_dynamicScene; }

// The two callbacks capture the framework pointer and not this object, so they depend only on the
// framework's lifetime. Call setTileStore before this if tiles are to be kept, because the store
// pointer is copied as it stands now.
void MapViewSmartScenes::tileServices(smartmap::SmartTileServices& services) {
  services.store = m_tileStore;
  services.host = &m_access;
  services.components = components();
  vitrel::Framework* framework = m_framework;
  services.renderRequest = [framework](int32_t reason) { ::CoreFrameRequests::RequireRender(framework, reason); };
  services.viewValues = [framework](smartmap::TileRequestValues& values) {
    auto* camera = framework != nullptr ? dynamic_cast<maco::MapCoreCamera*>(framework->GetCamera()) : nullptr;
    // Without a camera the level keeps the value the caller gave it.
    if (camera == nullptr) return;
    values.level = camera->GetZoomLevel();
  };
}

// Unlike cullView, this refuses when a corner misses the ground, and area is written only on
// success.
bool MapViewSmartScenes::tileArea(maco::VisibleArea& area) {
  auto* camera = m_framework != nullptr ? dynamic_cast<maco::MapCoreCamera*>(m_framework->GetCamera()) : nullptr;
  if (camera == nullptr) return false;
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  // The corners run around the screen's edge, so the quad's neighbouring points are neighbouring
  // corners. cullView can list them row by row because it takes only minima and maxima.
  const float corners[4][2] = {{0.0f, 0.0f},
                               {static_cast<float>(viewport.width), 0.0f},
                               {static_cast<float>(viewport.width), static_cast<float>(viewport.height)},
                               {0.0f, static_cast<float>(viewport.height)}};
  maco::ViewQuad quad{};
  maco::RectD rect{0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < 4; ++i) {
    vitrel::Vector3d ground;
    // A corner above the horizon: the layers wait for a camera that sees
    // the ground.
    if (!camera->ScreenToGround(corners[i][0], corners[i][1], 0.0, ground)) return false;
    quad.p[i] = {ground.x, ground.y};
    // The first corner seeds the rectangle. Starting from the zeros above would pin the minimum at
    // 0: corners between 500 and 900 would give 0 to 900.
    if (i == 0) rect = {ground.x, ground.y, ground.x, ground.y};
    rect.x0 = std::min(rect.x0, ground.x);
    rect.y0 = std::min(rect.y0, ground.y);
    rect.x1 = std::max(rect.x1, ground.x);
    rect.y1 = std::max(rect.y1, ground.y);
  }
  area = maco::MakeVisibleArea(quad, rect, maco::RectD{0.0, 0.0, 0.0, 0.0}, camera->GetZoomLevel());
  return true;
}

void MapViewSmartScenes::tileLayersChanged() {
  refreshLabels();
  requireRender(smartmap::kRenderReasonSmartTile);
}

// The highlight is kept twice: the set here answers isHighlighted, while the scene styles' copy
// decides how the item is drawn. Both must change together. Without scene styles only the local
// set changes, and a frame is asked for in either case.
void MapViewSmartRenderObjects::setItemHighlight(int32_t renderId, bool on) {
  if (on) {
    m_highlighted.insert(renderId);
  } else {
    m_highlighted.erase(renderId);
  }
  if (vitrel::SmartPtr<SmartSceneStyles> styles = SmartSceneStylesOf(m_framework)) {
    styles->setHighlighted(renderId, on);
  }
  ::CoreFrameRequests::RequireRender(m_framework, smartmap::kSceneRenderReason);
}

// The record is kept whether it selects or deselects. Records for item 7 with selected true and
// then false leave two entries in the list and item 7 not highlighted.
void MapViewSmartRenderObjects::applyHighlight(const smartmap::SmartHighlightRecord& record) {
  m_applied.push_back(record);
  setItemHighlight(record.renderId, record.selected);
}

void MapViewSmartRenderObjects::setSelectedAliasId(const std::string& placemarkId) {
  // Setting the same id again must not raise the flag. Going from one id to another and back
  // before the flag is taken still leaves it raised.
  if (placemarkId == m_selectedAlias) return;
  m_selectedAlias = placemarkId;
  m_aliasChanged = true;
}

void MapViewSmartRenderObjects::resume(int32_t token) {
  vitrel::SmartPtr<LabelAnimationService> service = FindLabelAnimationService(m_framework);
  if (service != nullptr) service->resume(token);
}

// Refuses, without calling the service, when there is no service or the play carries no animation.
// An empty target list is not refused and is sent with a count of 0.
bool MapViewSmartRenderObjects::add(const smartmap::SmartLabelAnimationPlay& play) {
  vitrel::SmartPtr<LabelAnimationService> service = FindLabelAnimationService(m_framework);
  if (service == nullptr || !play.animation) return false;
  const smartmap::TemplateLabelAnimation& animation = *play.animation;
  LabelAnimationDescription description;
  description.kind = animation.type();
  description.count = static_cast<int32_t>(play.targets.size());
  for (int32_t target : play.targets) {
    LabelAnimationTarget entry;
    entry.kind = animation.type();
    entry.value = target;
    description.targets.push_back(entry);
  }
  // Scale range in the first pair, alpha range in the second, start value before end value.
  description.first[0] = animation.fromScale();
  description.first[1] = animation.toScale();
  description.second[0] = animation.fromAlpha();
  description.second[1] = animation.toAlpha();
  service->add(description);
  return true;
}

void MapViewSmartRenderObjects::stop(int32_t token) {
  vitrel::SmartPtr<LabelAnimationService> service = FindLabelAnimationService(m_framework);
  if (service != nullptr) service->stop(token);
}

// --- configuration access ---

bool MapViewSmartConfigAccess::queryConfig(const veld::DataQueryParam& query,
                                           std::vector<veld::DataQueryResult>& results) {
  DataAccessMgr* access = maco::GetDataAccessMgr(m_framework);
  // False covers both a view without a data access manager and a query the manager turned down; in
  // the first case results is untouched.
  return access != nullptr && access->QueryData(query, results);
}

void MapViewSmartConfigAccess::releaseResults(std::vector<veld::DataQueryResult>& results) {
  // A static call that needs no framework, so results can be released even when the manager can no
  // longer be reached.
  DataAccessMgr::ReleaseQueryResults(results);
}

void MapViewSmartConfigAccess::registerConfigObserver() {
  if (DataAccessMgr* access = maco::GetDataAccessMgr(m_framework)) access->RegisterSDObserver();
}

// Returns -1 when no code service is installed, otherwise the service's own answer, where 0 is
// success. At most one code is appended to codes, and what it already holds stays.
int32_t MapViewSmartConfigAccess::checkAdcode(int32_t longitudeE6, int32_t latitudeE6, int32_t level,
                                              std::vector<int32_t>& codes) {
  (void)level;
  TrackAdcodeSource* service = TrackAdcodeSource::Installed();
  if (service == nullptr) return -1;
  AdcodePoint point;
  point.longitude = longitudeE6;
  point.latitude = latitudeE6;
  AdcodeStatus status;
  // Zeroed beforehand so that a service which fills in nothing reads as having no entries.
  status.count = 0;
  const int32_t checked = service->getAdmincodes(point, &status);
  // Success with no entries still returns 0 and appends nothing, so a caller has to look at codes
  // as well as the result.
  if (checked == 0 && status.count >= 1) {
    const AdcodeStatus::Entry& first = status.entries[0];
    // The district is preferred, and a district of 0 falls back to the city: district 0 with city
    // 5100 appends 5100, district 5107 with the same city appends 5107.
    codes.push_back(first.district != 0 ? first.district : first.city);
  }
  return checked;
}

// Off when the framework or its state machine is absent.
bool MapViewSmartConfigAccess::loadCostTraces() {
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(kBoolStateLoadCostTraces);
}

}  // namespace veld
