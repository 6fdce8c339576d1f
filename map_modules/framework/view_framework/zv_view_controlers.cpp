/*
 * Builds a view's controllers, wires the style framework and the state registry into the user
 * parameters, and undoes both links on release. UseStyleFramework and ReleaseStyleFramework share
 * a recursive mutex and a released flag, so a callback never starts on a style framework whose
 * content has been destroyed.
 */
#include "map_modules/framework/view_framework/zv_view_controlers.h"

#include "map_modules/framework/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/zv_style_framework_host_impl.h"
#include "style/framework/zv_style_framework.h"

CZvViewControlers::CZvViewControlers() = default;

CZvViewControlers::~CZvViewControlers() = default;

void CZvViewControlers::Create(CZvOrvoFramework* owner, vitrel::Framework* framework, CZvMapUserParameter* userParam) {
  m_messageConsumer = std::make_unique<CZvMessageConsumer>(owner, framework, userParam);
  m_dbControler = std::make_unique<CZvDbControler>(owner, userParam);
  m_cacheControler = std::make_unique<CZvCacheControler>(framework);
  m_renderControler = std::make_unique<CZvRenderControler>();
  m_styleHost = std::make_unique<CZvStyleFrameworkHost>(owner);
  // The style framework receives the host as a raw pointer, so the host must be made first.
  m_styleFramework = std::make_unique<CZvStyleFramework>(framework, m_styleHost.get());
  // The zoom colours read the style the style framework installs.
  userParam->GetZoomColorStore().SetStyleProvider(m_styleFramework.get());
  m_labelControler = std::make_unique<CZvLabelControler>();
  m_stateMachineController = std::make_unique<veld::CStateMachineController>();
  userParam->SetStateRegistry(m_stateMachineController.get());
}

void CZvViewControlers::Release(CZvMapUserParameter* userParam) {
  m_dbControler.reset();
  if (m_cacheControler) m_cacheControler->Release();
  m_cacheControler.reset();
  m_labelControler.reset();
  m_renderControler.reset();
  // Detaches the zoom colours from the style framework before the next line deletes it; does
  // nothing if the release already ran.
  ReleaseStyleFramework(userParam);
  m_styleFramework.reset();
  m_messageConsumer.reset();
  // The user parameters hold a raw pointer to the registry, so it is cleared before the registry
  // is deleted.
  userParam->SetStateRegistry(nullptr);
  m_stateMachineController.reset();
}

bool CZvViewControlers::UseStyleFramework(const std::function<void(CZvStyleFramework*)>& use) {
  std::lock_guard<std::recursive_mutex> lock(m_styleFrameworkMutex);
  if (!m_styleFramework || m_styleFrameworkReleased) return false;
  use(m_styleFramework.get());
  return true;
}

void CZvViewControlers::ReleaseStyleFramework(CZvMapUserParameter* userParam) {
  std::lock_guard<std::recursive_mutex> lock(m_styleFrameworkMutex);
  if (!m_styleFramework || m_styleFrameworkReleased) return;
  // Set before Destroy, so a nested call on this thread, which the recursive mutex lets in,
  // returns early.
  m_styleFrameworkReleased = true;
  userParam->GetZoomColorStore().SetStyleProvider(nullptr);
  m_styleFramework->Destroy();
  LogFrameworkPartRelease(m_styleFramework.get(), "CZvStyleFramework");
}
