#include "labels/card_info/label_style_provider.h"

#include <algorithm>
#include <memory>
#include <string>

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_table.h"

namespace maco {

LabelTextStyles::~LabelTextStyles() = default;

vitrel::SmartPtr<LabelTextStyles> LabelTextStyles::Read(StyleManager* manager) {
  vitrel::SmartPtr<LabelTextStyles> styles = vitrel::MakeSmart<LabelTextStyles>();
  if (manager == nullptr) return styles;
  styles->manager_ = manager;
  styles->version_ = manager->GetVersion();
  std::shared_ptr<StyleTable> table = manager->GetStyleTable();
  std::shared_ptr<const std::string> raw = table != nullptr ? table->GetRawContents(kLabelTextStyleKind) : nullptr;
  if (raw == nullptr || raw->empty()) return styles;
  // The fonts of the raw container resolve its items' font references.
  auto fonts = std::make_shared<StyleTable>();
  std::vector<vitrel::SmartPtr<StyleRecord>> built;
  if (!DecodeContainerRecords(reinterpret_cast<const uint8_t*>(raw->data()), raw->size(), kLabelTextStyleKind,
                              fonts.get(), &built)) {
    return styles;
  }
  vitrel::SmartPtr<StyleManager> context = vitrel::MakeSmart<StyleManager>(nullptr);
  context->TakeStyleTable(fonts);
  for (vitrel::SmartPtr<StyleRecord>& record : built) {
    auto* file = dynamic_cast<StyleFileRecord*>(record.Get());
    if (file == nullptr) continue;
    ResolveStyleRecord(file, context.Get());
    styles->records_[file->GetId()] = vitrel::SmartPtr<StyleFileRecord>(file);
  }
  return styles;
}

vitrel::SmartPtr<StyleFileRecord> LabelTextStyles::Find(int32_t styleId, int32_t subId) const {
  auto found = records_.find(MakeStyleRecordId(styleId, subId));
  if (found != records_.end()) return found->second;
  return manager_ != nullptr ? FindStyleFileRecord(manager_, styleId, subId, kLabelTextStyleKind)
                             : vitrel::SmartPtr<StyleFileRecord>();
}

void LabelStyleProvider::SetStyleAccess(LabelStyleAccess access) {
  access_ = std::move(access);
  styles_.Reset();
}

void LabelStyleProvider::PutStyle(uint64_t key, int32_t index, uint16_t variant,
                                  vitrel::SmartPtr<LabelStyleHolder> holder) {
  indices_[key] = index;
  holders_[std::make_pair(index, variant)] = std::move(holder);
}

int32_t LabelStyleProvider::GetStyleIndex(uint64_t key) {
  auto put = indices_.find(key);
  if (put != indices_.end()) return put->second;
  auto known = fileIndices_.find(key);
  if (known != fileIndices_.end()) {
    FileStyle* style = RefreshFileStyle(known->second);
    return style != nullptr && style->holder ? known->second : veld::kNoStyleIndex;
  }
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

vitrel::SmartPtr<StyleFileRecord> LabelStyleProvider::FindTextStyleRecord(int32_t styleId, int32_t subId) {
  LabelTextStyles* styles = CurrentStyles();
  return styles != nullptr ? styles->Find(styleId, subId) : vitrel::SmartPtr<StyleFileRecord>();
}

LabelTextStyles* LabelStyleProvider::CurrentStyles() {
  if (!access_) return nullptr;
  StyleManager* current = nullptr;
  uint64_t version = 0;
  const bool reached = access_([&current, &version](StyleManager* manager) {
    current = manager;
    version = manager != nullptr ? manager->GetVersion() : 0;
  });
  if (!reached || current == nullptr) {
    styles_.Reset();
    return nullptr;
  }
  if (!styles_ || styles_->GetManager() != current || styles_->GetVersion() != version) {
    // Read under the access: the manager may not go while it is decoded.
    access_([this](StyleManager* manager) { styles_ = LabelTextStyles::Read(manager); });
  }
  return styles_.Get();
}

vitrel::SmartPtr<StyleRecord> LabelStyleProvider::FindFileRecord(uint64_t key) {
  LabelTextStyles* styles = CurrentStyles();
  if (styles == nullptr) return vitrel::SmartPtr<StyleRecord>();
  const int32_t styleId = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
  const int32_t subId = static_cast<int32_t>(static_cast<uint32_t>(key));
  vitrel::SmartPtr<StyleFileRecord> own = styles->Find(styleId, subId);
  if (own) return vitrel::SmartPtr<StyleRecord>(own.Get());
  vitrel::SmartPtr<StyleFileRecord> fallback = styles->Find(kDefaultPointLabelStyleId, 0);
  return vitrel::SmartPtr<StyleRecord>(fallback.Get());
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
