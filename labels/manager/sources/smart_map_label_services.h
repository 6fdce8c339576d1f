// What the smart-map label set exchanges with its view and the host: the
// smart-map POI records it makes (taps on its labels, the smart card of a
// focused card POI), the hooked-POI records it reports, the services of the
// view's registries it calls (card, smart-map event and record services),
// the user parameters' smart-map fields it reads, and its host, through
// which it reaches them.
//
// Placeholder: the record types of the map messages and the services'
// full interfaces belong to the map messages and the smart map; these are
// the parts the label set uses.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// Key and value texts, in the order they were set; Set replaces a key's
// value in place.
class SmartMapPropertyList {
 public:
  void Set(const std::string& key, const std::string& value);
  // Null when the key is not set.
  const std::string* Find(const std::string& key) const;
  void Append(const SmartMapPropertyList& other);
  bool empty() const { return m_entries.empty(); }
  size_t size() const { return m_entries.size(); }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return m_entries; }

 private:
  std::vector<std::pair<std::string, std::string>> m_entries;
};

// A smart-map POI record: a tap on a smart-map label (kind 4) or the smart
// card of a card POI (kind 0).
class SmartMapPoiRecord : public vitrel::RefCounted {
 public:
  int32_t kind = 0;
  int32_t size = 0;
  int32_t priority = 0;
  int32_t state = 0;
  std::string pageCode;
  // A label's screen position (x in the low, y in the high 32 bits), or
  // for a card its category value.
  uint64_t position = 0;
  int32_t pairFirst = 0;
  int32_t pairSecond = 0;
  std::string name;
  std::string identifier;
  std::array<int32_t, kLabelAttributeCount> attributes{};
  int16_t shortValue = 0;
  SmartMapPropertyList properties;
  // Cards: the card label's id (the card service sets it), the two card
  // bytes, and the click properties.
  int32_t cardId = 0;
  uint8_t cardBytes[2] = {0, 0};
  SmartMapPropertyList clickProperties;
};
using SmartMapPoiRecordRef = vitrel::SmartPtr<SmartMapPoiRecord>;

// One hooked POI, reported to the record service.
struct HookedPoiRecord {
  std::string name;
  std::string poiId;
  std::string dataReferences;
  std::string source;
  int32_t kind = 0;
  uint64_t categoryCode = 0;
  int32_t secondKind = 0;
};

// The card service: makes the card label of a smart card (setting the
// card's id) and cancels card labels by id.
class SmartMapCardService {
 public:
  virtual ~SmartMapCardService() {}
  // The card label made for `card` (null when it is not ready yet); the
  // card's id is in card.cardId.
  virtual BaseLabelItemRef requestCardLabel(SmartMapPoiRecord& card) = 0;
  virtual void cancelCardLabel(int32_t cardId) = 0;
};

// The smart-map event service: hears of highlight changes with the
// map-state text and a click fragment.
class SmartMapEventService {
 public:
  virtual ~SmartMapEventService() {}
  virtual void onMapEvent(const std::string& mapState, const std::string& clickFragment) = 0;
};

// The record service: takes hooked-POI records.
class SmartMapRecordService {
 public:
  virtual ~SmartMapRecordService() {}
  virtual void recordHookedPoi(const HookedPoiRecord& record) = 0;
};

// The highlight style of the user parameters.
struct SmartMapHighlightStyle {
  // Both set: the style is applied.
  uint8_t enabled[2] = {0, 0};
  int32_t styleKey = 0;
  std::vector<std::string> texts;
  std::vector<std::pair<int32_t, int32_t>> overrides;
  std::vector<std::string> extraTexts;
  // 0: no style id.
  uint64_t styleId = 0;
  int32_t styleValue = 0;
  // The display state a label returns to when its smart data ends.
  int32_t restoreState = 1;
  bool isEnabled() const { return enabled[0] != 0 && enabled[1] != 0; }
};

// The user parameters' and engine parameters' fields the set reads.
struct SmartMapLabelSettings {
  int32_t mapMode = 0;
  int32_t mapTime = 0;
  int32_t mapState = 0;
  // The display level range of highlighted labels.
  uint8_t highlightLevels[2] = {3, 20};
  SmartMapHighlightStyle highlightStyle;
  // Keep the smart card when its card label is dropped.
  uint8_t keepCard = 0;
  // Smart cards are made for card POIs.
  bool smartCardsAllowed = false;
  // The card fields copied into the smart card when both switches are on.
  uint8_t cardSwitches[2] = {0, 0};
  uint64_t cardValue = 0;
  int32_t cardState = 0;
  SmartMapPropertyList cardProperties;
  uint8_t cardClickByte = 0;
  SmartMapPropertyList cardClickProperties;
  // Tap records: the page text, the click properties (the fallback when
  // empty) and the extra properties.
  std::string pageText;
  SmartMapPropertyList clickProperties;
  SmartMapPropertyList fallbackClickProperties;
  SmartMapPropertyList extraProperties;
  // Tagged engine parameters 39 (the click's feature code) and 38 (its
  // three coordinates), integer engine parameter 44.
  std::string clickFeatureCode;
  double clickPosition[3] = {0.0, 0.0, 0.0};
  int32_t parameter44 = 0;
  // The process-wide display scale.
  float displayScale = 1.0f;
};

// The view as the smart-map label set reaches it.
class SmartMapLabelSetHost {
 public:
  virtual ~SmartMapLabelSetHost() {}
  virtual const SmartMapLabelSettings& settings() = 0;
  // Marks the user parameters' card request as sent.
  virtual void markCardRequestSent() = 0;
  // RefreshLabelController::refreshLabelImmediately with source 3.
  virtual void refreshLabelsImmediately() = 0;
  // The view's services; null when the registry has none.
  virtual SmartMapCardService* cardService() = 0;
  virtual SmartMapEventService* eventService() = 0;
  virtual SmartMapRecordService* recordService() = 0;
  // A copy of a label (null when the label cannot be copied).
  virtual BaseLabelItemRef copyLabel(BaseLabelItem* label) = 0;
  // Attaches the label's data to the view.
  virtual void attachLabelData(BaseLabelItem* label) = 0;
  // The label's screen position (pixels); false when it has none.
  virtual bool screenPosition(BaseLabelItem* label, int32_t* x, int32_t* y) = 0;
};

}  // namespace veld
