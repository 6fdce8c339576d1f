/*
 * Connects the collision controller and its mediators to the rest of a map view: camera, visible
 * grids, label state, overlays and render framework. Most calls look their source up afresh,
 * because scenes and parameters can come and go. Two links last between calls, the label scene's
 * cleared handler and the frame node-list callback; both reach objects by bare pointer and must be
 * undone before those objects are destroyed. Route data goes the other way, gathered here and
 * pushed to the trip proxy as a finished snapshot.
 */
#include "map_modules/framework/view/collision/map_view_collision_services.h"

#include "collision/mediator/collision_mediator_constants.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/collector/label_collector_ids.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/labels_manager.h"
#include "labels/point/view_label_component.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_ids.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/param/core_camera_angles.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/poi/point_label_services.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/collision/controller/smart_map_collision_mediator.h"
#include "map_modules/collision/label/label_collision_mediator.h"
#include "map_modules/config/refresh_label_controller.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/collision/zv_trip_collision_proxy.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_group_overlay.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/route/cut/map_route_collision_item.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace veld {

namespace {

// The scene id of the map core's standard scene, its first map scene.
constexpr int32_t kFirstMapSceneId = 1;
// The scene type of the extra label scene (the lane tiles of the low-level
// navigation mode), whose labels join the base map's.
constexpr int32_t kExtraLabelSceneType = labelcollect::kSceneExtraLabels;

// The kind is checked before the static cast, so a null or different mediator becomes null. The
// label methods below rely on this to turn such calls into no-ops or a count of 0.
LabelCollisionMediator* asLabelMediator(CollisionBaseMediator* mediator) {
  return mediator != nullptr && mediator->getKind() == kCollisionMediatorKindLabel
             ? static_cast<LabelCollisionMediator*>(mediator)
             : nullptr;
}

// The labels manager of the label scene of `env`; null without one.
LabelsManager* viewLabelsManager(vitrel::Framework* env) {
  if (env == nullptr || env->GetSceneManager() == nullptr) return nullptr;
  // The scene is referenced only until this function returns. Callers should use the labels
  // manager at once and look it up again next time, rather than store it.
  vitrel::SmartPtr<vitrel::Scene> scene = env->GetSceneManager()->FindScene(label_scene::kSceneTypeLabel);
  auto* labels = dynamic_cast<LabelScene*>(scene.Get());
  return labels != nullptr ? labels->GetLabelsManager() : nullptr;
}

}  // namespace

MapViewCollisionServices::MapViewCollisionServices(IMapViewOwner& view) : m_view(view), m_viewHost(&view) {}

// The node-list entry is bound to this object, and the scene's handler holds a bare mediator
// pointer. Both are detached here so that neither the framework nor the scene calls into destroyed
// objects.
MapViewCollisionServices::~MapViewCollisionServices() {
  if (m_nodeListController != nullptr) removeFrameNodeCallback(m_nodeListController);
  unlinkLabelScene();
}

void MapViewCollisionServices::linkLabelScene(CollisionBaseMediator* label) {
  LabelCollisionMediator* mediator = asLabelMediator(label);
  // One link at a time: while a scene is recorded, further calls change nothing, even with another
  // mediator. unlinkLabelScene has to run first.
  if (mediator == nullptr || m_linkedLabelScene != nullptr) return;
  LabelScene* scene = FindViewLabelScene(m_view.GetMapEnv());
  if (scene == nullptr) return;
  // The handler captures the mediator without owning it, so the link must be removed before the
  // mediator is destroyed.
  scene->SetLabelsClearedHandler([mediator] { mediator->resetLabelEntries(); });
  m_linkedLabelScene = scene;
}

// The recorded pointer may outlive its scene, so it is compared with the view's present scene
// before it is used. It is cleared in either case, which lets linkLabelScene attach to a later
// scene.
void MapViewCollisionServices::unlinkLabelScene() {
  if (m_linkedLabelScene == nullptr) return;
  // Only while the view's framework still holds that scene.
  if (FindViewLabelScene(m_view.GetMapEnv()) == m_linkedLabelScene)
    m_linkedLabelScene->SetLabelsClearedHandler(nullptr);
  m_linkedLabelScene = nullptr;
}

CZvMapUserParameter* MapViewCollisionServices::userParameters() const { return m_view.getFrameworkEnv(); }

// ---------------------------------------------------------------------------
// What the controller reads

vitrel::Framework* MapViewCollisionServices::collisionMapEnv() { return m_view.GetMapEnv(); }

vitrel::StateMachine* MapViewCollisionServices::collisionStates() {
  vitrel::Framework* framework = m_view.GetMapEnv();
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

int32_t MapViewCollisionServices::collisionSystemId() { return m_view.getEngineId(); }

// Position, level and window size come from the control's parameters; angles, projection centre
// and viewport come from its render camera. Both must exist.
bool MapViewCollisionServices::readCollisionCamera(CollisionCameraSample* out) {
  CZvMapUserParameter* parameters = userParameters();
  CZvCameraControlSet* cameras = parameters != nullptr ? parameters->getCameraControlSet() : nullptr;
  CZvMapCameraControl* control = cameras != nullptr ? cameras->current() : nullptr;
  maco::MapCoreCamera* camera = control != nullptr ? control->getRenderCamera() : nullptr;
  // The checks come before the first write, so on false the sample keeps its earlier contents.
  if (control == nullptr || camera == nullptr || out == nullptr) return false;
  const CameraControlParam& param = control->param();
  out->centerX = param.center.x;
  out->centerY = param.center.y;
  out->centerZ = param.center.z;
  out->level = param.zoomLevel;
  out->elevation = maco::CameraElevationDegrees(*camera);
  out->pitch = maco::CameraPitchDegrees(*camera);
  // A negative size is raised to 0 before the conversion; -1 would otherwise become 4294967295.
  out->screenWidth = static_cast<uint32_t>(param.windowWidth > 0 ? param.windowWidth : 0);
  out->screenHeight = static_cast<uint32_t>(param.windowHeight > 0 ? param.windowHeight : 0);
  const vitrel::Vector2f centre = camera->GetProjectionCenter();
  out->projectionCenterX = centre.x;
  out->projectionCenterY = centre.y;
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  out->viewport[0] = viewport.x;
  out->viewport[1] = viewport.y;
  out->viewport[2] = viewport.width;
  out->viewport[3] = viewport.height;
  out->depthRange[0] = viewport.min_depth;
  out->depthRange[1] = viewport.max_depth;
  return true;
}

void MapViewCollisionServices::readVisibleGridKeys(std::vector<uint64_t>* keys) {
  if (keys == nullptr) return;
  // Clearing first means that the early returns below leave an empty list and not the keys of an
  // earlier frame.
  keys->clear();
  // The culled grids of the map core's first map scene, the standard scene
  // (scene 0 of the document is the common scene, which culls no grids),
  // in their order.
  vitrel::Framework* framework = m_view.GetMapEnv();
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return;
  vitrel::SmartPtr<vitrel::Scene> scene = scenes->FindScene(kFirstMapSceneId);
  auto* first = dynamic_cast<maco::MapCoreScene*>(scene.Get());
  maco::TileSource* source = first != nullptr ? first->GetSource() : nullptr;
  if (source == nullptr || source->GetVisibleGrids() == nullptr) return;
  // The grids are read inside the group's lock, and only their ids are copied out, so the keys can
  // be used after the lock is released.
  source->GetVisibleGrids()->WithLock([keys](maco::TileGroup::Grids& grids) {
    keys->reserve(grids.size());
    for (const auto& grid : grids) {
      // Null entries are skipped, so there can be fewer keys than grids.
      if (grid != nullptr) keys->push_back(grid->GetGuid());
    }
  });
}

bool MapViewCollisionServices::isCollisionEnabledAtLevel(int32_t level) {
  // The user parameters' level gate: the minimum level, or the rule of the
  // current mode, time and state (the cloud's pockmark settings).
  CZvMapUserParameter* parameters = userParameters();
  return parameters != nullptr && parameters->ReachesMinimumLevel(level);
}

// Goes through the view host, so the controller and the mediators that use the host get the map
// state from one source.
int32_t MapViewCollisionServices::currentMapStateValue() { return m_viewHost.getMapModeTimeState().mapState; }

bool MapViewCollisionServices::isRouteNameOverride() {
  CZvMapUserParameter* parameters = userParameters();
  return parameters != nullptr && parameters->GetLabelState().GetRefreshController()->isRouteNameOverride();
}

// Reading does not reset the flag; that takes a separate call to clearLabelRefreshed.
bool MapViewCollisionServices::isLabelRefreshed() {
  CZvMapUserParameter* parameters = userParameters();
  return parameters != nullptr && parameters->GetLabelState().GetRefreshController()->isRefreshed();
}

void MapViewCollisionServices::clearLabelRefreshed() {
  if (CZvMapUserParameter* parameters = userParameters()) {
    parameters->GetLabelState().GetRefreshController()->clearRefreshed();
  }
}

bool MapViewCollisionServices::isCollectWindowClosed() {
  CZvMapUserParameter* parameters = userParameters();
  // Without user parameters the window counts as closed, so the answer is true here, whereas the
  // neighbouring queries answer false.
  return parameters == nullptr || !parameters->GetLabelState().GetRefreshController()->IsWindowOpen();
}

// While there is no label scene the collection counts as incomplete.
bool MapViewCollisionServices::isLabelCollectionComplete() {
  LabelsManager* labels = viewLabelsManager(m_view.GetMapEnv());
  return labels != nullptr && labels->IsAllReady();
}

namespace {

// The view's point labels while their map-core label component is the one
// installed in the view's render framework; null otherwise.
ViewPointLabels* InstalledPointLabels(IMapViewOwner& view) {
  CZvOrvoFramework* framework = view.getFramework();
  ViewPointLabels* labels = framework != nullptr ? framework->GetPointLabels() : nullptr;
  if (labels == nullptr || labels->GetComponent() == nullptr) return nullptr;
  maco::PointLabelServices* services = maco::GetPointLabelServices(view.GetMapEnv());
  // Having a component is not enough: it must be the very object registered with the map's label
  // services. If another one is registered, the result is null.
  return services != nullptr && services->labels == labels->GetComponent() ? labels : nullptr;
}

}  // namespace

bool MapViewCollisionServices::HasLabelComponent() { return InstalledPointLabels(m_view) != nullptr; }

// Stricter than HasLabelComponent: the component must be installed and its provider must also have
// its styles.
bool MapViewCollisionServices::IsLabelComponentReady() {
  ViewPointLabels* labels = InstalledPointLabels(m_view);
  return labels != nullptr && labels->GetProvider()->HasStyles();
}

void MapViewCollisionServices::requestRestLabelRefresh() {
  if (CZvMapUserParameter* parameters = userParameters()) {
    parameters->GetLabelState().GetRefreshController()->refreshLabelImmediately(
        RefreshLabelController::kSourceCameraAtRest);
  }
}

// Passes the current control together with its own zoom level. If the proxy or the control is
// missing, the proxy keeps its previous camera.
void MapViewCollisionServices::syncProxyCamera(ViewCollisionSystemProxy* proxy) {
  CZvMapUserParameter* parameters = userParameters();
  CZvCameraControlSet* cameras = parameters != nullptr ? parameters->getCameraControlSet() : nullptr;
  CZvMapCameraControl* control = cameras != nullptr ? cameras->current() : nullptr;
  if (proxy != nullptr && control != nullptr) proxy->syncCamera(control->param().zoomLevel, *control);
}

void MapViewCollisionServices::publishRouteSnapshot() {
  // Checked first, so the walk over the overlays below is skipped while no active proxy would
  // receive the result.
  if (m_tripProxy == nullptr || !m_tripProxy->isActive()) return;
  // A new snapshot is built for each call and handed over only when complete, so the proxy is not
  // given one that is still being filled.
  auto routes = std::make_shared<TripRouteSnapshot>();
  routes->mapState = currentMapStateValue();
  // The corridor service's sides, when one is installed.
  CZvMapUserParameter* parameters = userParameters();
  TripCorridorService* corridor = parameters != nullptr ? parameters->GetServiceLinks().GetCorridorService() : nullptr;
  // A failed query may have left one side partly filled, so both are emptied. Without a service
  // they stay as constructed.
  if (corridor != nullptr && !corridor->getCorridorSides(routes->serviceLeft, routes->serviceRight)) {
    routes->serviceLeft.clear();
    routes->serviceRight.clear();
  }
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(&m_view);
  auto add = [&routes](const MapOverlayWrap& overlay) {
    MapBaseOverlay* impl = OverlayImpl(overlay);
    if (impl == nullptr) return;
    const int32_t type = impl->getType();
    // Only route and polyline overlays contribute, and of those only the ones that yield at least
    // one line.
    if (type != kTripRouteItemTypeRoute && type != kTripRouteItemTypePolyline) return;
    TripRouteItem item = MakeTripRouteItem(*impl, static_cast<int32_t>(impl->Attributes().getGuid()), type);
    if (!item.lines.empty()) routes->items.push_back(std::move(item));
  };
  // Without the overlay facet the snapshot is still published, with the map state and any corridor
  // sides but no items.
  if (facet != nullptr) {
    for (const MapOverlayWrap& overlay : facet->copyOverlays()) {
      // An overlay without an implementation also gives null here and goes to `add`, which drops
      // it.
      auto* group = dynamic_cast<MapGroupOverlay*>(OverlayImpl(overlay));
      if (group == nullptr) {
        add(overlay);
        continue;
      }
      const int32_t count = group->getOverlayCount();
      // Group members are added one level deep; a group inside a group fails the type test in
      // `add`.
      for (int32_t i = 0; i < count; ++i) add(group->getOverlayAt(i));
    }
  }
  m_tripProxy->setRouteSnapshot(std::move(routes));
}

// The lookup captures the framework pointer by value, so the mediator must not run it after the
// framework is gone.
std::unique_ptr<CollisionBaseMediator> MapViewCollisionServices::createLabelMediator() {
  vitrel::Framework* env = m_view.GetMapEnv();
  // The labels manager is the label scene's; looked up each time, as the
  // scene comes and goes with the map core.
  auto lookup = [env]() -> LabelsManager* { return viewLabelsManager(env); };
  return std::make_unique<LabelCollisionMediator>(&m_viewHost, env, MakeFrameworkLabelCollisionServices(env, lookup));
}

void MapViewCollisionServices::labelLevelChanged(CollisionBaseMediator* label, float level) {
  if (LabelCollisionMediator* mediator = asLabelMediator(label)) mediator->onLevelChanged(level);
}

// The link is tried on each refresh, before the mediator runs, so a label scene that appears after
// the mediator was created is still picked up. Once linked, the extra call returns early.
void MapViewCollisionServices::refreshLabelMediator(CollisionBaseMediator* label, MapPreframeDataSource* preframe) {
  LabelCollisionMediator* mediator = asLabelMediator(label);
  if (mediator == nullptr) return;
  linkLabelScene(label);
  mediator->refresh(preframe);
}

size_t MapViewCollisionServices::labelEntryCount(CollisionBaseMediator* label) {
  LabelCollisionMediator* mediator = asLabelMediator(label);
  return mediator != nullptr ? mediator->labelEntryCount() : 0;
}

// The framework's callback passes the list by pointer and the controller takes the value. Calls
// that arrive while no controller is recorded are ignored.
void MapViewCollisionServices::onNodeList(int32_t* list) {
  if (m_nodeListController != nullptr && list != nullptr) m_nodeListController->onFrameNodeList(*list);
}

bool MapViewCollisionServices::addFrameNodeCallback(MapCollisionController* controller) {
  vitrel::Framework* framework = m_view.GetMapEnv();
  if (framework == nullptr || controller == nullptr) return false;
  m_nodeListEntry = vitrel::StateObserver::Bind(this, &MapViewCollisionServices::onNodeList);
  // The framework and controller are recorded only after registration succeeds. After a failure
  // onNodeList has no controller to call, and the destructor has nothing to remove.
  if (!framework->AddNodeList(vitrel::kNodeListAfterCull, m_nodeListEntry)) return false;
  m_nodeListFramework = framework;
  m_nodeListController = controller;
  return true;
}

void MapViewCollisionServices::removeFrameNodeCallback(MapCollisionController* controller) {
  // Only the registered controller can remove the callback; a call with another one does nothing.
  if (controller != m_nodeListController || m_nodeListFramework == nullptr) return;
  // Uses the framework remembered at registration, so the entry leaves the list it joined even if
  // the view now reports a different framework.
  m_nodeListFramework->RemoveNodeList(vitrel::kNodeListAfterCull, m_nodeListEntry);
  m_nodeListFramework = nullptr;
  m_nodeListController = nullptr;
}

// Returns a counted reference, so the group stays valid after the local scene reference ends. A
// missing scene, or one that is not a map-core scene, gives null.
vitrel::SmartPtr<maco::TileGroup> MapViewCollisionServices::GetSceneLabelGrids() {
  vitrel::Framework* framework = m_view.GetMapEnv();
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::Scene> scene = scenes->FindScene(kExtraLabelSceneType);
  auto* extra = dynamic_cast<maco::MapCoreScene*>(scene.Get());
  return extra != nullptr ? extra->GetVisibleGrids() : nullptr;
}

void MapViewCollisionServices::SyncSmartComponents() {
  // Does nothing until there is a controller and that controller has a smart-map mediator.
  if (SmartMapCollisionMediator* smart = m_controller != nullptr ? m_controller->getSmartMediator() : nullptr) {
    smart->syncSmartComponents();
  }
}

}  // namespace veld
