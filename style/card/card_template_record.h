// A card style record: for one point state of a card label, the card
// templates that may be shown and the index of the rules that choose among
// them. Made by the style parser; read by card template selection.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "render/base/ref_counted.h"
#include "style/card/card_style_constants.h"

namespace veld {

// Level range a new card style record covers.
inline constexpr uint16_t kCardRecordMinLevel = 3;
inline constexpr uint16_t kCardRecordMaxLevel = 20;

struct CardTemplateEntry {
  // The template's name, interned in the card style data store.
  int32_t nameId = kCardStyleNoId;
  // kCardStyleNoId: the template's own default anchor.
  int32_t anchorId = kCardStyleNoId;
  // Objects of the data store added to the card's elements.
  std::vector<uint32_t> extraElementIds;
};

class CardTemplateRecord : public vitrel::RefCounted {
 public:
  int32_t id = 0;
  uint16_t minLevel = kCardRecordMinLevel;
  uint16_t maxLevel = kCardRecordMaxLevel;
  std::vector<CardTemplateEntry> entries;
  // Index of the rules in the style table; kCardStyleNoId: no rules.
  std::atomic<int32_t> rulesIndex{kCardStyleNoId};
  uint8_t flags[4] = {1, 0, 1, 1};
  uint8_t flag = 0;
  uint8_t bitFlags = 0;
  // Key of the compiled rule set in the rule-set cache; 0: not compiled.
  std::atomic<uint64_t> ruleSetKey{0};
};

using CardTemplateRecordRef = vitrel::SmartPtr<CardTemplateRecord>;

}  // namespace veld
