// What the smart map exchanges with the labels of its view: the smart-map
// POI records (a tap on a smart-map label, the smart card of a focused card
// POI), the hooked-POI records, the view's smart-map label settings (the
// highlight style, the card fields, the click properties and the page text
// that the smart map's service writes into the view's user parameters) and
// the card, smart-map event and record services of the view's registries.
//
// The label side reads the settings as a snapshot (SmartLabelFieldStore):
// a reader copies them only when their version changed.
//
// Threads: the store's setters and its snapshot may be called on any
// thread (one mutex); the services are installed and called on the view's
// logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "glyph/label_base/label_smart_map_fields.h"
#include "render/base/ref_counted.h"

namespace smartmap {

// Limits of the settings the store takes: entries of a property list or a
// text list, and the bytes of one text.
inline constexpr size_t kSmartLabelMaxEntries = 64;
inline constexpr size_t kSmartLabelMaxTextBytes = 1024;

// Key and value texts, in the order they were set; Set replaces a key's
// value in place.
class SmartPropertyList {
 public:
  void Set(const std::string& key, const std::string& value);
  // Null when the key is not set.
  const std::string* Find(const std::string& key) const;
  void Append(const SmartPropertyList& other);
  bool empty() const { return m_entries.empty(); }
  size_t size() const { return m_entries.size(); }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return m_entries; }
  bool operator==(const SmartPropertyList& other) const { return m_entries == other.m_entries; }

 private:
  std::vector<std::pair<std::string, std::string>> m_entries;
};

// A smart-map POI record: a tap on a smart-map label (kind 4) or the smart
// card of a card POI (kind 0).
class SmartPoiRecord : public vitrel::RefCounted {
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
  std::array<int32_t, veld::kLabelAttributeCount> attributes{};
  int16_t shortValue = 0;
  SmartPropertyList properties;
  // Cards: the card label's id (the card service sets it), the two card
  // bytes, and the click properties.
  int32_t cardId = 0;
  uint8_t cardBytes[2] = {0, 0};
  SmartPropertyList clickProperties;
};
using SmartPoiRecordRef = vitrel::SmartPtr<SmartPoiRecord>;

// One hooked POI, reported to the record service.
struct SmartHookedPoiRecord {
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
class ISmartCardService {
 public:
  virtual ~ISmartCardService() = default;
  // The card label made for `card` (null when it is not ready yet); the
  // card's id is in card.cardId.
  virtual veld::BaseLabelItemRef requestCardLabel(SmartPoiRecord& card) = 0;
  virtual void cancelCardLabel(int32_t cardId) = 0;
};

// The smart-map event service: hears of highlight changes with the
// map-state text and a click fragment.
class ISmartEventService {
 public:
  virtual ~ISmartEventService() = default;
  virtual void onMapEvent(const std::string& mapState, const std::string& clickFragment) = 0;
};

// The record service: takes hooked-POI records.
class ISmartRecordService {
 public:
  virtual ~ISmartRecordService() = default;
  virtual void recordHookedPoi(const SmartHookedPoiRecord& record) = 0;
};

// The highlight style of the view's smart-map settings.
struct SmartHighlightStyle {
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

// The card fields of the view's smart-map settings.
struct SmartCardFields {
  // The card fields are copied into the smart card when both are on.
  uint8_t switches[2] = {0, 0};
  // Set: the card's click properties are copied too.
  uint8_t clickByte = 0;
  uint64_t value = 0;
  int32_t state = 0;
  SmartPropertyList properties;
  SmartPropertyList clickProperties;
};

// The smart-map fields of a view's user parameters that its labels read.
struct SmartLabelFields {
  // Keep the smart card when its card label is dropped.
  uint8_t keepCard = 0;
  // Smart cards are made for card POIs.
  bool smartCardsAllowed = false;
  // The display level range of highlighted labels.
  uint8_t highlightLevels[2] = {3, 20};
  SmartHighlightStyle highlightStyle;
  uint8_t cardSwitches[2] = {0, 0};
  uint64_t cardValue = 0;
  int32_t cardState = 0;
  SmartPropertyList cardProperties;
  uint8_t cardClickByte = 0;
  SmartPropertyList cardClickProperties;
  // Tap records: the page text, the click properties (the fallback when
  // empty) and the extra properties.
  std::string pageText;
  SmartPropertyList clickProperties;
  SmartPropertyList fallbackClickProperties;
  SmartPropertyList extraProperties;
};

// Which click property map a setter writes.
enum class SmartClickMap : int32_t { kClick = 0, kFallback = 1, kExtra = 2 };

// The view's smart-map label settings, the card-request-sent byte and the
// card, event and record services. The smart map's service writes the
// settings; a setter refuses (logged, nothing changed) input that is empty
// where it must not be, oversized or of the wrong kind.
class SmartLabelFieldStore {
 public:
  SmartLabelFieldStore() = default;
  SmartLabelFieldStore(const SmartLabelFieldStore&) = delete;
  SmartLabelFieldStore& operator=(const SmartLabelFieldStore&) = delete;

  void setKeepCard(bool keep);
  void setSmartCardsAllowed(bool allowed);
  // False (refused) unless 0 < low <= high <= 22.
  bool setHighlightLevels(int32_t low, int32_t high);
  // False (refused) for a style with switches on but neither a style key
  // nor texts, or with over-long lists or texts.
  bool setHighlightStyle(const SmartHighlightStyle& style);
  // False (refused) for over-long lists, texts or an empty key.
  bool setCardFields(const SmartCardFields& card);
  bool setClickProperties(SmartClickMap which, const SmartPropertyList& properties);
  // False (refused) for an over-long text.
  bool setPageText(const std::string& text);

  // Copies the settings into `out` when their version differs from
  // `*version` (which then takes the new one); false when nothing changed.
  bool snapshot(SmartLabelFields* out, uint64_t* version) const;
  uint64_t version() const { return m_version.load(std::memory_order_acquire); }

  // The user parameters' card request was sent (the label set marks it).
  void markCardRequestSent() { m_cardRequestSent.store(true, std::memory_order_release); }
  bool isCardRequestSent() const { return m_cardRequestSent.load(std::memory_order_acquire); }
  void clearCardRequestSent() { m_cardRequestSent.store(false, std::memory_order_release); }

  // The services of the view's registries (not owned; taken away with
  // null before they go). Null while none is installed.
  void setCardService(ISmartCardService* service) { m_cards.store(service, std::memory_order_release); }
  void setEventService(ISmartEventService* service) { m_events.store(service, std::memory_order_release); }
  void setRecordService(ISmartRecordService* service) { m_records.store(service, std::memory_order_release); }
  ISmartCardService* cardService() const { return m_cards.load(std::memory_order_acquire); }
  ISmartEventService* eventService() const { return m_events.load(std::memory_order_acquire); }
  ISmartRecordService* recordService() const { return m_records.load(std::memory_order_acquire); }

 private:
  void changed() { m_version.fetch_add(1, std::memory_order_acq_rel); }

  mutable std::mutex m_mutex;
  SmartLabelFields m_fields;
  std::atomic<uint64_t> m_version{1};
  std::atomic<bool> m_cardRequestSent{false};
  std::atomic<ISmartCardService*> m_cards{nullptr};
  std::atomic<ISmartEventService*> m_events{nullptr};
  std::atomic<ISmartRecordService*> m_records{nullptr};
};

}  // namespace smartmap
