#include "map_modules/components/map_standard_card_component.h"

namespace veld {

MapStandardCardComponent::MapStandardCardComponent(const vitrel::SmartPtr<CardItemRecord>& item)
    : MapComponent(kComponentKindStandardCard, nullptr), m_item(item) {}

bool MapStandardCardComponent::isCollisionReady(vitrel::Framework* framework, bool inLevelRange) const {
  (void)framework;
  (void)inLevelRange;
  return hasCard() && m_visible;
}

MapStandardCardComponent::~MapStandardCardComponent() = default;

void MapStandardCardComponent::initCardItem(vitrel::Framework* /*framework*/, bool rebuild) {
  if (!m_item) return;
  ++m_builds;
  if (rebuild || !m_data) {
    ++m_rebuilds;
    m_data = vitrel::MakeSmart<StandardCardData>();
  }
  StandardCardData& d = *m_data;
  d.minZoom = m_item->minZoom;
  d.maxZoom = m_item->maxZoom;
  d.clickParams = m_item->params;
  d.text = m_item->text;
  d.display = m_display;
  m_states.readInitialAlpha(*m_item);
  m_itemChanged = false;
  m_dirty = true;
}

void MapStandardCardComponent::updatePosition(double lon, double lat, double height) {
  m_lon = lon;
  m_lat = lat;
  m_height = height;
  m_dirty = true;
}

void MapStandardCardComponent::getPosition(double& lon, double& lat, double& height) const {
  lon = m_lon;
  lat = m_lat;
  height = m_height;
}

void MapStandardCardComponent::updateStyleState(int32_t state) {
  m_styleState = state;
  if (m_item) m_item->state = state;
}

void MapStandardCardComponent::setExternalParam(const std::string& key, const std::string& value) {
  for (auto& entry : m_external) {
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  }
  m_external.emplace_back(key, value);
}

bool MapStandardCardComponent::isInView(float zoom) const {
  const int32_t z = static_cast<int32_t>(zoom);
  if (!m_states.viewRefreshEveryFrame() && !m_dirty && z == m_lastZoom) return m_lastInView;
  m_dirty = false;
  m_lastZoom = z;
  m_lastInView = false;
  if (!m_data) return false;
  m_lastInView = z >= m_data->minZoom && z <= m_data->maxZoom;
  return m_lastInView;
}

vitrel::SmartPtr<StandardCardData> MapStandardCardComponent::hitTestCard(float zoom, int32_t /*code*/, float x, float y,
                                                                         std::string& elementId) {
  if (!m_data || !m_item || !m_data->clickable || !m_data->shown || !m_visible || m_states.immersiveHidden()) {
    return nullptr;
  }
  if (!isInView(zoom) || !m_hasScreenPoint) return nullptr;
  const float w = static_cast<float>(m_item->width) * m_scale;
  const float h = static_cast<float>(m_item->height) * m_scale;
  if (!(w > 0.0f && h > 0.0f)) return nullptr;
  const float left = m_screenX - w / 2 - kTapTolerance, right = m_screenX + w / 2 + kTapTolerance;
  const float top = m_screenY - h / 2 - kTapTolerance, bottom = m_screenY + h / 2 + kTapTolerance;
  if (x < left || x > right || y < top || y > bottom) return nullptr;
  elementId = m_item->templateText.empty() ? m_item->idText : m_item->templateText;
  m_item->clickResultCode = m_states.clickCode();
  bool stored = false;
  for (auto& property : m_item->clickProperties) {
    if (property.first == kClickDivIdKey) {
      property.second = elementId;
      stored = true;
    }
  }
  if (!stored) m_item->clickProperties.emplace_back(kClickDivIdKey, elementId);
  return m_data;
}

void MapStandardCardComponent::update(vitrel::LayoutParameter* /*layout*/) {
  if (!m_item) return;
  m_states.checkImmersive(m_item->poiId);
  m_states.restorePriority(*m_item);
  if (m_states.immersiveHidden() || m_states.filtered()) return;
  ++m_layouts;
}

void MapStandardCardComponent::setDisplayState(int32_t state, bool apply, bool animate) {
  m_selection.displayState = state;
  if (!apply) return;
  m_selection.transitionMs = animate ? kDisplayTransitionMs : 0;
  updateStyleState(state);
}

void MapStandardCardComponent::closeSection(const std::string& sectionId, int32_t mode) {
  (void)mode;
  m_closedSections.push_back(sectionId);
}

}  // namespace veld
