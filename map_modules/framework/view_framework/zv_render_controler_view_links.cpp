#include "map_modules/framework/view_framework/zv_render_controler_view_links.h"

#include "map_base/common/common_scene.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/indoor/indoor_building_manager.h"
#include "map_base/indoor/senior_indoor_scene.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/framework/camera/zv_camera_control_set.h"
#include "map_modules/framework/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/orvo_labels_binder.h"
#include "map_modules/framework/view_framework/orvo_observer_binder.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_performance_controler.h"
#include "qtk/clock.h"
#include "render/framework/framework.h"
#include "render/framework/layout_node.h"
#include "render/framework/layout_pass.h"
#include "render/framework/scene_manager.h"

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

// Placeholder: the label refresh controller keeps no label sources by kind
// yet; nothing is refreshed.
void CZvViewControlerLinks::RefreshLabelSource(int32_t /*kind*/) {}

void CZvViewControlerLinks::RefreshBinderLabels() {
  if (m_owner == nullptr) return;
  if (OrvoLabelsBinder* binder = m_owner->GetBinders()->GetLabelsBinder()) binder->RefreshLabels();
}

// Placeholder: the label scene's layout has no POI-filter entry yet; the
// flag is not passed on.
void CZvViewControlerLinks::SetPoiFilterFlag(bool /*on*/) {}

// Placeholder: no traffic service is registered per engine yet; nothing is
// refreshed.
void CZvViewControlerLinks::ForceTrafficRefresh() {}

// Placeholder: the user parameters hold no indoor components with widget
// data yet; nothing is cleared.
void CZvViewControlerLinks::ClearIndoorWidgetData() {}

// Placeholder: the camera controls have no dynamic-scale flag yet; the
// value is not passed on.
void CZvViewControlerLinks::SetDynamicScale(bool /*on*/) {}

void CZvViewControlerLinks::SetHighlightSubway(bool on) {
  if (m_userParam != nullptr) m_userParam->SetHighlightSubway(on);
}

// Placeholder: the user parameters keep no BMD map style type yet; the
// value stays in integer state 56 only.
void CZvViewControlerLinks::UpdateBmdMapStyleType(int32_t /*type*/) {}

void CZvViewControlerLinks::UpdateDpiConfig(int32_t type) {
  if (m_userParam != nullptr) m_userParam->UpdateDpiConfig(type);
}

// Placeholder: the view's task proxy cannot purge by category and type, and
// the user parameters hold no typed objects 15 and 31 yet; nothing is
// purged.
void CZvViewControlerLinks::PurgeBuildingTasks() {}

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

// Placeholder: the user parameters keep no layer switches yet and nothing
// turns one off, so the polygon, landmark and indoor layers count as on.
// The switch is the user's, not the scene's: a view whose scenes are not
// made yet waits for them (their tile groups are missing, so not ready)
// instead of counting as completely drawn.
bool CZvViewControlerLinks::IsLayerOn(int32_t layer) {
  return layer == kRenderLayerPolygon || layer == kRenderLayerLandmark || layer == kRenderLayerIndoor;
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
