/*
 * Connects the cloud-resource code to one map view, using the style, the style service and the
 * resource operator it holds as plain pointers. Calls that need the view fetch it from the style
 * each time, so after a detach they do nothing or return null or false. Bundle updates are handed
 * to the view's logic executor, while style framework access goes through UseStyleFramework.
 * Posted work holds a reference on the style, because the style owns this adapter.
 */
#include "map_modules/framework/view/style/map_view_cloud_res.h"

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/framework/map_style_controler_impl.h"
#include "style/framework/zv_style_framework.h"
#include "style/service/orvo_srv_style_base.h"

namespace {

// The custom style manager's type of a reload after a bundle update (the
// base styles too) and its force flag.
constexpr int32_t kReloadStyleMgrType = 1;
constexpr uint8_t kReloadForce = 1;

}  // namespace

veld::IMapViewOwner* CMapViewCloudRes::mapView() const { return m_style->getView(); }

void CMapViewCloudRes::onThemeResourceDownloadStatus(uint32_t engineId,
                                                     const style_cloud::MapThemeResRequestInfo& info) {
  // A status that arrives with no view or no observer manager is dropped; otherwise the theme id,
  // request id and status are copied into the view's own struct.
  veld::IMapViewOwner* view = mapView();
  veld::MapViewObserverMgr* observers = view != nullptr ? view->parts().observerMgr.get() : nullptr;
  if (observers == nullptr) return;
  veld::MapThemeResInfo out;
  out.themeId = info.themeId;
  out.requestId = info.requestId;
  out.status = info.status;
  observers->onThemeResourceDownloadStatus(static_cast<int32_t>(engineId), out);
}

// This object is itself the proxy, and null tells the caller that no view is bound. The const_cast
// is needed because the getter is const while the returned interface is not.
style_cloud::ICloudResEngineProxy* CMapViewCloudRes::engineProxy() const {
  return mapView() != nullptr ? const_cast<CMapViewCloudRes*>(this) : nullptr;
}

void CMapViewCloudRes::requireCloudResource(const style_cloud::MapCloudResourceRequestParam& param) {
  veld::IMapViewOwner* view = mapView();
  veld::IMapViewProxy* host = view != nullptr ? view->getMapViewProxy() : nullptr;
  if (host != nullptr) host->requireCloudResource(static_cast<int32_t>(engineId()), param);
}

uint32_t CMapViewCloudRes::engineId() const { return static_cast<uint32_t>(m_style->GetEngineId()); }

bool CMapViewCloudRes::isActive() const { return m_style->getView() != nullptr; }

std::string CMapViewCloudRes::configName() const { return m_service->GetSkinSlots().GetConfigName(); }

COrvoSrvStyleBase* CMapViewCloudRes::styleService() const { return m_service; }

style_cloud::ICloudResMessageReceiver* CMapViewCloudRes::cloudResOperator() const { return m_operator; }

std::string CMapViewCloudRes::currentThemeId() const { return m_style->GetCurrentThemeId(); }

std::string CMapViewCloudRes::runtimeThemeId() const { return m_style->getRuntimeThemeId(); }

// False means that there was no view or framework, or that addTaskIfRunning did not take the task.
bool CMapViewCloudRes::addTask(zrc::AsyncTask* task) {
  veld::IMapViewOwner* view = m_style->getView();
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  return framework != nullptr &&
         zrc::AsyncTaskProxy::addTaskIfRunning(framework->GetTaskThreads()->GetTaskProxy(), task);
}

// The key is passed as the custom key of a load task, so the reload goes through the style's
// AddStyleLoadTask instead of being done here.
void CMapViewCloudRes::reloadCustomStyle(uint16_t customStyleKey) {
  m_style->AddStyleLoadTask(kReloadStyleMgrType, customStyleKey, kReloadForce);
}

// Feeds the operator's default status of the main resource type back to it as a flag: true only
// when that status equals kBundleStatusReady, false for any other.
void CMapViewCloudRes::updateMainBundle() {
  if (m_operator == nullptr) return;
  m_operator->UpdateMainBundleStatus(m_operator->getDefaultBundleStatus(style_cloud::kResTypeMain) ==
                                     style_cloud::kBundleStatusReady);
}

// The update is handled later on the logic executor, and its outcome is written to `notify` as 1
// or 0 only then, so a return from here does not mean the result is set. The lambda copies both
// shared pointers, which keeps the messages alive until it has run. Without an operator nothing is
// posted and `notify` is not touched.
void CMapViewCloudRes::postCloudResUpdate(std::shared_ptr<style_cloud::MapCloudResUpdateMsg> update,
                                          std::shared_ptr<style_cloud::MapCloudResReqNotifyMsg> notify) {
  style_cloud::CZvCloudResUpdateOperator* op = m_operator;
  if (op == nullptr) return;
  postToMessageExecutor(
      [this, op, update, notify]() { notify->setUpdateResult(op->handleCloudResUpdate(this, *update) ? 1 : 0); });
}

// Returns true once the work is handed to the view, not when it has run; false means no view was
// bound and the work was dropped.
bool CMapViewCloudRes::postToMessageExecutor(std::function<void()> work) {
  veld::IMapViewOwner* view = m_style->getView();
  if (view == nullptr) return false;
  // The posted work holds the style service, which owns this adapter.
  vitrel::SmartPtr<const vitrel::RefCounted> keep(m_style->cloudResHolder());
  // The lambda carries `keep` only for its lifetime: work such as that of postCloudResUpdate
  // captures a bare `this`, which would dangle if the style went away before the task ran.
  view->postTask(
      veld::kExecutorLogical, [keep, work]() { work(); }, 0, nullptr);
  return true;
}

void CMapViewCloudRes::notifyStyleScene(int32_t sceneId, int32_t op) {
  veld::IMapViewOwner* view = m_style->getView();
  CZvOrvoFramework* owner = view != nullptr ? view->getFramework() : nullptr;
  if (owner == nullptr) return;
  // Fetched before the callback and possibly null, hence the test inside it.
  vitrel::Framework* render = owner->GetRenderFramework();
  // Only while the style framework is there (the render thread releases it).
  owner->GetViewControlers()->UseStyleFramework([render, sceneId, op](CZvStyleFramework*) {
    // The callback ignores the style framework it is given; being called at all is the sign that
    // the framework exists.
    if (render != nullptr) render->NotifyChange(sceneId, op, nullptr);
  });
}

void CMapViewCloudRes::setStyleLoadState(uint64_t managerKey, int32_t state) {
  veld::IMapViewOwner* view = m_style->getView();
  CZvOrvoFramework* owner = view != nullptr ? view->getFramework() : nullptr;
  if (owner == nullptr) return;
  // The controller is looked up inside the callback, while the style framework is known to be
  // there, and should not be kept beyond it. With no controller the load state is dropped.
  owner->GetViewControlers()->UseStyleFramework([managerKey, state](CZvStyleFramework* framework) {
    if (CMapStyleControlerImpl* controller = framework->GetStyleControler())
      controller->SetLoadState(managerKey, state);
  });
}
