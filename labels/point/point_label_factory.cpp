/*
 * Builds point label items and resolves their style. Create and Init turn a key pair into a style
 * holder, then into the record for one level and state, and Create3rdLabel goes through Create
 * before adding text, keys and flags of its own. CreateFromNameList stops at the holder, CloneFrom
 * leaves the work to the item's own copy, and CreateIconCopy hands its result to the layout cache
 * rather than to the caller. Nothing is kept here between calls: what is found goes into the item,
 * its card info and its component.
 */
#include "labels/point/point_label_factory.h"

#include "labels/card/point_state_detail.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "labels/point/point_label_item.h"
#include "labels/point/point_label_style_keys.h"
#include "labels/point/point_label_view_states.h"
#include "render/base/state_ids.h"

namespace veld {

namespace {

// View state that puts a label in multi-name mode.
constexpr int32_t kBoolStateMultiNameMode = vitrel::kBoolStateI18nTypeAppend;  // 338
// Bound entry value a 3rd-set label starts with.
constexpr uint16_t kThirdSetBoundValue = 50;

}  // namespace

vitrel::SmartPtr<PointLabelItem> PointLabelFactory::Create(vitrel::Framework* framework,
                                                           maco::LabelStyleProvider* provider, uint32_t keyA,
                                                           uint32_t keyB, uint32_t subType, uint32_t labelType,
                                                           int32_t baseState, const int16_t* extra,
                                                           uint16_t styleVariant, int32_t level, int32_t fallbackKeyA,
                                                           int32_t fallbackKeyB) {
  vitrel::SmartPtr<PointLabelItem> item = vitrel::MakeSmart<PointLabelItem>();
  item->SetLabelType(labelType);
  // The extra value is optional, so null leaves the component untouched. A negative one wraps into
  // the unsigned range: -1 is passed on as 65535.
  if (extra != nullptr) item->component()->SetCardInfoExtra(static_cast<uint16_t>(*extra));
  item->multiNameMode = PointLabelMachineBoolState(framework, kBoolStateMultiNameMode) ? 1 : 0;
  if (!Init(item.Get(), provider, keyA, keyB, subType, baseState, styleVariant, level, fallbackKeyA, fallbackKeyB)) {
    return vitrel::SmartPtr<PointLabelItem>();
  }
  return item;
}

bool PointLabelFactory::Init(PointLabelItem* item, maco::LabelStyleProvider* provider, uint32_t keyA, uint32_t keyB,
                             uint32_t subType, int32_t baseState, uint16_t styleVariant, int32_t level,
                             int32_t fallbackKeyA, int32_t fallbackKeyB) {
  if (item == nullptr || provider == nullptr) return false;
  MapLabelComponent& component = *item->component();
  LabelCardInfo& info = *item->cardInfo();
  component.modes().setBaseState(baseState);
  item->hold = 0;
  item->SetStyleKeys(keyA, keyB, provider);
  // Only the low 16 bits are kept, so 0x12345 is stored as 0x2345.
  info.subType = subType & 0xFFFF;
  info.level = level;
  info.styleId = provider->GetStyleId();
  // Must stay ahead of the level range check, which would reject -1. The item then has its keys,
  // sub type and style id, but no holder, no record and no initialised mark, and still counts as a
  // success.
  if (level == kPointLabelUnstyledLevel) return true;

  item->SetInitialised(true);
  vitrel::SmartPtr<maco::LabelStyleHolder> holder =
      provider->GetStyleRecordForVariant(info.keys.styleIndex, styleVariant);
  // The fallback pair is tried only when the first pair has no holder for this variant, and both
  // keys must be at least 1; Create3rdLabel passes -1 twice to switch it off. SetStyleKeys renews
  // the style index that the second lookup reads, and the item keeps the fallback pair from then
  // on.
  if (!holder && fallbackKeyA >= 1 && fallbackKeyB >= 1) {
    item->SetStyleKeys(static_cast<uint32_t>(fallbackKeyA), static_cast<uint32_t>(fallbackKeyB), provider);
    holder = provider->GetStyleRecordForVariant(info.keys.styleIndex, styleVariant);
  }
  info.styleHolder = holder;
  if (level < kPointLabelMinLevel || level > kPointLabelMaxLevel || !holder || holder->status != 0) {
    return false;
  }
  PointStateDetail& target = component.modes().targetKey;
  const maco::LabelStyleRecord* record = nullptr;
  // The holder's default state goes before the requested base state, unless the target key is in
  // the always visible state. The target key is switched only once a record is found, so key and
  // record agree. With default state 3 and no record for it at this level, the key stays as it was
  // and the base state is looked up below.
  if (holder->hasDefaultState != 0 && target.readState(false) != kPointLabelAlwaysVisibleBaseState) {
    record = holder->GetRecord(level, holder->defaultState, target.variant);
    if (record != nullptr) target.setState(holder->defaultState);
  }
  if (record == nullptr) record = holder->GetRecord(level, static_cast<int16_t>(baseState), target.variant);
  if (record == nullptr) return false;
  info.styleRecord = record;
  // Comes last, when the card info already holds the keys, holder and record that belong together.
  component.SyncCardInfo(nullptr);
  return true;
}

vitrel::SmartPtr<PointLabelItem> PointLabelFactory::Create3rdLabel(vitrel::Framework* framework,
                                                                   maco::LabelStyleProvider* provider,
                                                                   const std::vector<PointLabelDepthInfo>& items,
                                                                   int32_t baseState, int32_t level) {
  int32_t keyA = 0;
  int32_t keyB = 0;
  if (!Pick3rdLabelKeys(items, level, &keyA, &keyB)) return vitrel::SmartPtr<PointLabelItem>();
  vitrel::SmartPtr<PointLabelItem> item =
      Create(framework, provider, static_cast<uint32_t>(keyA), static_cast<uint32_t>(keyB), 0, 0, baseState, nullptr, 0,
             level, -1, -1);
  if (!item) return item;
  // Depth entries add up in list order, while each name entry sets the text anew, so the last name
  // stands. Entries of other types are skipped.
  for (const PointLabelDepthInfo& entry : items) {
    if (entry.type == kLabelInfoDepth) {
      item->component()->entries().binder.appendDescription(entry.text);
    } else if (entry.type == kLabelInfoName) {
      item->SetUtf8Text(entry.text.c_str(), nullptr, false, nullptr);
    }
  }
  LabelCardInfo& info = *item->cardInfo();
  info.styleId = provider->GetStyleId();
  if (info.styleHolder) {
    const PointStateDetail& target = item->component()->modes().targetKey;
    // Looked up again for the state the target key is in now, since Init may have moved it from
    // the base state to the holder's default state. Without a record the finished item is dropped.
    const maco::LabelStyleRecord* record = info.styleHolder->GetRecord(level, target.readState(false), 0);
    if (record == nullptr) return vitrel::SmartPtr<PointLabelItem>();
    info.styleRecord = record;
    const maco::LabelStyleHolder& holder = *info.styleHolder;
    // A holder can name a key pair of its own. If both keys are positive they replace the picked
    // pair, while the holder and record stay as found.
    if (holder.keys[0] > 0 && holder.keys[1] > 0) {
      item->SetStyleKeys(static_cast<uint32_t>(holder.keys[0]), static_cast<uint32_t>(holder.keys[1]), provider);
    }
    item->SetBoundEntryValue(kThirdSetBoundValue);
    info.styleFlagA = record->styleFlagA;
    info.styleFlagB = record->styleFlagB;
    info.ownAnchor = record->ownAnchor;
    info.noTilt = record->noTilt;
    info.smallValueA = holder.value;
    info.smallValueB = holder.value;
  }
  return item;
}

vitrel::SmartPtr<PointLabelItem> PointLabelFactory::CreateFromNameList(maco::LabelStyleProvider* provider,
                                                                       uint32_t keyA, uint32_t keyB,
                                                                       const std::vector<std::string>& names,
                                                                       int32_t baseState, uint32_t subType) {
  if (names.empty()) return vitrel::SmartPtr<PointLabelItem>();
  vitrel::SmartPtr<PointLabelItem> item = vitrel::MakeSmart<PointLabelItem>();
  item->component()->modes().setBaseState(baseState);
  item->SetStyleKeys(keyA, keyB, provider);
  // A null provider is allowed here, unlike in Init: the item then keeps its keys and text but
  // gets no style id or holder.
  if (provider != nullptr) {
    item->cardInfo()->styleId = provider->GetStyleId();
    const int32_t index = provider->GetStyleIndex(maco::StyleKeyOf(keyA, keyB));
    item->cardInfo()->styleHolder = provider->GetStyleRecord(index);
  }
  std::string joined;
  // Names are joined without a separator, so "Ab" and "cd" give "Abcd".
  for (const std::string& name : names) joined += name;
  item->SetUtf8Text(joined.c_str(), nullptr, false, nullptr);
  item->cardInfo()->subType = subType & 0xFFFF;
  item->component()->SyncCardInfo(nullptr);
  return item;
}

vitrel::SmartPtr<PointLabelItem> PointLabelFactory::CloneFrom(const PointLabelItem* other) {
  vitrel::SmartPtr<PointLabelItem> item = vitrel::MakeSmart<PointLabelItem>();
  item->CopyFrom(other);
  return item;
}

bool PointLabelFactory::CreateIconCopy(PointLabelItem* source, vitrel::Framework* framework) {
  (void)framework;
  if (source == nullptr) return false;
  MapLabelComponent& component = *source->component();
  PoiLayoutCache* cache = component.cardDataStore;
  const CardEntryTable& entries = component.entries();
  if (cache == nullptr || entries.iconKey == 0) return false;
  vitrel::SmartPtr<PointLabelItem> copy = vitrel::MakeSmart<PointLabelItem>();
  // Comes first, so that the kind, zoom window and card keys written below stand whatever was
  // copied from the source.
  copy->CopyPointFields(source, false);
  copy->depthInfoShown = 0;
  copy->cardInfo()->ownAnchor = 1;
  copy->component()->labelKind = kLabelKindIconCopy;
  // The layout zoom test counts a minimum of 3 as 1 and allows less than two levels of margin, so
  // with a maximum of 20 a first layout can run at any zoom above -1 and below 22.
  copy->SetMinZoom(static_cast<float>(kIconCopyMinZoom));
  copy->SetMaxZoom(static_cast<float>(kIconCopyMaxZoom));
  copy->component()->modes().resetKeys();
  copy->component()->modes().setBaseState(kIconCopyBaseState);
  copy->component()->SetForceBaseState(true);
  copy->SetInitialised(false);

  PoiIconRequest request;
  // The request holds its own counted reference, which keeps the copy alive after the local
  // pointer is gone.
  request.label = vitrel::SmartPtr<BaseLabelItem>(copy.Get());
  request.styleVariant = source->cardInfo()->styleVariantSelector;
  request.kind9 = component.labelKind == kLabelKindIconUrl;
  request.iconKey = entries.iconKey;
  if (request.kind9) request.strings[kIconCopyUrlKey] = entries.iconUrl;
  // Filed under the source's template key, name and position, so that the
  // copy's name binding finds it (a nameless label files no key).
  component.FillNameRequestKey(&request);
  cache->AddIconRequest(request);
  return true;
}

}  // namespace veld
