// The objects of a per-view framework that the map core finds in the render
// framework's object registry: the four binders through which it calls back
// (textures, labels, observer, proxy), the colour-pick controller and the
// click manager, and the three card callback holders. Each leaves the
// registry once when the framework takes its registrations back.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/pick/click_manager.h"
#include "map_base/pick/pick_controler.h"
#include "map_base/roads/road/road_name_labels.h"
#include "map_modules/framework/view_framework/binders/orvo_labels_binder.h"
#include "map_modules/framework/view_framework/binders/orvo_observer_binder.h"
#include "map_modules/framework/view_framework/binders/orvo_proxy_binder.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_manager_adapter.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace zrc {
class MapTextureResourceManager;
}  // namespace zrc

class CZvFrameworkBinders {
 public:
  // The colour-pick controller and the click manager of `framework`.
  maco::PickControler* CreatePickControler(vitrel::Framework* framework);
  maco::ClickManager* CreateClickManager(vitrel::Framework* framework);
  // The binders: the texture binder only with a texture resource manager
  // (the map core's texture manager component over it then enters the
  // framework's service table), the proxy binder only once.
  // The observer and proxy binders report for `engineId` to the view's
  // observer manager and proxy (either may be null).
  void CreateBinders(vitrel::Framework* framework, zrc::MapTextureResourceManager* textures, int32_t engineId,
                     veld::IMapCoreEventSink* observers, veld::IMapCoreProxySink* proxy);
  // The pick controller, the click manager and the card callback holders
  // enter the framework's object registry.
  void AddToRegistry(vitrel::Framework* framework);
  // Takes back the binders' registrations and what AddToRegistry added.
  void ReleaseRegistrations(vitrel::Framework* framework);
  // Lets the binders go.
  void DropBinders();
  // What the view hands in after the binders were made: the observer
  // manager, the proxy and the texture binder's host (each may be null).
  void SetObserverSink(veld::IMapCoreEventSink* observers);
  void SetProxySink(veld::IMapCoreProxySink* proxy);
  void SetTextureHost(OrvoTextureBinderHost* host, veld::SharedTextureManager* shared);

  OrvoTextureBinder* GetTextureBinder() { return m_textureBinder.Get(); }
  OrvoTextureManagerAdapter* GetTextureManager() { return m_textureManager.Get(); }
  OrvoLabelsBinder* GetLabelsBinder() { return m_labelsBinder.Get(); }
  OrvoObserverBinder* GetObserverBinder() { return m_observerBinder.Get(); }
  OrvoProxyBinder* GetProxyBinder() { return m_proxyBinder.Get(); }
  maco::PickControler* GetPickControler() { return m_pickControler.Get(); }
  maco::ClickManager* GetClickManager() { return m_clickManager.Get(); }

 private:
  vitrel::SmartPtr<OrvoLabelsBinder> m_labelsBinder;
  vitrel::SmartPtr<OrvoTextureBinder> m_textureBinder;
  vitrel::SmartPtr<OrvoTextureManagerAdapter> m_textureManager;
  bool m_textureManagerAdded = false;
  vitrel::SmartPtr<OrvoObserverBinder> m_observerBinder;
  vitrel::SmartPtr<OrvoProxyBinder> m_proxyBinder;
  vitrel::SmartPtr<maco::PickControler> m_pickControler;
  vitrel::SmartPtr<maco::ClickManager> m_clickManager;
  bool m_pickAdded = false;
  bool m_clickAdded = false;
  vitrel::SmartPtr<CZvCardCallbackHolder> m_cardHolders[kCardCallbackHolders];
  bool m_cardHoldersAdded[kCardCallbackHolders] = {false, false, false};
};
