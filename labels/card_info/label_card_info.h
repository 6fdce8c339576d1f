// The card record of a point label: what ties the label to its style (the
// style id, the shared style holder and the per-level style record in
// use), the label's keys and zoom level, and the flags that the label's
// card component reads and writes while it refreshes, lays out and fades
// the card.
//
// Owned by the point label; the card component keeps a pointer to it.
// Logic thread only.
#pragma once

#include <limits.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "labels/card/card_animation_descriptor.h"
#include "labels/card/card_entry_table.h"
#include "labels/card/card_label_data.h"
#include "labels/card/map_label_card_data.h"
#include "labels/card/point_state_detail.h"
#include "labels/card_info/label_style_holder.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace veld {

// Type code of a new card record.
inline constexpr uint32_t kCardInfoDefaultType = 0x10000;
// No style index.
inline constexpr int32_t kNoStyleIndex = INT_MAX;
// Template id of the fixed card template.
inline constexpr int64_t kFixedCardTemplateId = 1;
// Template keys of the fixed card's icon.
inline constexpr const char* kCardIconKey = "${icon}";
// The style id icon styles are filed under (with the icon key as sub-id).
inline constexpr int32_t kCardIconStyleId = -1;

// The style key of the icon style of an icon key.
inline uint64_t CardIconStyleKey(int64_t iconKey) {
  return CardStyleKey(kCardIconStyleId, static_cast<int32_t>(iconKey));
}

// A style key pair with the style index it resolved to.
struct LabelStyleKeys {
  uint32_t keyB = 0;
  uint32_t keyA = 0;
  uint32_t reserved = 0;
  int32_t styleIndex = kNoStyleIndex;
};

// The last style holder look-up of a label: the provider, its put
// generation, the key, the variant and the index and holder they gave. The
// holder is kept while all of them hold and the index is a put one.
struct LabelStyleLookUp {
  const void* provider = nullptr;
  const void* holder = nullptr;
  uint64_t generation = 0;
  uint64_t key = 0;
  int32_t index = kNoStyleIndex;
  uint16_t variant = 0;
  uint8_t valid = 0;
};

// One sub-card of a label: the key pair of its style and, for a sub-card
// added with its own text lines, the card data built from them (shared by
// copies of the card info; never changed once made).
struct LabelSubCard {
  LabelSubCard() = default;
  LabelSubCard(uint32_t b, uint32_t a) : keyB(b), keyA(a) {}
  uint32_t keyB = 0;
  uint32_t keyA = 0;
  std::shared_ptr<const MapLabelCardData> data;
};

// What a card binding reads besides the entry: the state's binding text,
// the replaceDiv pair and the card data tables of the label.
struct CardBindingInput {
  std::string bindingText;
  const CardEntryTable::DivPair* replaceDiv = nullptr;
  bool forbidCascade = false;
};

class LabelCardInfo {
 public:
  LabelCardInfo() = default;
  LabelCardInfo(const LabelCardInfo&) = delete;
  LabelCardInfo& operator=(const LabelCardInfo&) = delete;

  // Drops the current style record; with `dropHolder` also the style
  // holder and the binding value.
  void Reset(bool dropHolder);
  // Every field of `other`.
  void CopyFrom(const LabelCardInfo& other);
  // Takes the current style record for (level, state, variant 0) from the
  // holder when it has one; keeps the record otherwise.
  void PrepareState(vitrel::Framework* framework, int32_t state, uint32_t flags);
  // Binds `entry` for `detail`: the binder's name, descriptions and
  // properties at the card's zoom level, and the icon URL when the table
  // has one. When the label's style has a card style for the label, its
  // record of the level and state chooses a template by its rules from the
  // bound keys (label_style_card.h): `styleCard` is then the card to show
  // and the entry's template id the card's content key. Else `styleCard`
  // is null and the binding is the fixed template's (the engine's built-in
  // card). False when there is nothing to show (no name, no description,
  // no property).
  bool BuildBinding(vitrel::Framework* framework, const PointStateDetail& detail, CardEntry& entry,
                    const CardEntryTable& table, const CardBindingInput& input);
  // The icon URL of `key` for the style field ("icon" or "icon_ibg") and
  // attribute ("src", or "style" for a "background-image:url(...)" text):
  // the icon style of the key in the label's card styles (its level-20
  // card in state `kind`), else the view's icon asset of the key. False for
  // key 0 or another field.
  bool ResolveIcon(vitrel::Framework* framework, int64_t key, uint16_t selector, const std::string& field,
                   const std::string& attribute, std::string& outUrl, int32_t kind) const;
  // The style's animations of `names` (elements of the label's card styles
  // of those names, label_style_card.h), in the order of `names`; false
  // when none is found. An element that does not describe an animation is
  // left out.
  bool CollectAnimationDescriptors(vitrel::Framework* framework, const std::vector<std::string>& names,
                                   std::vector<CardAnimationDescriptor>& out) const;
  // The selector, 0 unless a holder exists.
  uint16_t StyleVariantSelector() const { return styleHolder ? styleVariantSelector : 0; }
  // Whether the holder has a record for (level, state, variant).
  bool HasStyleFor(int32_t state, uint8_t variant) const;
  bool IsStyleReady() const { return styleHolder && styleRecord != nullptr; }
  void SetSubCardValue(const std::string& name, int32_t value) { subCardValues[name] = value; }

  uint32_t typeCode = kCardInfoDefaultType;
  int64_t styleId = 0;
  vitrel::SmartPtr<maco::LabelStyleHolder> styleHolder;
  // Held by the style holder.
  const maco::LabelStyleRecord* styleRecord = nullptr;
  uint16_t smallValueA = 0;
  uint16_t smallValueB = 0;
  uint32_t subType = 0;
  // -1: no style resolution.
  int32_t level = 0;
  uint16_t boundEntryValue = 50;
  uint8_t noTilt = 1;
  uint8_t prepared = 1;
  uint8_t dropHolder = 0;
  LabelStyleKeys keys;
  LabelStyleKeys secondKeys;
  LabelStyleLookUp styleLookUp;
  // Written by the binding; dropped with the holder.
  intptr_t bindingValue = 0;
  std::vector<uint16_t> styleVariants;
  std::vector<LabelSubCard> subCards;
  uint8_t hold = 0;
  uint8_t selected = 0;
  uint8_t fixed = 0;
  uint8_t variantTransition = 0;
  uint8_t styleFlagA = 1;
  uint8_t styleFlagB = 0;
  uint8_t ownAnchor = 0;
  uint8_t styleAnchorAllowed = 1;
  uint16_t styleVariantSelector = 0;
  std::map<std::string, int32_t> subCardValues;
  // The label's binding to its card style (its style key, level and the
  // style and record last used).
  CardLabelData cardData;
  // The card the card style chose at the last binding; null: the fixed
  // template's.
  PoiCardStyleSetRef styleCard;

 private:
  // The card the label's card style chooses for the binding; null when the
  // label's style has no card style, or its record chooses nothing.
  PoiCardStyleSetRef BuildStyleCard(vitrel::Framework* framework, const PointStateDetail& detail,
                                    const CardBindingRecord& binding, uint64_t* contentKey);
};

}  // namespace veld
