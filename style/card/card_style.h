// A card style of a card style table: its style records by point state and
// sub-state, each covering a range of zoom levels, with the style's
// sub-style id, forced state and current mode. The style service makes them
// from the card styles of the style file (card_style_sheet.h).
#pragma once

#include <stdint.h>

#include <map>
#include <utility>
#include <vector>

#include "render/base/ref_counted.h"
#include "style/card/card_template_record.h"

namespace veld {

class CardStyle : public vitrel::RefCounted {
 public:
  uint16_t subStyleId = 0;
  // kCardStyleNoId: the style forces no state.
  int32_t forcedState = kCardStyleNoId;
  // The point state the style is shown in; with `modeFallback`, a level
  // that has no record in it is answered by state 0.
  int32_t mode = 0;
  bool modeFallback = false;

  void addRecord(int32_t state, uint8_t subState, CardTemplateRecordRef record) {
    if (record) records_[{state, subState}].push_back(std::move(record));
  }
  // The first record of the state whose level range holds `level`.
  CardTemplateRecord* recordAt(int32_t level, int32_t state, uint8_t subState) const {
    auto it = records_.find({state, subState});
    if (it == records_.end()) return nullptr;
    for (const CardTemplateRecordRef& record : it->second) {
      if (level >= record->minLevel && level <= record->maxLevel) return record.Get();
    }
    return nullptr;
  }
  // The record of (level, state, subState); with `modeFallback` a state
  // without one at the level is answered by state 0.
  CardTemplateRecord* recordFor(int32_t level, int32_t state, uint8_t subState) const {
    CardTemplateRecord* record = recordAt(level, state, subState);
    if (record == nullptr && modeFallback && state != 0) record = recordAt(level, 0, subState);
    return record;
  }
  bool hasRecordForMode(int32_t level) const {
    if (recordAt(level, mode, 0) != nullptr) return true;
    return modeFallback && mode != 0 && recordAt(level, 0, 0) != nullptr;
  }

 private:
  std::map<std::pair<int32_t, uint8_t>, std::vector<CardTemplateRecordRef>> records_;
};

using CardStyleRef = vitrel::SmartPtr<CardStyle>;

}  // namespace veld
