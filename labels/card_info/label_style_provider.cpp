/*
 * Resolves a label's key to a style index and an index to its holder. Both look-ups try the put
 * tables under the lock, release it while CurrentStyles reads the view's style, then take it again
 * to work on the file styles. Each key found in the style file owns a slot in `fileStyles_`, and
 * RefreshFileStyleLocked rebuilds the slot's holder when the current style gives another record or
 * card table. HolderOfRecord does the conversion from a style record to per-level card records.
 */
#include "labels/card_info/label_style_provider.h"

#include <algorithm>
#include <memory>
#include <string>

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_record_registry.h"
#include "map_base/core/style/style_table.h"

namespace maco {

LabelTextStyles::~LabelTextStyles() = default;

vitrel::SmartPtr<LabelTextStyles> LabelTextStyles::Read(StyleManager* manager,
                                                        std::shared_ptr<const CZvCardStyleTable> cardStyles) {
  vitrel::SmartPtr<LabelTextStyles> styles = vitrel::MakeSmart<LabelTextStyles>();
  // Without a manager the result is an empty set, not null.
  if (manager == nullptr) return styles;
  styles->cardStyles_ = std::move(cardStyles);
  styles->manager_ = manager;
  // Kept with the manager so that CurrentStyles can tell a manager whose content changed from one
  // already read.
  styles->version_ = manager->GetVersion();
  std::shared_ptr<StyleTable> table = manager->GetStyleTable();
  std::shared_ptr<const std::string> raw = table != nullptr ? table->GetRawContents(kLabelTextStyleKind) : nullptr;
  std::vector<vitrel::SmartPtr<StyleRecord>> built;
  // The fonts of the raw container resolve its items' font references.
  auto fonts = std::make_shared<StyleTable>();
  if (raw != nullptr && !raw->empty() &&
      DecodeContainerRecords(reinterpret_cast<const uint8_t*>(raw->data()), raw->size(), kLabelTextStyleKind,
                             fonts.get(), &built)) {
    // A temporary manager that holds just the container's fonts, so references are resolved
    // against those and not against the view's manager.
    vitrel::SmartPtr<StyleManager> context = vitrel::MakeSmart<StyleManager>(nullptr);
    context->TakeStyleTable(fonts);
    for (vitrel::SmartPtr<StyleRecord>& record : built) ResolveStyleRecord(record.Get(), context.Get());
  }
  for (vitrel::SmartPtr<StyleRecord>& record : built) {
    auto* file = dynamic_cast<StyleFileRecord*>(record.Get());
    if (file != nullptr) styles->records_[file->GetId()] = vitrel::SmartPtr<StyleFileRecord>(file);
  }
  // Records of the kind the manager built itself win over the raw ones.
  if (StyleRecordRegistry* registry = manager->GetRecordSet()) {
    // This pass has to come second: it assigns by record id and so replaces a raw record of the
    // same id.
    const int32_t rows = registry->GetRowCount();
    for (int32_t row = 0; row < rows; ++row) {
      vitrel::SmartPtr<StyleRecord> record = registry->GetRefAt(row, kStyleRecordSetMain);
      auto* file = dynamic_cast<StyleFileRecord*>(record.Get());
      // The raw contents were requested by kind, but the record set was not, so the kind is tested
      // here.
      if (file != nullptr && file->GetKind() == kLabelTextStyleKind) {
        styles->records_[file->GetId()] = vitrel::SmartPtr<StyleFileRecord>(file);
      }
    }
  }
  return styles;
}

vitrel::SmartPtr<StyleFileRecord> LabelTextStyles::Find(int32_t styleId, int32_t subId) const {
  auto found = records_.find(MakeStyleRecordId(styleId, subId));
  return found != records_.end() ? found->second : vitrel::SmartPtr<StyleFileRecord>();
}

void LabelStyleProvider::SetStyleAccess(LabelStyleAccess access, LabelCardStyleAccess cardAccess) {
  std::lock_guard<std::mutex> lock(mutex_);
  access_ = std::move(access);
  cardAccess_ = std::move(cardAccess);
  // Drops the cached read so the next look-up goes through the new access. File slots and their
  // indices stay; their holders are brought up to date when next asked for.
  styles_.Reset();
  putGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

void LabelStyleProvider::PutStyle(uint64_t key, int32_t index, uint16_t variant,
                                  vitrel::SmartPtr<LabelStyleHolder> holder) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Putting a key again moves it to the new index but leaves the holder of the old index in place,
  // as other keys may share that index.
  indices_[key] = index;
  holders_[std::make_pair(index, variant)] = std::move(holder);
  // Raised after the tables changed and still under the lock; a label that sees a new generation
  // asks again for its holder.
  putGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

int32_t LabelStyleProvider::GetStyleIndex(uint64_t key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto put = indices_.find(key);
    if (put != indices_.end()) return put->second;
  }
  // Called with the lock released, because CurrentStyles locks the same non-recursive mutex and
  // would deadlock.
  vitrel::SmartPtr<LabelTextStyles> styles = CurrentStyles();
  std::lock_guard<std::mutex> lock(mutex_);
  // Searched only after the lock is taken again: another thread may have added the key meanwhile,
  // and a key must not get two slots.
  auto known = fileIndices_.find(key);
  if (known != fileIndices_.end()) {
    FileStyle* style = RefreshFileStyleLocked(known->second, styles);
    // A known key that the current style cannot serve reports no index but keeps its slot, so the
    // same index returns once a later style has a record for it.
    return style != nullptr && style->holder ? known->second : veld::kNoStyleIndex;
  }
  vitrel::SmartPtr<StyleRecord> record = FindFileRecord(styles.Get(), key);
  if (!record) return veld::kNoStyleIndex;
  const std::shared_ptr<const CZvCardStyleTable>& cards = styles->GetCardStyles();
  vitrel::SmartPtr<LabelStyleHolder> holder = HolderOfRecord(record.Get(), key, cards);
  // A failure is not stored, so the next call for this key tries the style again.
  if (!holder) return veld::kNoStyleIndex;
  // The index is the slot number above the base: with two slots taken, the new one is 16777216 + 2
  // = 16777218. Slots are only appended, which keeps earlier indices valid.
  const int32_t index = kFirstFileIndex + static_cast<int32_t>(fileStyles_.size());
  fileStyles_.push_back(FileStyle{key, record, holder, cards.get()});
  fileIndices_[key] = index;
  return index;
}

vitrel::SmartPtr<LabelStyleHolder> LabelStyleProvider::GetStyleRecordForVariant(int32_t index, uint16_t variant) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = holders_.find(std::make_pair(index, variant));
    // Variant 3 of index 5 without a holder of its own is answered by the holder put for (5, 0).
    if (found == holders_.end() && variant != 0) found = holders_.find(std::make_pair(index, uint16_t{0}));
    if (found != holders_.end()) return found->second;
  }
  if (!IsFileIndex(index)) return vitrel::SmartPtr<LabelStyleHolder>();
  // The style file has no variants: every variant reads the record.
  vitrel::SmartPtr<LabelTextStyles> styles = CurrentStyles();
  std::lock_guard<std::mutex> lock(mutex_);
  // The view's style may have changed since the index was handed out, so the slot is refreshed
  // here as well.
  FileStyle* style = RefreshFileStyleLocked(index, styles);
  return style != nullptr ? style->holder : vitrel::SmartPtr<LabelStyleHolder>();
}

vitrel::SmartPtr<StyleFileRecord> LabelStyleProvider::FindTextStyleRecord(int32_t styleId, int32_t subId) {
  vitrel::SmartPtr<LabelTextStyles> styles = CurrentStyles();
  return styles ? styles->Find(styleId, subId) : vitrel::SmartPtr<StyleFileRecord>();
}

bool LabelStyleProvider::HasStyles() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!indices_.empty()) return true;
  }
  // Reaching a style manager is enough, even if its style holds no text records.
  return CurrentStyles() != nullptr;
}

// Copies the accessors and the cache under the lock, reads without it, then stores the result
// under it. Two threads may read the same style at once; each returns its own result and the later
// store becomes the cache.
vitrel::SmartPtr<LabelTextStyles> LabelStyleProvider::CurrentStyles() {
  LabelStyleAccess access;
  LabelCardStyleAccess cardAccess;
  vitrel::SmartPtr<LabelTextStyles> cached;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    access = access_;
    cardAccess = cardAccess_;
    cached = styles_;
  }
  if (!access) return vitrel::SmartPtr<LabelTextStyles>();
  vitrel::SmartPtr<LabelTextStyles> current;
  // Read while the style cannot change; a style the provider has read
  // already is kept.
  const bool reached = access([&cached, &current, &cardAccess](StyleManager* manager) {
    if (manager == nullptr) return;
    std::shared_ptr<const CZvCardStyleTable> cards = cardAccess ? cardAccess() : nullptr;
    // The cached manager is compared by address and never dereferenced. The version catches a
    // change inside the same manager, the table a change of card styles alone.
    if (cached && cached->GetManager() == manager && cached->GetVersion() == manager->GetVersion() &&
        cached->GetCardStyles() == cards) {
      current = cached;
    } else {
      current = LabelTextStyles::Read(manager, std::move(cards));
    }
  });
  // A false answer discards whatever was read; the null is then stored too, which releases the old
  // cache.
  if (!reached) current.Reset();
  std::lock_guard<std::mutex> lock(mutex_);
  styles_ = current;
  return current;
}

vitrel::SmartPtr<StyleRecord> LabelStyleProvider::FindFileRecord(const LabelTextStyles* styles, uint64_t key) {
  if (styles == nullptr) return vitrel::SmartPtr<StyleRecord>();
  // The high half is the style id, the low half the sub-id: 0x00001B5800000000 gives 7000 and 0.
  // Going through uint32_t brings a negative id back from its 32-bit pattern.
  const int32_t styleId = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
  const int32_t subId = static_cast<int32_t>(static_cast<uint32_t>(key));
  vitrel::SmartPtr<StyleFileRecord> own = styles->Find(styleId, subId);
  if (own) return vitrel::SmartPtr<StyleRecord>(own.Get());
  vitrel::SmartPtr<StyleFileRecord> fallback = styles->Find(kDefaultPointLabelStyleId, 0);
  return vitrel::SmartPtr<StyleRecord>(fallback.Get());
}

// The result points into `fileStyles_`, so it holds only under the lock and until a slot is
// appended.
LabelStyleProvider::FileStyle* LabelStyleProvider::RefreshFileStyleLocked(
    int32_t index, const vitrel::SmartPtr<LabelTextStyles>& styles) {
  if (!IsFileIndex(index)) return nullptr;
  const size_t slot = static_cast<size_t>(index - kFirstFileIndex);
  if (slot >= fileStyles_.size()) return nullptr;
  FileStyle& style = fileStyles_[slot];
  // Another style installed hands out other records or card styles: the
  // holder follows.
  vitrel::SmartPtr<StyleRecord> record = FindFileRecord(styles.Get(), style.key);
  const std::shared_ptr<const CZvCardStyleTable> cards =
      styles ? styles->GetCardStyles() : std::shared_ptr<const CZvCardStyleTable>();
  // The slot's own reference keeps its old record alive, so an equal address means the same
  // record. While nothing changed, the holder stays the same shared object.
  if (record.Get() != style.record.Get() || cards.get() != style.cardStyles) {
    // No record in the current style, or no style at all, leaves the slot with a null holder.
    style.holder = record ? HolderOfRecord(record.Get(), style.key, cards) : vitrel::SmartPtr<LabelStyleHolder>();
    style.record = record;
    style.cardStyles = cards.get();
  }
  return &style;
}

vitrel::SmartPtr<LabelStyleHolder> LabelStyleProvider::HolderOfRecord(
    StyleRecord* record, uint64_t key, const std::shared_ptr<const CZvCardStyleTable>& cardStyles) {
  auto* levels = dynamic_cast<StyleRecordTable*>(record);
  if (levels == nullptr) return vitrel::SmartPtr<LabelStyleHolder>();
  auto holder = vitrel::MakeSmart<LabelStyleHolder>();
  // Levels below 0 are left out: a record from -1 to 3 is read from 0 to 3.
  const int32_t lo = std::max<int32_t>(levels->GetMinLevel(), 0);
  const int32_t hi = levels->GetMaxLevel();
  bool any = false;
  // Levels that share a style entry share its POI card style.
  const StyleTableEntry* read = nullptr;
  veld::PoiCardStyleSetRef poiCard;
  for (int32_t level = lo; level <= hi; ++level) {
    const auto* item = dynamic_cast<const StyleLevelItem*>(levels->GetRecord(level));
    // Written as a negated comparison so that a NaN size is skipped too.
    if (item == nullptr || !item->font || !(item->font->size > 0.0f)) continue;
    LabelStyleRecord out;
    out.kind = kLabelStyleCardKind;
    // Only the last entry read is remembered. Levels with entries A, A, none, A parse A once,
    // while A, B, A parses it twice.
    if (item->style && item->style.get() != read) {
      read = item->style.get();
      poiCard = veld::ReadPoiCardStyle(reinterpret_cast<const uint8_t*>(read->value.data()), read->value.size());
    }
    // A level without a style entry must not inherit the card of an earlier level; its null card
    // selects the fixed one.
    if (item->style) out.poiCard = poiCard;
    holder->PutRecord(level, kLabelStyleBaseState, 0, out);
    any = true;
  }
  // With null here, GetStyleIndex gives the key no index.
  if (!any) return vitrel::SmartPtr<LabelStyleHolder>();
  holder->defaultState = kLabelStyleBaseState;
  holder->hasDefaultState = 1;
  if (cardStyles) {
    // Kept even if neither key below matches; `hasCardStyle` alone tells whether `cardStyleKey`
    // may be used.
    holder->cardStyles = cardStyles;
    const uint64_t own = record->GetId();
    // The order decides: a label that took the default record still gets the card style of its own
    // key first, and that of the default record only when the table lacks its own.
    for (uint64_t candidate : {key, own}) {
      if (cardStyles->indexOf(candidate) == veld::kCardStyleNoId) continue;
      holder->cardStyleKey = candidate;
      holder->hasCardStyle = 1;
      break;
    }
  }
  return holder;
}

}  // namespace maco
