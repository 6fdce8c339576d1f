/*
 * Creates a view's binders and pick, click and card services, registers them in the framework's
 * service table and takes them out again. CreatePickControler and CreateClickManager come before
 * AddToRegistry, which registers the objects they made. At the end ReleaseRegistrations must run
 * before DropBinders, because it works through the binder pointers that DropBinders clears. The
 * added flags carry the result of each registration from setup to teardown.
 */
#include "map_modules/framework/view_framework/binders/zv_framework_binders.h"

#include <map>
#include <string>

#include "glyph/resource/texture_resource_manager.h"
#include "labels/line/line_anchor_set.h"
#include "labels/line/map_core_line_label_styles.h"
#include "qtk/strings.h"
#include "render/framework/framework.h"

maco::PickControler* CZvFrameworkBinders::CreatePickControler(vitrel::Framework* framework) {
  m_pickControler = vitrel::MakeSmart<maco::PickControler>(framework);
  return m_pickControler.Get();
}

maco::ClickManager* CZvFrameworkBinders::CreateClickManager(vitrel::Framework* framework) {
  m_clickManager = vitrel::MakeSmart<maco::ClickManager>(framework);
  return m_clickManager.Get();
}

// Without a texture manager there is neither texture binder nor adapter, and the other methods
// test for that. A repeated call replaces the labels and observer binders but keeps an existing
// proxy binder with the sink it already has; SetProxySink changes that sink.
void CZvFrameworkBinders::CreateBinders(vitrel::Framework* framework, zrc::MapTextureResourceManager* textures,
                                        int32_t engineId, veld::IMapCoreEventSink* observers,
                                        veld::IMapCoreProxySink* proxy) {
  if (textures != nullptr) {
    m_textureBinder = vitrel::MakeSmart<OrvoTextureBinder>(framework, textures);
    m_textureManager = vitrel::MakeSmart<OrvoTextureManagerAdapter>(framework, m_textureBinder.Get());
    m_textureManagerAdded =
        vitrel::ServiceTable(framework).Add(maco::kTextureManagerComponentKey, m_textureManager.Get());
  }
  m_labelsBinder = vitrel::MakeSmart<OrvoLabelsBinder>(framework);
  m_observerBinder = vitrel::MakeSmart<OrvoObserverBinder>(framework, engineId);
  m_observerBinder->SetObserver(observers);
  if (!m_proxyBinder) {
    m_proxyBinder = vitrel::MakeSmart<OrvoProxyBinder>(framework, engineId);
    m_proxyBinder->SetProxy(proxy);
  }
}

void CZvFrameworkBinders::SetObserverSink(veld::IMapCoreEventSink* observers) {
  if (m_observerBinder) m_observerBinder->SetObserver(observers);
}

void CZvFrameworkBinders::SetProxySink(veld::IMapCoreProxySink* proxy) {
  if (m_proxyBinder) m_proxyBinder->SetProxy(proxy);
}

// The host is not remembered when there is no texture binder, so this has to follow CreateBinders.
void CZvFrameworkBinders::SetTextureHost(OrvoTextureBinderHost* host, veld::SharedTextureManager* shared) {
  if (!m_textureBinder) return;
  m_textureBinder->SetHost(host);
  m_textureBinder->SetSharedTextureManager(shared);
}

void CZvFrameworkBinders::AddToRegistry(vitrel::Framework* framework) {
  vitrel::ServiceTable services(framework);
  m_pickAdded = services.Add(maco::kPickControlerService, m_pickControler.Get());
  m_clickAdded = services.Add(maco::kClickManagerService, m_clickManager.Get());
  // The index ties holder, key and flag together: holder i is registered under
  // kCardCallbackServices.At(i), and teardown removes it by the same index.
  for (int32_t i = 0; i < kCardCallbackHolders; ++i) {
    m_cardHolders[i] = vitrel::MakeSmart<CZvCardCallbackHolder>();
    m_cardHoldersAdded[i] = services.Add(kCardCallbackServices.At(i), m_cardHolders[i].Get());
  }
}

// Only keys whose Add succeeded are removed, and each flag is reset afterwards, so a second call
// removes nothing twice. The objects themselves stay alive here; only their registrations and
// links to the view are cut.
void CZvFrameworkBinders::ReleaseRegistrations(vitrel::Framework* framework) {
  if (m_labelsBinder) {
    m_labelsBinder->ReleaseRegistration();
    m_labelsBinder->ReleaseLineCallback();
  }
  if (m_textureManager) {
    if (m_textureManagerAdded) vitrel::ServiceTable(framework).Remove(maco::kTextureManagerComponentKey);
    m_textureManagerAdded = false;
    // A layout still holding the component asks a detached one.
    m_textureManager->Detach();
  }
  if (m_textureBinder) {
    m_textureBinder->ReleaseRegistration();
    // The host belongs to the view, which may go before the binder's last
    // decode task.
    m_textureBinder->SetHost(nullptr);
    m_textureBinder->SetSharedTextureManager(nullptr);
  }
  if (m_observerBinder) m_observerBinder->ReleaseRegistration();
  if (m_proxyBinder) m_proxyBinder->ReleaseRegistration();
  vitrel::ServiceTable services(framework);
  for (int32_t i = 0; i < kCardCallbackHolders; ++i) {
    if (m_cardHoldersAdded[i]) services.Remove(kCardCallbackServices.At(i));
    m_cardHoldersAdded[i] = false;
    // No card code reaches the view's callbacks any more.
    if (m_cardHolders[i]) m_cardHolders[i]->Clear();
  }
  if (m_pickAdded) services.Remove(maco::kPickControlerService);
  if (m_clickAdded) services.Remove(maco::kClickManagerService);
  m_pickAdded = false;
  m_clickAdded = false;
}

// Observer and proxy binders are cleared before their references go, since another holder could
// keep the objects alive. The adapter goes before the texture binder it was built on. Pick, click
// and card objects are left in place.
void CZvFrameworkBinders::DropBinders() {
  if (m_observerBinder) m_observerBinder->Clear();
  if (m_proxyBinder) m_proxyBinder->Clear();
  m_labelsBinder = nullptr;
  m_textureManager = nullptr;
  m_textureBinder = nullptr;
  m_observerBinder = nullptr;
  m_proxyBinder = nullptr;
}
