/*
 * Keeps a rectangle in a card for an external view and forwards the work on it to a place object,
 * for which the base class supplies plain defaults. setData gets the place from a factory; until
 * one exists, prepare fails and draw does nothing. Both prepare and draw initialise a place that
 * is not ready yet, so either may come first. Before the place draws, the card's shared batch is
 * flushed, which keeps the stacking order.
 */
#include "map_modules/components/card_content/map_placeholder_marker.h"

#include "glyph/resource/uri.h"
#include "map_modules/components/card_content/card_log.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {

MapCardPlaceBase::MapCardPlaceBase(const zrc::Uri& uri, int decodeMode) {
  // Any non-zero mode passes true. The keys found here are the only ones setParam accepts later.
  zrc::Uri::ParseQueryParams(uri.GetQuery(), m_params, decodeMode != 0);
}

MapCardPlaceBase::~MapCardPlaceBase() {}

bool MapCardPlaceBase::isResourceReady(vitrel::Framework* framework, const Params* params) {
  (void)framework;
  (void)params;
  return true;
}

bool MapCardPlaceBase::isLoaded(vitrel::Framework* framework) {
  (void)framework;
  return true;
}

bool MapCardPlaceBase::updateTransform(const float* matrix) {
  (void)matrix;
  return true;
}

void MapCardPlaceBase::init(vitrel::Framework* framework, const void* frameData) {
  (void)framework;
  (void)frameData;
  // An override has to call setReady(true) once it can draw: prepare and draw test isReady()
  // straight after init and otherwise give up until their next call.
  m_ready = true;
}

void MapCardPlaceBase::setParam(const std::string& key, const std::string& value) {
  auto it = m_params.find(key);
  if (it == m_params.end()) return;
  it->second = value;
  // Writing an equal value clears the flag too.
  m_changed = false;
}

void MapCardPlaceBase::draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx,
                            const float* rect) {
  (void)layout;
  (void)state;
  (void)ctx;
  (void)rect;
}

bool MapCardPlaceBase::acceptsAnimation(int32_t property) const {
  (void)property;
  return true;
}

bool MapCardPlaceBase::applyParams() {
  m_changed = true;
  return true;
}

MapPlaceholderMarker::MapPlaceholderMarker() : MapMarkerBase(kCardElementPlaceholder) {}
MapPlaceholderMarker::~MapPlaceholderMarker() {}

void MapPlaceholderMarker::setRect(float x, float y, float width, float height) {
  m_rect[0] = x;
  m_rect[1] = y;
  m_rect[2] = width;
  m_rect[3] = height;
}

void MapPlaceholderMarker::setData(const std::string& uri, int64_t value, uint16_t tag, IMapCardPlaceFactory* factory) {
  // The URI may carry a query of the layout's owner: only its length goes
  // to the log.
  CARD_LOGI("[this=%p]createPlaceElement uri:%zu bytes %p", static_cast<void*>(this), uri.size(),
            static_cast<void*>(factory));
  if (factory == nullptr) return;
  const zrc::Uri parsed(uri);
  // The result stays in a local until it is known to be non-null, so m_uri and m_place keep
  // describing the same view.
  std::unique_ptr<MapCardPlaceBase> place = factory->createPlace(parsed);
  if (!place) return;
  m_uri = uri;
  m_place = std::move(place);
  m_place->setValue(value);
  m_place->setTag(tag);
}

void MapPlaceholderMarker::setPlaceParam(const std::string& key, const std::string& value) {
  // A parameter set while no place exists is dropped, not saved for a later one.
  if (m_place) m_place->setParam(key, value);
}

bool MapPlaceholderMarker::prepare(vitrel::Framework* framework, const MapCardPlaceBase::Params* params) {
  if (!m_place) return false;
  if (!m_place->isReady()) {
    // The place gets null frame data on this path, but the render context when draw initialises
    // it.
    m_place->init(framework, nullptr);
    if (!m_place->isReady()) return false;
  }
  return m_place->isResourceReady(framework, params) && m_place->isLoaded(framework);
}

bool MapPlaceholderMarker::updateVisibility(const float* matrix) {
  return m_place ? m_place->updateTransform(matrix) : true;
}

bool MapPlaceholderMarker::getBounds(const float* refWidth, const float* refHeight, float out[4], bool flipY) const {
  (void)refWidth;
  (void)refHeight;
  (void)flipY;
  if (out == nullptr) return false;
  // Left, top, right, bottom: a rectangle of 10, 20, 100, 50 gives 10, 20, 110, 70. An empty one
  // still succeeds.
  out[0] = m_rect[0];
  out[1] = m_rect[1];
  out[2] = m_rect[0] + m_rect[2];
  out[3] = m_rect[1] + m_rect[3];
  return true;
}

void MapPlaceholderMarker::draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) {
  if (!m_place || state == nullptr) return;
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : nullptr;
  if (!m_place->isReady()) {
    m_place->init(framework, ctx);
    if (!m_place->isReady()) return;
  }
  if (!m_place->isResourceReady(framework, nullptr)) return;
  auto it = state->placeVisibility.find(getId());
  // An id absent from the map counts as visible; a hidden place is paused but still asked to draw.
  if (it != state->placeVisibility.end() && !it->second) m_place->pause();
  // The place draws by itself: what the card's batch holds goes first.
  FlushCardBatch(layout, *state, ctx);
  m_place->draw(layout, state, ctx, m_rect);
}

bool MapPlaceholderMarker::acceptsAnimation(int32_t property) const {
  return m_place ? m_place->acceptsAnimation(property) : true;
}

}  // namespace veld
