#include "labels/card_info/label_card_info.h"

#include <inttypes.h>
#include <stdio.h>

namespace veld {

namespace {

constexpr const char* kIconField = "icon";
constexpr const char* kIconBackgroundField = "icon_ibg";
// The view's icon assets by key.
constexpr const char* kIconAssetFormat = "asset://icons/poi_%" PRId64 ".png";
constexpr const char* kIconBackgroundAssetFormat = "asset://icons/bg_%" PRId64 ".png";
constexpr size_t kIconUrlBytes = 64;

}  // namespace

void LabelCardInfo::Reset(bool dropHolderToo) {
  styleRecord = nullptr;
  if (!dropHolderToo) return;
  styleHolder = nullptr;
  bindingValue = 0;
}

void LabelCardInfo::CopyFrom(const LabelCardInfo& other) {
  if (&other == this) return;
  typeCode = other.typeCode;
  styleId = other.styleId;
  styleHolder = other.styleHolder;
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
}

void LabelCardInfo::PrepareState(vitrel::Framework*, int32_t state, uint32_t) {
  if (!styleHolder || level < 0) return;
  const maco::LabelStyleRecord* record = styleHolder->GetRecord(level, state, 0);
  if (record != nullptr) styleRecord = record;
}

bool LabelCardInfo::BuildBinding(vitrel::Framework*, const PointStateDetail&, CardEntry& entry,
                                 const CardEntryTable& table, const CardBindingInput&) {
  vitrel::SmartPtr<CardBindingRecord> record = vitrel::MakeSmart<CardBindingRecord>();
  table.binder.bindTemplate(record->keys, record->values, record->layouts, static_cast<float>(level));
  // Nothing bound leaves the card key alone, without a value.
  if (record->values.empty()) return false;
  if (!table.iconUrl.empty()) {
    record->keys.push_back(kCardIconKey);
    record->values.push_back({table.iconUrl});
    record->layouts.emplace_back();
  }
  entry.templateId = kFixedCardTemplateId;
  entry.binding = record;
  bindingValue = static_cast<intptr_t>(kFixedCardTemplateId);
  return true;
}

bool LabelCardInfo::ResolveIcon(vitrel::Framework*, int64_t key, uint16_t, const std::string& field, const std::string&,
                                std::string& outUrl, int32_t) const {
  if (key == 0) return false;
  const char* format = nullptr;
  if (field == kIconField) {
    format = kIconAssetFormat;
  } else if (field == kIconBackgroundField) {
    format = kIconBackgroundAssetFormat;
  } else {
    return false;
  }
  char url[kIconUrlBytes];
  snprintf(url, sizeof(url), format, key);
  outUrl = url;
  return true;
}

bool LabelCardInfo::CollectAnimationDescriptors(vitrel::Framework*, const std::vector<std::string>&,
                                                std::vector<CardAnimationDescriptor>&) const {
  return false;
}

bool LabelCardInfo::HasStyleFor(int32_t state, uint8_t variant) const {
  return styleHolder && level >= 0 && styleHolder->GetRecord(level, state, variant) != nullptr;
}

}  // namespace veld
