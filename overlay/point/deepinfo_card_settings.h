// The settings and answers of a card marker's current card: its entry value,
// rotation, scale, card state and option, render option, content and anchor.
// Each runs under the marker's lock; without a current card a setting does
// nothing and a question gets the neutral answer. The body reads the marker
// that holds it: map_deepinfo_marker_settings.cpp.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

class MapDeepInfoCardMarker;

class DeepInfoCardSettings {
 public:
  explicit DeepInfoCardSettings(MapDeepInfoCardMarker& marker) : m_marker(marker) {}
  DeepInfoCardSettings(const DeepInfoCardSettings&) = delete;
  DeepInfoCardSettings& operator=(const DeepInfoCardSettings&) = delete;

  void setEntryValue(float value);
  float getEntryValue();
  void setRotationAngle(float degrees);
  float getRotationAngle();
  int32_t getCardState();
  void setCardOption(int32_t option);
  void setScale(float scale);
  float getScale();
  void setAutoScale(bool on);
  bool getAutoScale();
  void setRenderOption(bool on);
  void updateCardContent(const std::string& viewId, const std::string& key, const std::string& value);
  // The current card's answer for the view `name`; false without a card.
  bool queryCard(const std::string& name, std::string& result);
  bool getCardAnchor(float& x, float& y);

 private:
  MapDeepInfoCardMarker& m_marker;
};

}  // namespace veld
