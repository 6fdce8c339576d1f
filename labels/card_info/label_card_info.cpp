/*
 * Turns a label's style and data into what a card is drawn from: a style record for its state, a
 * binding of keys and values, a template id, icon addresses and animation descriptors.
 * BuildBinding() is the main path: the table's binder fills a binding, BuildStyleCard() tries to
 * make a styled card from it, and the entry gets that card's content key or, failing that, the
 * fixed template. The methods share `styleHolder` and `level`, which must be set first; without
 * them the style lookups give nothing.
 */
#include "labels/card_info/label_card_info.h"

#include <inttypes.h>
#include <stdio.h>

#include "labels/card_info/label_style_card.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/state_snapshot.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

// The view's logical density (the content key takes it in tenths).
float ViewDensity(vitrel::Framework* framework) {
  // A null framework passes on as a null state machine, and without a current snapshot the density
  // is 0.
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr ? snapshot->GetFloat(vitrel::kFloatStateViewDpi) : 0.0f;
}

constexpr const char* kIconField = "icon";
constexpr const char* kIconBackgroundField = "icon_ibg";
// The view's icon assets by key.
constexpr const char* kIconAssetFormat = "asset://icons/poi_%" PRId64 ".png";
constexpr const char* kIconBackgroundAssetFormat = "asset://icons/bg_%" PRId64 ".png";
// Holds the longest asset address: 18 characters before the number, at most 20 for a 64-bit value
// with its sign, 4 for ".png" and the final zero make 43.
constexpr size_t kIconUrlBytes = 64;
// The attribute whose value is a "background-image:url(...)" text.
constexpr char kIconStyleAttribute[] = "style";

}  // namespace

// With false only what was derived from the style goes, and the holder stays for a new build; with
// true the holder and the binding value go as well.
void LabelCardInfo::Reset(bool dropHolderToo) {
  // Points to a record obtained from the holder, so it is cleared before the holder is let go.
  styleRecord = nullptr;
  cardData.ReleaseStyle(dropHolderToo);
  styleCard = nullptr;
  if (!dropHolderToo) return;
  styleHolder = nullptr;
  bindingValue = 0;
}

// Copies field by field, so a field added to the type has to be added here too, or the target
// keeps its old value.
void LabelCardInfo::CopyFrom(const LabelCardInfo& other) {
  if (&other == this) return;
  typeCode = other.typeCode;
  styleId = other.styleId;
  styleHolder = other.styleHolder;
  // Goes together with the holder it was obtained from, so the pointer and its source stay a pair.
  styleRecord = other.styleRecord;
  smallValueA = other.smallValueA;
  smallValueB = other.smallValueB;
  subType = other.subType;
  level = other.level;
  boundEntryValue = other.boundEntryValue;
  noTilt = other.noTilt;
  prepared = other.prepared;
  dropHolder = other.dropHolder;
  keys = other.keys;
  secondKeys = other.secondKeys;
  bindingValue = other.bindingValue;
  styleVariants = other.styleVariants;
  subCards = other.subCards;
  hold = other.hold;
  selected = other.selected;
  fixed = other.fixed;
  variantTransition = other.variantTransition;
  styleFlagA = other.styleFlagA;
  styleFlagB = other.styleFlagB;
  ownAnchor = other.ownAnchor;
  styleAnchorAllowed = other.styleAnchorAllowed;
  styleVariantSelector = other.styleVariantSelector;
  subCardValues = other.subCardValues;
  cardData = other.cardData;
  styleCard = other.styleCard;
}

// Looks up the record for variant 0 and the given state. When the style has none, the previous
// record stays in place, so a state without its own style keeps the last look.
void LabelCardInfo::PrepareState(vitrel::Framework*, int32_t state, uint32_t) {
  if (!styleHolder || level < 0) return;
  const maco::LabelStyleRecord* record = styleHolder->GetRecord(level, state, 0);
  if (record != nullptr) styleRecord = record;
}

// Returns null when the label has no card style, its level is below 1, or no content or card comes
// out of it; `contentKey` is written only on success, so callers set it beforehand.
PoiCardStyleSetRef LabelCardInfo::BuildStyleCard(vitrel::Framework* framework, const PointStateDetail& detail,
                                                 const CardBindingRecord& binding, uint64_t* contentKey) {
  const maco::LabelStyleHolder* holder = styleHolder.Get();
  if (holder == nullptr || holder->hasCardStyle == 0 || !holder->cardStyles || level < 1) return nullptr;
  const std::shared_ptr<const CZvCardStyleTable>& cards = holder->cardStyles;
  const uint64_t key = holder->cardStyleKey;
  cardData.styleLevel = level;
  // The 64-bit style key is passed as two halves: 0x0000000500000007 would give 5 and 7.
  cardData.SetStyleKey(static_cast<int32_t>(key >> 32), static_cast<int32_t>(key & 0xFFFFFFFFu), cards.get());
  // A sub-style's child table is read the first time a card asks for it.
  CardStyleRef style = cards->styleAt(cards->indexOf(key), cardData.styleVersion);
  if (style && style->subStyleId != 0) cards->childTable(style->subStyleId, true);
  StyleCardFramework view(cards.get(), static_cast<float>(level), ViewDensity(framework));
  BindingMarkerData marker;
  CardContentResult content;
  static const CardIntegerLists kNoIntegers;
  static const CardParameterMap kNoParameters;
  // Only keys and values of the binding go in; its layouts play no part in the content. The inputs
  // not used here are shared empty objects, built once.
  if (!cardData.BuildContent(view, detail, content, binding.keys, binding.values, kNoIntegers, &marker, std::string(),
                             {}, kNoParameters, kNoParameters)) {
    return nullptr;
  }
  PoiCardStyleSetRef card = PoiCardOfContent(content, cards);
  if (card) *contentKey = content.contentKey;
  return card;
}

// Returns false and leaves `entry` untouched when nothing is bound. A missing style card is no
// failure: the entry then gets the fixed template.
bool LabelCardInfo::BuildBinding(vitrel::Framework* framework, const PointStateDetail& detail, CardEntry& entry,
                                 const CardEntryTable& table, const CardBindingInput&) {
  // Dropped first, so that an early return does not leave the card of an earlier build behind.
  styleCard = nullptr;
  // A new record for each build, so an entry still holding an older binding does not see it
  // change.
  vitrel::SmartPtr<CardBindingRecord> record = vitrel::MakeSmart<CardBindingRecord>();
  table.binder.bindTemplate(record->keys, record->values, record->layouts, static_cast<float>(level));
  // Nothing bound leaves the card key alone, without a value.
  if (record->values.empty()) return false;
  // Comes after the check for values, so an icon alone makes no card. Key, value and an empty
  // layout are added together, as the three lists must stay equally long.
  if (!table.iconUrl.empty()) {
    record->keys.push_back(kCardIconKey);
    record->values.push_back({table.iconUrl});
    record->layouts.emplace_back();
  }
  int64_t templateId = kFixedCardTemplateId;
  uint64_t contentKey = 0;
  styleCard = BuildStyleCard(framework, detail, *record, &contentKey);
  // The content key names the card (equal cards, equal keys); it never
  // stands for the fixed template.
  if (styleCard) templateId = contentKey == static_cast<uint64_t>(kFixedCardTemplateId) ? 2 : contentKey;
  entry.templateId = templateId;
  entry.binding = record;
  bindingValue = static_cast<intptr_t>(templateId);
  return true;
}

// Asks the label's card styles for the icon first and falls back to an asset address built from
// the key. Key 0 and fields other than the two icon fields give false and leave `outUrl` alone.
bool LabelCardInfo::ResolveIcon(vitrel::Framework* framework, int64_t key, uint16_t, const std::string& field,
                                const std::string& attribute, std::string& outUrl, int32_t kind) const {
  if (key == 0) return false;
  const char* format = nullptr;
  if (field == kIconField) {
    format = kIconAssetFormat;
  } else if (field == kIconBackgroundField) {
    format = kIconBackgroundAssetFormat;
  } else {
    return false;
  }
  // The icon style of the key, when the label's card styles have one.
  const maco::LabelStyleHolder* holder = styleHolder.Get();
  // The style lookup takes positive keys of up to 31 bits; larger or negative ones go straight to
  // the asset address.
  if (holder != nullptr && holder->cardStyles && key > 0 && key <= INT32_MAX) {
    StyleCardFramework view(holder->cardStyles.get(), static_cast<float>(kCardAttributeLevel), ViewDensity(framework));
    CardLabelData icon;
    std::string url;
    if (icon.GetTemplateAttribute(view, CardIconStyleKey(key), kind, field, attribute, url,
                                  attribute == kIconStyleAttribute)) {
      outUrl = url;
      return true;
    }
  }
  char url[kIconUrlBytes];
  snprintf(url, sizeof(url), format, key);
  outUrl = url;
  return true;
}

// Adds to `out` without emptying it and returns true only if at least one descriptor was added.
bool LabelCardInfo::CollectAnimationDescriptors(vitrel::Framework* framework, const std::vector<std::string>& names,
                                                std::vector<CardAnimationDescriptor>& out) const {
  const maco::LabelStyleHolder* holder = styleHolder.Get();
  if (holder == nullptr || !holder->cardStyles || names.empty()) return false;
  StyleCardFramework view(holder->cardStyles.get(), static_cast<float>(level), ViewDensity(framework));
  // The style's data of the label names its sub-style; a copy keeps this
  // record's own untouched.
  CardLabelData data = cardData;
  std::vector<vitrel::SmartPtr<CardStyleElement>> elements;
  if (!data.CollectElements(view, names, elements)) return false;
  bool any = false;
  for (const vitrel::SmartPtr<CardStyleElement>& element : elements) {
    CardAnimationDescriptor descriptor;
    // The names may also match elements that describe no animation; those are passed over and the
    // rest still counts.
    if (!ReadCardAnimationElement(*element, &descriptor)) continue;
    out.push_back(std::move(descriptor));
    any = true;
  }
  return any;
}

// The same lookup as in PrepareState(), but for a given variant and without changing the current
// record.
bool LabelCardInfo::HasStyleFor(int32_t state, uint8_t variant) const {
  return styleHolder && level >= 0 && styleHolder->GetRecord(level, state, variant) != nullptr;
}

}  // namespace veld
