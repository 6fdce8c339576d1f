/*
 * Keeps a chain of layout scopes per thread, linked through the pointer each one saves, and
 * answers texture look-ups from a small table in front of the view's texture handler. Scopes must
 * close on the thread that opened them, in the reverse order of opening.
 */
#include "overlay/core/render/layout_textures.h"

#include "map_modules/business/facets/map_view_facets.h"

namespace veld {

namespace {
thread_local LayoutTextures* t_walk = nullptr;
}  // namespace

LayoutTextures::LayoutTextures(IMapView* view) : m_view(view), m_previous(t_walk) {
  if (m_view != nullptr) t_walk = this;
}

LayoutTextures::~LayoutTextures() {
  if (m_view != nullptr) t_walk = m_previous;
}

LayoutTextures* LayoutTextures::Current(const IMapView* view) {
  LayoutTextures* walk = t_walk;
  return walk != nullptr && view != nullptr && walk->m_view == view ? walk : nullptr;
}

IOverlayTexture* LayoutTextures::find(int32_t textureId) {
  if (textureId == -1) return nullptr;
  // The unsigned cast keeps the index in range for negative ids: -2 becomes 4294967294 and lands
  // in slot 14.
  Entry& slot = m_slots[static_cast<uint32_t>(textureId) % kSlots];
  if (slot.texture != nullptr && slot.id == textureId) return slot.texture;
  if (!m_handlerFound) {
    m_handler = GetMapBusinessMessageFacet(m_view);
    m_handlerFound = true;
  }
  if (!m_handler) return nullptr;
  vitrel::SmartPtr<IOverlayTexture> texture = m_handler->findTexture(textureId);
  // Ids without a texture are asked again: the host may add one meanwhile.
  if (!texture) return nullptr;
  slot.id = textureId;
  slot.texture = texture.Get();
  m_held.push_back(std::move(texture));
  return slot.texture;
}

}  // namespace veld
