// A card style of a card style table: its style records by point state and
// sub-state, each covering a range of zoom levels, with the style's
// sub-style id, forced state and current mode.
//
// Placeholder: holds the records the caller adds; filling it from a parsed
// style file is not part of this build.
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
  bool hasRecordForMode(int32_t level) const {
    if (recordAt(level, mode, 0) != nullptr) return true;
    return modeFallback && mode != 0 && recordAt(level, 0, 0) != nullptr;
  }

 private:
  std::map<std::pair<int32_t, uint8_t>, std::vector<CardTemplateRecordRef>> records_;
};

using CardStyleRef = vitrel::SmartPtr<CardStyle>;

}  // namespace veld
