// The body of the render controller's links
// (zv_render_controler_view_links.h): it reads the per-view framework that
// holds it.
#include "labels/collector/label_collector_ids.h"
#include "labels/manager/filters/label_filter_constants.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/sources/smart_map_label_set.h"
#include "labels/manager/sources/type_label_3rd_set.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "labels/scene/label_scene.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/indoor/indoor_building_manager.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/binders/orvo_labels_binder.h"
#include "map_modules/framework/view_framework/binders/orvo_observer_binder.h"
#include "map_modules/framework/view_framework/controllers/zv_performance_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler_view_links.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_runtime_state.h"
#include "qtk/clock.h"
#include "render/base/engine_tables.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/task.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_system.h"

namespace {

// The building tasks a show option with buildings purges: the categories
// 1, 2 and 4 of task proxy 0, the types of the union 101, waiting only.
constexpr zrc::TaskCategoryUnion kLinksBuildingTaskCategories = 7u;
constexpr zrc::TaskTypeUnion kLinksBuildingTaskTypes = 101u;
// Any owner.
constexpr int64_t kLinksAnyTaskOwner = 0;
// The data-load tasks: every category but 16.
constexpr zrc::TaskCategoryUnion kLinksDataLoadCategories = static_cast<zrc::TaskCategoryUnion>(-17);

}  // namespace

int64_t CZvRenderLinks::MonotonicMs() { return qtk::MonotonicMillis(); }

int64_t CZvRenderLinks::WallClockMs() { return qtk::WallClockMillis(); }

vitrel::SmartPtr<maco::TileGroup> CZvRenderLinks::GetSceneTiles(int32_t /*scene*/) {
  return vitrel::SmartPtr<maco::TileGroup>();
}

vitrel::SmartPtr<maco::TileGroup> CZvRenderLinks::GetIndoorTiles() { return vitrel::SmartPtr<maco::TileGroup>(); }

CZvViewControlerLinks::CZvViewControlerLinks(CZvOrvoFramework* owner, vitrel::Framework* framework,
                                             CZvMapUserParameter* userParam)
    : m_owner(owner), m_framework(framework), m_userParam(userParam), m_startMs(qtk::WallClockMillis()) {}

CZvViewControlerLinks::~CZvViewControlerLinks() = default;

int32_t CZvViewControlerLinks::GetEngineId() const {
  if (m_owner != nullptr) return m_owner->GetEngineId();
  return m_userParam != nullptr ? m_userParam->GetEngineId() : -1;
}

bool CZvViewControlerLinks::NotifyScene(int32_t scene, int32_t code, void* argument) {
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  // Only one scene: target -1 would reach them all.
  if (scenes == nullptr || scene < 0) return false;
  return scenes->Notify(scene, code, argument) != 0;
}

void CZvViewControlerLinks::RequestFrames(int32_t count) {
  if (m_userParam != nullptr) m_userParam->GetFrameRequests().RequireRenderFrames(count);
}

// --- state machine host ------------------------------------------------------------------------

void CZvViewControlerLinks::EnableLayoutNode(int32_t node, bool enabled) {
  vitrel::LayoutTree* tree = m_framework != nullptr ? m_framework->GetLayoutTree() : nullptr;
  if (tree == nullptr) return;
  vitrel::SmartPtr<vitrel::LayoutNode> found = tree->FindNode(node);
  if (found) found->SetDispatch(enabled);
}

void CZvViewControlerLinks::RefreshLabelImmediately(int32_t source) {
  if (m_userParam != nullptr) m_userParam->GetLabelState().GetRefreshController()->refreshLabelImmediately(source);
}

void CZvViewControlerLinks::ClearLabelScene() {
  if (m_owner == nullptr) return;
  if (CZvLabelControler* labels = m_owner->GetViewControlers()->GetLabelControler()) labels->ResetLabels();
}

// The source of the kind is marked for re-collection at the next
// collection; the immediate refresh that follows in the same reaction
// collects every source again.
void CZvViewControlerLinks::RefreshLabelSource(int32_t kind) {
  if (m_userParam != nullptr) m_userParam->GetLabelState().GetRefreshController()->refreshLabelSource(kind);
}

void CZvViewControlerLinks::RefreshBinderLabels() {
  if (m_owner == nullptr) return;
  if (OrvoLabelsBinder* binder = m_owner->GetBinders()->GetLabelsBinder()) binder->RefreshLabels();
}

// Entry 64 of the label scene's layout is its labels manager's filter of
// type 64, the POI filter set; the flag is the set's display flag.
void CZvViewControlerLinks::SetPoiFilterFlag(bool on) {
  if (m_owner == nullptr || !HasScene(veld::kLabelCtlSceneLabels)) return;
  CZvLabelControler* labels = m_owner->GetViewControlers()->GetLabelControler();
  veld::LabelsManager* manager = labels != nullptr ? labels->GetLabelsManager() : nullptr;
  if (manager == nullptr) return;
  if (auto* filters = dynamic_cast<veld::PoiFilterSet*>(manager->Filters().FindFilter(veld::kLabelFilterTypePoiSet))) {
    filters->SetDisplayFlag(on);
  }
}

// The traffic service of this engine in the global service registry expires
// its traffic tiles, which the next frames ask for again; the state machine
// controller's frame request and re-collection follow.
void CZvViewControlerLinks::ForceTrafficRefresh() {
  vitrel::SmartPtr<vitrel::ITrafficService> traffic = vitrel::GlobalServiceRegistry::FindTraffic(GetEngineId());
  if (!traffic) return;
  traffic->Begin();
  traffic->ForceRefresh(true);
  traffic->End();
}

// The widget data of the indoor components (the detailed indoor and the car
// park scene) is their floor-widget record: cleared, their next frame
// reports the active building's floors to the host again.
void CZvViewControlerLinks::ClearIndoorWidgetData() {
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return;
  for (int32_t id : {kRenderSceneSeniorIndoor, kRenderSceneIndoorParking}) {
    vitrel::SmartPtr<vitrel::Scene> found = scenes->FindScene(id);
    auto* indoor = dynamic_cast<maco::SeniorIndoorScene*>(found.Get());
    if (indoor != nullptr && indoor->GetManager() != nullptr) indoor->GetManager()->ClearFloorWidgetRecord();
  }
}

void CZvViewControlerLinks::SetDynamicScale(bool on) {
  CZvCameraControlSet* cameras = m_userParam != nullptr ? m_userParam->getCameraControlSet() : nullptr;
  CZvMapCameraControl* current = cameras != nullptr ? cameras->current() : nullptr;
  if (current != nullptr) current->mutableParam().dynamicScale = on;
}

void CZvViewControlerLinks::SetHighlightSubway(bool on) {
  if (m_userParam != nullptr) m_userParam->SetHighlightSubway(on);
}

// The type stays in integer state 56 (whose change calls this); the
// base-map scenes' grids apply their styles again at the next frame. What
// the type does to the styles beyond that is not given.
void CZvViewControlerLinks::UpdateBmdMapStyleType(int32_t /*type*/) {
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return;
  for (int32_t id : {kRenderSceneCommon, kRenderSceneStandard, kRenderSceneRoad}) {
    vitrel::SmartPtr<vitrel::Scene> found = scenes->FindScene(id);
    // The map-core scene's own step only: it sets the style refresh its
    // source takes at the next culling, without the scene's other reactions
    // to a style change.
    if (auto* scene = dynamic_cast<maco::MapCoreScene*>(found.Get())) scene->MarkStylesChanged();
  }
}

void CZvViewControlerLinks::UpdateDpiConfig(int32_t type) {
  if (m_userParam != nullptr) m_userParam->UpdateDpiConfig(type);
}

// With task proxy 0 held, its building tasks stop being handed out, the
// waiting ones go, and the categories are served again. The user
// parameters hold no typed objects 15 and 31 in this engine (the lane guide
// providers), so there is nothing to pause, clear and resume between.
void CZvViewControlerLinks::PurgeBuildingTasks() {
  vitrel::SmartPtr<zrc::AsyncTaskProxy> proxy(m_owner != nullptr ? m_owner->GetTaskThreads()->GetTaskProxy() : nullptr);
  if (!proxy) return;
  proxy->SetReceiveTask(kLinksBuildingTaskCategories, false);
  proxy->DeleteTasks(kLinksBuildingTaskCategories, kLinksBuildingTaskTypes, zrc::kTaskStatusWaiting,
                     kLinksAnyTaskOwner);
  proxy->SetReceiveTask(kLinksBuildingTaskCategories, true);
}

void CZvViewControlerLinks::PublishCameraValues() {
  if (m_owner != nullptr) m_owner->PublishCullView();
}

void CZvViewControlerLinks::UpdateStateControler() {
  if (m_owner != nullptr) m_owner->UpdateRuntimeState();
}

// --- render controller links -------------------------------------------------------------------

bool CZvViewControlerLinks::IsLogOn() const {
  veld::IMapView* view = m_owner != nullptr ? m_owner->GetView() : nullptr;
  return view != nullptr && view->getViewLogFlag();
}

bool CZvViewControlerLinks::HasScene(int32_t scene) {
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  return scenes != nullptr && scene >= 0 && scenes->FindScene(scene);
}

vitrel::SmartPtr<maco::TileGroup> CZvViewControlerLinks::GetSceneTiles(int32_t scene) {
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  if (scenes == nullptr || scene < 0) return vitrel::SmartPtr<maco::TileGroup>();
  vitrel::SmartPtr<vitrel::Scene> found = scenes->FindScene(scene);
  auto* core = dynamic_cast<maco::MapCoreScene*>(found.Get());
  return core != nullptr ? core->GetVisibleGrids() : vitrel::SmartPtr<maco::TileGroup>();
}

bool CZvViewControlerLinks::SetMaskLayer(bool show) {
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return false;
  vitrel::SmartPtr<vitrel::Scene> found = scenes->FindScene(kRenderSceneCommon);
  maco::MaskInfo* mask = maco::CommonScene::GetMaskInfo(dynamic_cast<maco::CommonScene*>(found.Get()));
  if (mask == nullptr) return false;
  mask->show = show ? 1 : 0;
  return true;
}

bool CZvViewControlerLinks::SetMaskLayerColor(const float color[4]) {
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  if (scenes == nullptr || color == nullptr) return false;
  vitrel::SmartPtr<vitrel::Scene> found = scenes->FindScene(kRenderSceneCommon);
  maco::MaskInfo* mask = maco::CommonScene::GetMaskInfo(dynamic_cast<maco::CommonScene*>(found.Get()));
  if (mask == nullptr) return false;
  for (int i = 0; i < 4; ++i) mask->rgba[i] = color[i];
  return true;
}

int32_t CZvViewControlerLinks::GetCameraMode() {
  CZvCameraControlSet* cameras = m_userParam != nullptr ? m_userParam->getCameraControlSet() : nullptr;
  return cameras != nullptr ? cameras->getCurrentType() : kRenderCameraModeMap;
}

// The layer switches are the layer filter of the view's runtime state: every
// layer is on while the filter is off (also before the first logic frame
// made the runtime state). The switch is the user's, not the scene's: a
// view whose scenes are not made yet waits for them (their tile groups are
// missing, so not ready) instead of counting as completely drawn.
bool CZvViewControlerLinks::IsLayerOn(int32_t layer) {
  CZvRuntimeState* runtime = m_owner != nullptr ? m_owner->GetRuntimeState() : nullptr;
  return runtime == nullptr || runtime->GetTables().IsLayerEnabled(layer);
}

maco::SeniorIndoorScene* CZvViewControlerLinks::FindSeniorIndoor(vitrel::SmartPtr<vitrel::Scene>* hold) {
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return nullptr;
  *hold = scenes->FindScene(kRenderSceneSeniorIndoor);
  return dynamic_cast<maco::SeniorIndoorScene*>(hold->Get());
}

bool CZvViewControlerLinks::HasIndoorComponent() {
  vitrel::SmartPtr<vitrel::Scene> hold;
  return FindSeniorIndoor(&hold) != nullptr;
}

bool CZvViewControlerLinks::IndoorShown() {
  vitrel::SmartPtr<vitrel::Scene> hold;
  maco::SeniorIndoorScene* indoor = FindSeniorIndoor(&hold);
  return indoor != nullptr && indoor->IsShown();
}

bool CZvViewControlerLinks::IndoorHasBuilding() {
  vitrel::SmartPtr<vitrel::Scene> hold;
  maco::SeniorIndoorScene* indoor = FindSeniorIndoor(&hold);
  return indoor != nullptr && indoor->GetManager() != nullptr && indoor->GetManager()->ActiveGrid() != nullptr;
}

vitrel::SmartPtr<maco::TileGroup> CZvViewControlerLinks::GetIndoorTiles() {
  vitrel::SmartPtr<vitrel::Scene> hold;
  maco::SeniorIndoorScene* indoor = FindSeniorIndoor(&hold);
  return vitrel::SmartPtr<maco::TileGroup>(indoor != nullptr ? indoor->FloorGrids() : nullptr);
}

// The level-of-detail step of the view's performance controller, once per
// logic frame.
void CZvViewControlerLinks::UpdateLod() {
  if (m_owner == nullptr || m_owner->GetControlerRegistry() == nullptr) return;
  PerformanceControler* performance =
      m_owner->GetControlerRegistry()->FindAs<PerformanceControler>(kControlerPerformance);
  if (performance != nullptr) performance->UpdateLod();
}

veld::LabelScene* CZvViewControlerLinks::LabelSceneOfView() const {
  CZvLabelControler* labels = m_owner != nullptr ? m_owner->GetViewControlers()->GetLabelControler() : nullptr;
  return labels != nullptr ? labels->GetLabelScene() : nullptr;
}

veld::LabelsManager* CZvViewControlerLinks::LabelsManagerOfView() const {
  CZvLabelControler* labels = m_owner != nullptr ? m_owner->GetViewControlers()->GetLabelControler() : nullptr;
  return labels != nullptr ? labels->GetLabelsManager() : nullptr;
}

bool CZvViewControlerLinks::HasLabelComponent() { return LabelsManagerOfView() != nullptr; }

bool CZvViewControlerLinks::LabelItemsEmpty() {
  veld::LabelsManager* manager = LabelsManagerOfView();
  if (manager == nullptr) return true;
  if (!manager->GetCurrentMap().empty() || (manager->IsCollected() && !manager->GetCollectMap().empty())) return false;
  veld::LabelScene* scene = LabelSceneOfView();
  if (scene == nullptr) return true;
  // Labels of the sources beside the map's own, which a collection takes
  // with POIs off too.
  veld::CZvHighLightLabelMgr* routeNames = scene->GetHighLightLabelMgr();
  if (routeNames != nullptr && !routeNames->GetGroups().empty()) return false;
  veld::TypeLabel3rdSet* external = scene->GetLabel3rdSet();
  if (external != nullptr && !external->GetRecords().empty()) return false;
  veld::SmartMapLabelSet* smart = scene->GetSmartMapLabelSet();
  if (scene->GetSmartMapLabelSource() || (smart != nullptr && !smart->labels().empty())) return false;
  if (m_userParam != nullptr) {
    for (int32_t i = 0; i < veld::labelcollect::kLabelProviderCount; ++i) {
      if (m_userParam->GetLabelState().GetLabelFilterProvider(i) != nullptr) return false;
    }
  }
  return true;
}

int32_t CZvViewControlerLinks::LabelComponentState() {
  veld::LabelsManager* manager = LabelsManagerOfView();
  return manager != nullptr && manager->IsAllReady() ? kRenderLabelStateReady : kRenderLabelStateCollecting;
}

bool CZvViewControlerLinks::LabelComponentComplete() {
  veld::LabelsManager* manager = LabelsManagerOfView();
  return manager != nullptr && manager->IsAllReady() && !manager->IsCollected();
}

int32_t CZvViewControlerLinks::LabelCollectorItems() {
  veld::LabelsManager* manager = LabelsManagerOfView();
  if (manager == nullptr) return -1;
  const size_t count = manager->IsCollected() ? manager->GetCollectMap().size() : manager->GetCurrentMap().size();
  return static_cast<int32_t>(count);
}

bool CZvViewControlerLinks::AllLabelsProcessed() {
  return m_userParam != nullptr && m_userParam->HasProcessedAllLabel();
}

bool CZvViewControlerLinks::RaiseMapEvent(int32_t event) {
  if (m_owner == nullptr) return false;
  OrvoObserverBinder* binder = m_owner->GetBinders()->GetObserverBinder();
  if (binder == nullptr) return false;
  binder->NotifyMapEvent(event);
  return true;
}

int64_t CZvViewControlerLinks::GetStartTimeMs() { return m_startMs; }

int32_t CZvViewControlerLinks::QueuedDataLoadTasks() {
  vitrel::SmartPtr<zrc::AsyncTaskProxy> proxy(m_owner != nullptr ? m_owner->GetTaskThreads()->GetTaskProxy() : nullptr);
  if (!proxy) return 0;
  return proxy->IsTaskExist(kLinksDataLoadCategories, zrc::kTaskUnionAll, zrc::kTaskStatusWaiting, kLinksAnyTaskOwner)
             ? 1
             : 0;
}

bool CZvViewControlerLinks::GetDeviceInfo(int32_t* contextType, int32_t* minorVersion) {
  vitrel::RenderSystem* system = m_framework != nullptr ? m_framework->GetRenderSystem() : nullptr;
  if (system == nullptr || !system->IsInitialized()) return false;
  if (contextType != nullptr) *contextType = GetGlContextType();
  if (minorVersion != nullptr) *minorVersion = system->GetMinorVersion();
  return true;
}

int32_t CZvViewControlerLinks::GetGlContextType() { return m_owner != nullptr ? m_owner->GetRenderSystemKind() : 0; }

// --- the render controller's view objects ------------------------------------------------------

void CZvViewControlerLinks::SetCameraModeSwitch(bool switched) {
  if (m_userParam != nullptr) m_userParam->GetServiceLinks().GetRenderLinks().SetCameraModeSwitched(switched);
}

void CZvViewControlerLinks::SetLightStyle(const float values[6]) {
  auto* pipeline =
      dynamic_cast<vitrel::RenderPipeline*>(m_framework != nullptr ? m_framework->GetRenderQueueSet() : nullptr);
  if (pipeline == nullptr || values == nullptr) return;
  vitrel::PostEffectSettings& effects = pipeline->GetSettings().post_effects;
  for (int32_t i = 0; i < 6; ++i) effects.SetRaindropValue(i, values[i]);
}

bool CZvViewControlerLinks::IsKeyEnabled(int32_t key) {
  return m_userParam != nullptr && m_userParam->GetServiceLinks().GetRenderLinks().IsKeyEnabled(key);
}

void CZvViewControlerLinks::NotifyRenderStatus(int64_t status) {
  if (m_userParam != nullptr) m_userParam->GetServiceLinks().GetRenderLinks().NotifyRenderStatus(GetEngineId(), status);
}

void CZvViewControlerLinks::SendFirstFrameRecords(const char* duration, const char* gles) {
  const int32_t engineId = GetEngineId();
  if (duration != nullptr) veld::EventTrackManager::SendFirstFrameDuration(engineId, duration);
  if (gles != nullptr) veld::EventTrackManager::SendES3Info(engineId, gles);
}
