// The view's overlay textures as one layout walk finds them. The overlay's
// layout walk (MapBaseOverlay::Layout, on the view's logic thread) opens a
// scope; every look-up of the view's textures on that thread during the
// walk finds the texture of an id in the view's cache once, and later
// look-ups of the id answer the same texture without the cache's lock, the
// facet look-up or a reference count change. What the walk found stays
// alive until the walk ends, so a texture the host destroys meanwhile is
// drawn whole for the rest of that walk and let go after it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_modules/business/overlay_texture_handler.h"
#include "render/base/ref_counted.h"

namespace veld {

class IMapView;

class LayoutTextures {
 public:
  // Opens the walk's scope over `view` on this thread (null: none opens);
  // an inner scope stands for the outer one until it closes.
  explicit LayoutTextures(IMapView* view);
  ~LayoutTextures();
  LayoutTextures(const LayoutTextures&) = delete;
  LayoutTextures& operator=(const LayoutTextures&) = delete;

  // The scope of this thread's walk over `view`, or null.
  static LayoutTextures* Current(const IMapView* view);

  // The texture of `textureId` (null for none, or for id -1), alive until
  // the scope closes.
  IOverlayTexture* find(int32_t textureId);

 private:
  struct Entry {
    int32_t id = -1;
    IOverlayTexture* texture = nullptr;
  };
  // Slots by the id's low bits; a replaced entry's texture stays held.
  static constexpr size_t kSlots = 16;

  IMapView* m_view;
  LayoutTextures* m_previous;
  bool m_handlerFound = false;
  vitrel::SmartPtr<OverlayTextureHandler> m_handler;
  Entry m_slots[kSlots];
  // Every texture found in the scope (each once).
  std::vector<vitrel::SmartPtr<IOverlayTexture>> m_held;
};

}  // namespace veld
