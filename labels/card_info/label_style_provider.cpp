#include "labels/card_info/label_style_provider.h"

#include <algorithm>

#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_table.h"

namespace maco {

void LabelStyleProvider::PutStyle(uint64_t key, int32_t index, uint16_t variant,
                                  vitrel::SmartPtr<LabelStyleHolder> holder) {
  indices_[key] = index;
  holders_[std::make_pair(index, variant)] = std::move(holder);
}

int32_t LabelStyleProvider::GetStyleIndex(uint64_t key) {
  auto put = indices_.find(key);
  if (put != indices_.end()) return put->second;
  auto known = fileIndices_.find(key);
  if (known != fileIndices_.end()) return known->second;
  vitrel::SmartPtr<StyleRecord> record = FindFileRecord(key);
  if (!record) return veld::kNoStyleIndex;
  vitrel::SmartPtr<LabelStyleHolder> holder = HolderOfRecord(record.Get());
  if (!holder) return veld::kNoStyleIndex;
  const int32_t index = kFirstFileIndex + static_cast<int32_t>(fileStyles_.size());
  fileStyles_.push_back(FileStyle{key, record, holder});
  fileIndices_[key] = index;
  return index;
}

vitrel::SmartPtr<LabelStyleHolder> LabelStyleProvider::GetStyleRecordForVariant(int32_t index, uint16_t variant) {
  auto found = holders_.find(std::make_pair(index, variant));
  if (found == holders_.end() && variant != 0) found = holders_.find(std::make_pair(index, uint16_t{0}));
  if (found != holders_.end()) return found->second;
  // The style file has no variants: every variant reads the record.
  FileStyle* style = RefreshFileStyle(index);
  return style != nullptr ? style->holder : vitrel::SmartPtr<LabelStyleHolder>();
}

vitrel::SmartPtr<StyleRecord> LabelStyleProvider::FindFileRecord(uint64_t key) const {
  if (framework_ == nullptr) return vitrel::SmartPtr<StyleRecord>();
  const int32_t styleId = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
  const int32_t subId = static_cast<int32_t>(static_cast<uint32_t>(key));
  vitrel::SmartPtr<StyleRecord> own = GetStyleRecordRef(framework_, styleId, subId, 0, false, 0);
  if (own) return own;
  return GetStyleRecordRef(framework_, kDefaultPointLabelStyleId, 0, 0, false, 0);
}

LabelStyleProvider::FileStyle* LabelStyleProvider::RefreshFileStyle(int32_t index) {
  if (index < kFirstFileIndex) return nullptr;
  const size_t slot = static_cast<size_t>(index - kFirstFileIndex);
  if (slot >= fileStyles_.size()) return nullptr;
  FileStyle& style = fileStyles_[slot];
  // Another style installed hands out other records: the holder follows.
  vitrel::SmartPtr<StyleRecord> record = FindFileRecord(style.key);
  if (record.Get() != style.record.Get()) {
    style.holder = record ? HolderOfRecord(record.Get()) : vitrel::SmartPtr<LabelStyleHolder>();
    style.record = record;
  }
  return &style;
}

vitrel::SmartPtr<LabelStyleHolder> LabelStyleProvider::HolderOfRecord(StyleRecord* record) {
  auto* levels = dynamic_cast<StyleRecordTable*>(record);
  if (levels == nullptr) return vitrel::SmartPtr<LabelStyleHolder>();
  auto holder = vitrel::MakeSmart<LabelStyleHolder>();
  const int32_t lo = std::max<int32_t>(levels->GetMinLevel(), 0);
  const int32_t hi = levels->GetMaxLevel();
  bool any = false;
  for (int32_t level = lo; level <= hi; ++level) {
    const auto* item = dynamic_cast<const StyleLevelItem*>(levels->GetRecord(level));
    if (item == nullptr || !item->font || !(item->font->size > 0.0f)) continue;
    LabelStyleRecord out;
    out.kind = kLabelStyleCardKind;
    holder->PutRecord(level, kLabelStyleBaseState, 0, out);
    any = true;
  }
  if (!any) return vitrel::SmartPtr<LabelStyleHolder>();
  holder->defaultState = kLabelStyleBaseState;
  holder->hasDefaultState = 1;
  return holder;
}

}  // namespace maco
