/*
 * Keeps a list of cards that render through frame buffers and drives them frame by frame. Add
 * switches a card into frame-buffer mode and records it, and Remove drops it and sets the mode the
 * caller asks for. Update passes on the glyph renderer and can restart the cards' drawing; Draw
 * then runs the layout pass for cards that still need it and shows their textures.
 */
#include "labels/manager/card_offscreen.h"

#include <algorithm>

#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_component/map_card_component_helper.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/map_card_component.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {

bool CardOffscreenManager::Add(const vitrel::SmartPtr<CMapCardComponent>& card, int32_t drawCount) {
  if (!card) return false;
  MapMarkerRenderBase& base = card->renderBase();
  if ((base.features() & kMarkerFeatureFbo) == 0) base.setFeatures(base.features() | kMarkerFeatureFbo);
  if (card->getRenderMode() == kCardRenderModeFbo) {
    // Already in frame-buffer mode: only the count changes.
    base.setFboDrawCount(kCardRenderModeFbo, drawCount);
  } else {
    card->setRenderMode(kCardRenderModeFbo, drawCount);
  }
  // A card is held once, matched by pointer; adding it again only replaces its count. Remove
  // relies on this, as it erases just the first match.
  for (Held& held : m_cards) {
    if (held.card.Get() == card.Get()) {
      held.drawCount = drawCount;
      return true;
    }
  }
  m_cards.push_back(Held{card, drawCount});
  return true;
}

bool CardOffscreenManager::Remove(CMapCardComponent* card, int32_t mode) {
  const auto it =
      std::find_if(m_cards.begin(), m_cards.end(), [card](const Held& held) { return held.card.Get() == card; });
  if (it == m_cards.end()) return false;
  // Takes a reference before the erase drops the list's own. Without it the card could be
  // destroyed before its mode is set.
  vitrel::SmartPtr<CMapCardComponent> kept = it->card;
  m_cards.erase(it);
  kept->setRenderMode(mode, 0);
  return true;
}

bool CardOffscreenManager::Update(void* textRenderer, bool refresh) {
  if (m_cards.empty()) return false;
  for (Held& held : m_cards) {
    CMapCardComponent& card = *held.card;
    if (textRenderer != nullptr) {
      // The cast from void* is unchecked, so the caller must pass a pointer that was a
      // glyph::RenderRS* when it was converted.
      card.setGlyphRenderer(card.layoutEnv().glyphEngineId, static_cast<glyph::RenderRS*>(textRenderer));
    }
    // A refresh draws every frame buffer again from its first draw.
    if (refresh) card.renderBase().resetExtensions();
  }
  return true;
}

bool CardOffscreenManager::Draw(vitrel::LayoutParameter* param) {
  if (param == nullptr || m_cards.empty()) return false;
  vitrel::Framework* framework = param->GetFramework();
  bool any = false;
  for (Held& held : m_cards) {
    CMapCardComponent& card = *held.card;
    // A card that is hidden or has no layout is passed over for this frame but stays held.
    if (!card.layouts().hasCard() || !card.display().isShown()) continue;
    // A rebuilt card draws into its frame buffer again (at the size the
    // frame buffer was set up with).
    if (card.layouts().contentChanged()) card.renderBase().resetExtensions();
    // Asked after the reset above, so that a card whose content changed is drawn again in this
    // same frame.
    if (card.renderBase().needsDraw()) {
      MapMarkerRenderCtx ctx;
      CMapCardComponentHelper::build(framework, ctx);
      // The call stands left of the || on purpose: with any first, short-circuiting would skip the
      // layout pass of every card after the first that drew. The texture call below is ordered the
      // same way.
      any = RunCardLayoutPass(card, param, ctx) || any;
    }
    const vitrel::Vector3f screen = card.pose().getScreenPosition();
    any = DrawCardFboTexture(card, param, screen, 1.0f) || any;
  }
  return any;
}

bool CardOffscreenRenderer::Draw(vitrel::Framework* framework, vitrel::LayoutParameter* param, int32_t kind) {
  (void)framework;
  (void)param;
  (void)kind;
  return false;
}

}  // namespace veld
