/*
 * Answers the card marker's questions by forwarding each to the map view it was built with, mostly
 * through the view's posture. Every call copes with a null view, and the posture is fetched anew
 * each time, so nothing is cached between calls. The view is held as a plain pointer and must
 * outlive its use here.
 */
#include "overlay/point/card_marker_view_host.h"

#include <utility>

#include "glyph/resource/map_texture_cache.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/business/overlay_texture_types.h"
#include "render/system/texture.h"

namespace veld {

bool CardMarkerViewHost::getCurrentZoom(float& zoom) {
  IMapViewPosture* posture = m_view != nullptr ? m_view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  zoom = posture->getZoomLevel();
  return true;
}

void CardMarkerViewHost::getTheme(std::string& name, int32_t& mode) {
  // Both outputs are reset first, so a caller without a view gets no theme instead of its old
  // values.
  name.clear();
  mode = 0;
  if (m_view != nullptr) m_view->getCurrentTheme(&name, &mode);
}

vitrel::SmartPtr<CardEventBus> CardMarkerViewHost::getCardEventBus() {
  return CardEventBus::Of(m_view != nullptr ? m_view->GetMapEnv() : nullptr);
}

IMapCardPlaceFactory* CardMarkerViewHost::getCardPlaceFactory() {
  return m_view != nullptr ? m_view->getCardPlaceFactory() : nullptr;
}

zrc::IMapTextureCache* CardMarkerViewHost::getCardImageSource() {
  return m_view != nullptr ? m_view->getTextureCache() : nullptr;
}

float CardMarkerViewHost::getDensity() {
  IMapViewPosture* posture = m_view != nullptr ? m_view->getPosture() : nullptr;
  const float scale = posture != nullptr ? posture->getScreenLogicalScale() : 1.0f;
  // A zero or negative scale becomes 1, so callers can divide by the result.
  return scale > 0.0f ? scale : 1.0f;
}

void CardMarkerViewHost::getViewSize(int32_t& width, int32_t& height) {
  // Zero by zero is the answer when there is no posture to ask.
  width = 0;
  height = 0;
  IMapViewPosture* posture = m_view != nullptr ? m_view->getPosture() : nullptr;
  if (posture == nullptr) return;
  float w = 0.0f;
  float h = 0.0f;
  posture->getScreenSize(w, h);
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
}

bool CardMarkerViewHost::projectWorld(double x, double y, double z, double& screenX, double& screenY) {
  IMapViewPosture* posture = m_view != nullptr ? m_view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  // The posture writes floats into locals, so the caller's doubles change only when the projection
  // succeeds.
  float sx = 0.0f;
  float sy = 0.0f;
  if (!posture->p20ToScreen3D(x, y, z, sx, sy)) return false;
  screenX = sx;
  screenY = sy;
  return true;
}

void CardMarkerViewHost::setCardRecord(int32_t code, const CardMarkerRecord& record) {
  if (m_view == nullptr) return;
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(m_view);
  // The record goes on as an untyped address, so the code is what tells the receiver how to read
  // it.
  if (facet != nullptr) facet->setBusinessData(code, &record);
}

int32_t CardMarkerViewHost::findMarkerTexture(int32_t markerId, vitrel::SmartPtr<vitrel::Texture>& texture,
                                              int32_t& width, int32_t& height, int32_t& kind) {
  if (m_view == nullptr) return 0;
  vitrel::SmartPtr<OverlayTextureHandler> handler = GetMapBusinessMessageFacet(m_view);
  vitrel::SmartPtr<IOverlayTexture> icon = handler ? handler->findTexture(markerId) : nullptr;
  if (!icon) return 0;
  // The upload must come before the texture is fetched. A failed upload or a missing texture both
  // answer 1, and in either case the caller's outputs are still untouched.
  if (!icon->uploadTexture(m_view)) return 1;
  vitrel::SmartPtr<vitrel::Texture> gpu = icon->GetTexture();
  if (!gpu) return 1;
  texture = std::move(gpu);
  icon->getSize(width, height);
  kind = icon->isPreMulAlpha() ? 1 : 0;
  return 2;
}

}  // namespace veld
