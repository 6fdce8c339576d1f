// The card settings of MapDeepInfoCardMarker (DeepInfoCardSettings): the
// current card's values and answers, read and written on the marker that
// holds them; the class is declared below the marker, its body built on it.
#include "overlay/point/deepinfo_card_settings.h"
#include "overlay/point/map_deepinfo_marker.h"

namespace veld {

void DeepInfoCardSettings::setEntryValue(float value) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry != nullptr) entry->entryValue = value;
}

float DeepInfoCardSettings::getEntryValue() {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  return entry != nullptr ? entry->entryValue : 0.0f;
}

void DeepInfoCardSettings::setRotationAngle(float degrees) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry != nullptr) entry->card->pose().setRotationDegrees(degrees);
}

float DeepInfoCardSettings::getRotationAngle() {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  return entry != nullptr ? entry->card->pose().getRotationValue() : 0.0f;
}

int32_t DeepInfoCardSettings::getCardState() {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  return entry != nullptr ? entry->card->display().getCardState() : 0;
}

void DeepInfoCardSettings::setCardOption(int32_t option) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry != nullptr) entry->card->display().setCardOption(option);
}

void DeepInfoCardSettings::setScale(float scale) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry != nullptr) entry->card->pose().setScale(scale);
}

float DeepInfoCardSettings::getScale() {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  return entry != nullptr ? entry->card->pose().scale() : 0.0f;
}

void DeepInfoCardSettings::setAutoScale(bool on) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry != nullptr) entry->card->pose().setAutoScale(on);
}

bool DeepInfoCardSettings::getAutoScale() {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  return entry != nullptr && entry->card->pose().getAutoScale();
}

void DeepInfoCardSettings::setRenderOption(bool on) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry != nullptr) entry->renderOption = on;
}

void DeepInfoCardSettings::updateCardContent(const std::string& viewId, const std::string& key,
                                             const std::string& value) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry != nullptr) entry->card->updateContent(viewId, key, value);
}

bool DeepInfoCardSettings::queryCard(const std::string& name, std::string& result) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry == nullptr) return false;
  CardEvent query;
  query.kind = CardEventKind::kQuery;
  query.view = name;
  const vitrel::SmartPtr<CardEventBus> bus = m_marker.eventBus();
  return bus ? bus->send(entry->card, query, &result) : DeliverCardEvent(*entry->card, query, &result);
}

bool DeepInfoCardSettings::getCardAnchor(float& x, float& y) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry == nullptr) return false;
  x = entry->card->pose().getAnchorX();
  y = entry->card->pose().getAnchorY();
  return true;
}

}  // namespace veld
