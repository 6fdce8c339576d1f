/*
 * Keeps a light's settings in a shared data block, which the setters for height, model modes, zoom
 * and position write to, while state, visibility and layout count sit in the component and work
 * without that block.
 */
#include "particle/map_light_component.h"

#include "qtk/clock.h"
#include "qtk/geo_converter.h"

namespace veld {

CMapLightComponent::CMapLightComponent() : MapComponent(nullptr), m_data(std::make_shared<LightComponentData>()) {
  setKind(kComponentKindLight);
}

CMapLightComponent::~CMapLightComponent() {}

void CMapLightComponent::InitStyleRecord(LightStyleRecord* record) {
  if (record != nullptr) *record = LightStyleRecord();
}

void CMapLightComponent::setHeight(int32_t height) {
  if (m_data) m_data->height = height;
}

void CMapLightComponent::setVisibleIn3DModel(bool visible) {
  if (m_data) m_data->visibleIn3DModel = visible;
}

void CMapLightComponent::setVisibleIn2DModel(bool visible) {
  if (m_data) m_data->visibleIn2DModel = visible;
}

void CMapLightComponent::setMinZoom(int32_t zoom) {
  if (m_data) m_data->minZoom = zoom;
}

void CMapLightComponent::setMaxZoom(int32_t zoom) {
  if (m_data) m_data->maxZoom = zoom;
}

// Stores degrees either way, unlike the particle component, which stores world coordinates. The
// height is never converted.
void CMapLightComponent::setPosition(double x, double y, double z, bool copy) {
  if (!m_data) return;
  if (copy) {
    m_data->position[0] = x;
    m_data->position[1] = y;
  } else {
    Pixel20ToLonLat(x, y, false, m_data->position[0], m_data->position[1]);
  }
  m_data->position[2] = z;
}

void CMapLightComponent::setState(int32_t state) {
  m_state = state;
  // Setting the started state again stamps a new time; other states leave the last stamp, -1
  // before the first start.
  if (state == particle::kLightStateStarted) m_startTimeMs = m_clock != nullptr ? m_clock() : qtk::WallClockMillis();
}

void CMapLightComponent::SetVisible(bool visible) { m_visible = visible; }

void CMapLightComponent::layout(vitrel::LayoutParameter* /*layout*/) { ++m_layoutCount; }

}  // namespace veld
