// The card entries of a card label: six fixed slots (one card per card
// state variant, chosen by Find), further entries keyed by 64-bit ids, the
// label's card data (the template binder) and the card data taken from a
// JSON card item: icon keys and URLs and the keyed tables. The per-state
// tables replaceDiv and forbidCascade use the state key 32767 for all
// states.
//
// The table owns its entries. Logic thread only; the shared empty pair of
// replaceDivFor is made once, safely under concurrent first use.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "labels/card/map_label_card_data.h"
#include "render/base/ref_counted.h"

namespace veld {

// Key of the per-state tables that stands for every state.
inline constexpr int32_t kAllCardStates = 0x7FFF;
inline constexpr int32_t kFixedCardEntries = 6;

// One template binding of a card: the parallel lists bindTemplate gives.
struct CardBindingRecord : public vitrel::RefCounted {
  CardKeyList keys;
  CardValueLists values;
  CardLayoutList layouts;
};

// One card layout slot.
struct CardEntry {
  explicit CardEntry(int32_t slot) : slotIndex(slot) {}
  virtual ~CardEntry() = default;
  CardEntry(const CardEntry&) = delete;
  CardEntry& operator=(const CardEntry&) = delete;

  // Drops the card and both bindings and asks for a new bind.
  void reset();
  // Keeps the card, remembers the template and waits for a new bind.
  void markForRebind();

  // The card component drawing this slot (shared with the card renderer).
  vitrel::SmartPtr<vitrel::RefCounted> card;
  vitrel::SmartPtr<CardBindingRecord> binding;
  vitrel::SmartPtr<CardBindingRecord> pendingBinding;
  int64_t templateId = 0;
  int32_t slotIndex = 0;
  int32_t transitionHint = -1;
  uint8_t bound = 0;
  uint8_t needsBind = 1;
  uint8_t waiting = 0;
  int64_t previousTemplateId = 0;
};

// The text that marks a card state as refusing the cascade.
inline constexpr char kCardForbidCascade[] = "forbidCascade";

class CardEntryTable {
 public:
  using Visitor = std::function<void(CardEntry* entry, bool& stop)>;
  using DivPair = std::pair<std::string, std::string>;

  // init, then createEntries.
  CardEntryTable();
  ~CardEntryTable() { destroy(); }
  CardEntryTable(const CardEntryTable&) = delete;
  CardEntryTable& operator=(const CardEntryTable&) = delete;

  void init();
  // Deletes every entry, fixed and keyed, and makes six new fixed ones.
  void createEntries();
  void destroy();
  // The template binder (deep or not), header, icon keys, flags and URLs,
  // JSON state and widget ids; never entries or the per-state and div
  // tables. Nothing for null.
  CardEntryTable* copyFrom(const CardEntryTable* other, bool deep);
  // Resets the six fixed entries (they must exist), then the keyed ones.
  void resetAll();
  // Fixed entries in index order, then keyed ones, until the visitor stops.
  void visitEntries(const Visitor& visitor);
  CardEntry* findKeyed(uint64_t id) const;
  // Takes `entry`; an entry already under `id` is deleted.
  void setKeyed(uint64_t id, std::unique_ptr<CardEntry> entry);
  // The pair of `state`, else of 32767, else a shared empty pair.
  const DivPair& replaceDivFor(int32_t state) const;
  bool forbidCascadeFor(int32_t state) const;
  // Fills lottieIconSource from the binder's icon properties when empty.
  void fillLottieIconSource();

  // The JSON card item's values. A widget id pair with an empty key or
  // value is not kept.
  void setWidgetId(const std::string& key, const std::string& value);
  // The widget ids into `out` (none while the sub-cards are off).
  void copyWidgetIds(CardStringMap& out) const;
  // Widget ids from "widget.id,widget.id,...": a part without exactly one
  // dot is skipped.
  void setStyleWidgetIds(const std::string& text);
  void setIconKey(int64_t key, bool isBrand);
  void setIconBackgroundKey(int64_t key, bool isBrand);
  // The states whose text names the cascade ban ("forbidCascade") refuse
  // the cascade; the table is replaced.
  void setForbidCascadeStates(const std::vector<std::pair<int32_t, std::string>>& list);

  CardEntry* entry(int32_t index) const {
    return index >= 0 && index < kFixedCardEntries ? entries_[index].get() : nullptr;
  }

  uint64_t header = 0;
  MapLabelCardData binder;
  int64_t iconKey = 0;
  uint8_t iconIsBrand = 0;
  int64_t iconBackgroundKey = 0;
  uint8_t iconBackgroundFlag = 0;
  int32_t jsonCardState = 0;
  uint8_t subCardsOff = 0;
  std::string iconUrl;
  std::string iconBackgroundUrl;
  std::unordered_map<int32_t, DivPair> replaceDiv;
  CardStringMap widgetIds;
  CardStringMap updateDivStyle;
  CardStringMap updateDivValue;
  CardStringMap lottieIconSource;
  std::unordered_map<int32_t, bool> forbidCascade;

 private:
  std::unique_ptr<CardEntry> entries_[kFixedCardEntries];
  std::unordered_map<uint64_t, std::unique_ptr<CardEntry>> keyed_;
};

}  // namespace veld
