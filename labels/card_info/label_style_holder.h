// The label style that a point label's card reads: the shared style holder
// that the label style provider answers for a style index, and the
// per-level style records it holds for a zoom level, card state and
// variant. The label style provider fills holders from the style file's
// records (with the POI card style a level's style entry holds) and gives
// them the style's card styles (the card style table the style service
// read, and the card style of the label's key in it); hosts and tests may
// put records of their own.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <tuple>

#include "map_modules/components/card_poi/poi_card_style_reader.h"
#include "render/base/ref_counted.h"
#include "style/card/card_style.h"
#include "style/card/card_style_table.h"

namespace maco {

// Kind of a per-level record that describes a card.
inline constexpr int32_t kLabelStyleCardKind = 4;

// The per-level style of a label in one card state and variant.
struct LabelStyleRecord {
  int32_t kind = 0;
  // The sub-card value and the secondary key values.
  int32_t values[2] = {0, 0};
  uint8_t ownAnchor = 0;
  uint8_t styleFlagA = 1;
  uint8_t styleFlagB = 0;
  uint8_t noTilt = 1;
  // The POI card style the card is built from (null: the fixed card).
  veld::PoiCardStyleSetRef poiCard;
};

class LabelStyleHolder : public vitrel::RefCounted {
 public:
  LabelStyleHolder() = default;
  ~LabelStyleHolder() override = default;
  LabelStyleHolder(const LabelStyleHolder&) = delete;
  LabelStyleHolder& operator=(const LabelStyleHolder&) = delete;

  void PutRecord(int32_t level, int32_t state, uint8_t variant, const LabelStyleRecord& record) {
    records_[std::make_tuple(level, state, variant)] = record;
  }
  // The record of (level, state, variant); null when there is none.
  const LabelStyleRecord* GetRecord(int32_t level, int32_t state, uint8_t variant) const {
    auto found = records_.find(std::make_tuple(level, state, variant));
    return found == records_.end() ? nullptr : &found->second;
  }

  // Not 0: the holder must not be used.
  int32_t status = 0;
  int32_t defaultState = 0;
  uint8_t hasDefaultState = 0;
  uint8_t fallback = 0;
  // Copied into the card info's two small integers.
  uint16_t value = 0;
  // The style key pair the holder's labels take (0: none).
  int32_t keys[2] = {0, 0};
  // The card styles of the style the holder was read from (null: none),
  // and the key of the card style the holder's labels show (valid with
  // hasCardStyle): the labels' own key pair when the table has a card
  // style of it, else the key of the text style record they took.
  std::shared_ptr<const CZvCardStyleTable> cardStyles;
  uint64_t cardStyleKey = 0;
  uint8_t hasCardStyle = 0;

 private:
  std::map<std::tuple<int32_t, int32_t, uint8_t>, LabelStyleRecord> records_;
};

}  // namespace maco
