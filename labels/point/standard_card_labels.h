// The labels' maker of standard card labels: the label a standard card
// (MapStandardCardComponent) shows is a point label of the card item's
// style, set up from the item's property table.
//
// Making a label: the style-map key is resolved from the item's category
// and sub names through the view's style-key table (the item's own key
// when it names neither; a key whose high word is already set keeps it),
// and written back into the item. The key's style record must exist and
// be a label style record (type 0); otherwise the maker logs "card style
// error" and makes nothing. The label is made through PointLabelFactory
// from the view's label style provider at the zoom level the record has a
// style for (-1 when none); a failed creation logs "card init error". The
// label then takes the item's name (with the "foreignName" property), key,
// feature id (the POI id read as base 36, else, when the item asks, its
// hash), zoom range, sort key, scale, flags and colours (see
// standard_card_properties.h); the item takes its indoor data, scale
// factor and POI values from the table.
//
// Threads: the view's logic thread (the cards' layout pass).
#pragma once

#include <stdint.h>

#include <functional>

#include "map_base/core/style/style_record.h"
#include "map_modules/components/map_standard_card_component.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {
class LabelStyleProvider;
}

namespace veld {

class PointLabelItem;

// The style-key table's entry for (category code, sub-id): the key's high
// and low words.
struct CardStyleKeyWords {
  uint32_t high = 0;
  uint32_t low = 0;
};
// The entry of exactly (category code, sub-id); false when the table has
// none.
using CardStyleKeyLookup = std::function<bool(uint32_t code, uint32_t subId, CardStyleKeyWords* out)>;
// The style record of a style-map key in the view's style; null when none.
using CardStyleRecordSource = std::function<vitrel::SmartPtr<maco::StyleRecord>(vitrel::Framework*, uint64_t key)>;

// The style-key table of the style a view shows: its card styles are the
// label text styles of the style file (LabelStyleProvider's, read once per
// style and kept until the view shows another), and a card style named by
// a category and a sub name is filed under (category code, sub-id). The
// entry of (code, subId) is that record's key pair; a style without such a
// record has no entry. Without a provider there is no entry at all.
CardStyleKeyLookup ViewCardStyleKeys(maco::LabelStyleProvider* provider);
// The card style records of the style a view shows: the label text style
// record of the key pair, from the same styles the labels take theirs
// from, so that a key that finds a record also finds the label its style.
CardStyleRecordSource ViewCardStyleRecords(maco::LabelStyleProvider* provider);

// The style-map key of `item`: from its category and sub names when either
// is given (the table's (code, sub-id) entry, else its (code, 0) entry,
// else 0 words; an existing key above 32 bits keeps its high word), else
// the item's key. `exact` (when given) tells whether the sub-id entry was
// found.
uint64_t ResolveCardStyleKey(const CardItemRecord& item, const CardStyleKeyLookup& lookup, bool* exact = nullptr);

// The label style record type of card labels.
inline constexpr int32_t kCardLabelStyleRecordType = 0;
// The label type the maker gives card labels.
inline constexpr uint32_t kCardLabelType = 0x10001;

class StandardCardLabelMaker : public IStandardCardLabels {
 public:
  // `provider` (not owned) serves the labels' styles. Without a key table
  // no name resolves to a key; without a record source the records come
  // from the view's style manager (maco::GetStyleRecordRef).
  explicit StandardCardLabelMaker(maco::LabelStyleProvider* provider, CardStyleKeyLookup keys = nullptr,
                                  CardStyleRecordSource records = nullptr);
  ~StandardCardLabelMaker() override;
  StandardCardLabelMaker(const StandardCardLabelMaker&) = delete;
  StandardCardLabelMaker& operator=(const StandardCardLabelMaker&) = delete;

  BaseLabelItemRef createCardLabel(vitrel::Framework* framework, CardItemRecord& item, int32_t level) override;
  bool placeCardLabel(vitrel::Framework* framework, BaseLabelItem& label, const vitrel::Vector3d& world) override;
  // A point label's icon key or URL.
  bool labelHasIcon(const BaseLabelItem& label) const override;
  // A point label's card base state.
  int32_t labelStyleState(const BaseLabelItem& label) const override;
  // Queued as the point label's card display update: a value selects the
  // element's item, no value hides it.
  void queueDisplayStateChange(BaseLabelItem& label, int32_t elementId, int32_t value) override;
  // The card of the state the label shows (else of the one it goes to).
  CMapCardComponent* labelCard(BaseLabelItem& label) const override;

 private:
  void setUp(PointLabelItem& label, CardItemRecord& item, const StandardCardProperties& properties) const;

  maco::LabelStyleProvider* provider_;
  CardStyleKeyLookup keys_;
  CardStyleRecordSource records_;
};

}  // namespace veld
