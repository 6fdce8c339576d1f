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

class IMapViewOwner;

class MapViewTextureHost : public OrvoTextureBinderHost {
 public:
  // `view` (not owned) outlives the host's use: the view takes the host
  // back from its framework before it goes.
  explicit MapViewTextureHost(IMapViewOwner* view) : m_view(view) {}

  // Source 0 (host) goes to the host's proxy, 1 (style by name) to the
  // style's resource loader and 2 (icon pack) to its icon loader of the
  // request's texture type, all through the view's proxy.
  bool RequestResource(TextureResourceRequest* request, std::vector<uint8_t>* bytes) override;
  // The hash of the style's active resource set (its runtime theme); a
  // texture tagged with another set is dropped at its next request. 0
  // without a style or before a theme was decided.
  int32_t GetResourceSetHash() override;
  // The traffic texture the style chose; the default one before the style
  // chose any.
  std::string GetTrafficTextureName() override;
  // Through the view's logic executor; false once the view cannot post.
  bool PostToLogicThread(std::function<void()> work, int32_t delayMillis) override;

  // ---- veld::TextureToolEnvironment ----
  MapModeState GetMapModeState() override;
  bool IsAltTmcPaletteOn() override;
  // The traffic line record of `styleId` in the view's styles: the record
  // of the traffic style category (0x4e41, the id as its sub-id) with its
  // kind, its first level's fill and border colours and width. False when
  // the styles hold no such record (the strip then takes the default
  // colour of the band).
  bool GetTmcLineStyle(int32_t styleId, TmcLineStyle* out) override;

 private:
  IMapViewOwner* m_view;
};

}  // namespace veld
