// The map view's services of its texture binder: the bytes of a texture
// request (from the host through the view's proxy, or from the view's
// style by name or as an icon pack), the view's map mode state, its
// resource set, the traffic texture name of its style and the traffic
// palette switch.
//
// Threads: the view's logic thread (the binder's requests).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "map_modules/framework/view_framework/binders/orvo_texture_binder.h"

namespace veld {

class CMapView;

class MapViewTextureHost : public OrvoTextureBinderHost {
 public:
  // `view` (not owned) outlives the host's use: the view takes the host
  // back from its framework before it goes.
  explicit MapViewTextureHost(CMapView* view) : m_view(view) {}

  // Source 0 (host) goes to the host's proxy, 1 (style by name) to the
  // style's resource loader and 2 (icon pack) to its icon loader of the
  // request's texture type, all through the view's proxy.
  bool RequestResource(TextureResourceRequest* request, std::vector<uint8_t>* bytes) override;
  // Placeholder: the view has no resource sets to switch between, so no
  // set is active (0 = none) and no texture is dropped for a change of set.
  int32_t GetResourceSetHash() override { return 0; }
  // The traffic texture the style chose; the default one before the style
  // chose any.
  std::string GetTrafficTextureName() override;
  // Through the view's logic executor; false once the view cannot post.
  bool PostToLogicThread(std::function<void()> work, int32_t delayMillis) override;

  // ---- veld::TextureToolEnvironment ----
  MapModeState GetMapModeState() override;
  bool IsAltTmcPaletteOn() override;
  // Placeholder: the view's styles are not searched for the traffic line
  // records yet; every style id answers "no record", so the strip takes
  // the default colours without borders (and logs each missing record).
  bool GetTmcLineStyle(int32_t /*styleId*/, TmcLineStyle* /*out*/) override { return false; }

 private:
  CMapView* m_view;
};

}  // namespace veld
