// The label style provider: the source of a view's label styles. It turns a
// label's style key pair into a style index and answers, for an index and
// a style variant, the shared style holder with the per-level style
// records of the label.
//
// The styles come from two places. Styles put into the provider by the host
// (PutStyle) answer first. Every other key pair is read from the text
// styles of the style the view shows (LabelTextStyles): the record of style
// id keyA and sub-id keyB, else the style file's default point label record
// (kDefaultPointLabelStyleId, sub-id 0) when the file has one. Each level of
// the record whose item names a font of a size above 0 becomes a card
// record of that level in the label's base state; a record without such a
// level gives no style, so its labels fail their creation as they would
// with an empty style. A key pair keeps its index for the provider's life;
// its holder is built again once the view shows another style. A holder of
// the style file also takes the style's card styles (where the view gives
// them): the card style of the key pair, else that of the record's own key
// (so the default record's card style serves every label that takes the
// default record).
//
// Threads: any (the view's logic thread and the expansion workers that
// make point labels); the provider's tables are guarded by its lock, which
// is never held while the view's style is read.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "labels/card_info/label_card_info.h"
#include "labels/card_info/label_style_holder.h"
#include "map_base/core/style/style_record.h"
#include "render/base/ref_counted.h"
#include "style/card/card_style_table.h"

namespace maco {

class StyleManager;
class StyleFileRecord;

// The style id of the style file's record that labels without a record of
// their own take.
inline constexpr int32_t kDefaultPointLabelStyleId = 7000;
// The card state the style file's levels are filed under (the labels' base
// state).
inline constexpr int32_t kLabelStyleBaseState = 0;
// The style kind of the style file's label text styles (the card kind).
inline constexpr int32_t kLabelTextStyleKind = 0;

// Runs the given function with the view's current style manager (null when
// none) while the style cannot change; false when the styles are gone.
using LabelStyleAccess = std::function<bool(const std::function<void(StyleManager*)>&)>;
// The card styles of the view's current style (null: none); called from
// within the style access's function, while the style cannot change.
using LabelCardStyleAccess = std::function<std::shared_ptr<const CZvCardStyleTable>()>;

// The label text styles of one style manager, read once while the style
// cannot change: the records of the style file's card kind, each level
// item's font taken from the fonts of the same container. A manager that
// keeps the kind raw until first needed is decoded here; records of the
// kind the manager built itself are taken from its record set. Immutable
// once read: any thread may look records up.
class LabelTextStyles : public vitrel::RefCounted {
 public:
  LabelTextStyles() = default;
  ~LabelTextStyles() override;
  LabelTextStyles(const LabelTextStyles&) = delete;
  LabelTextStyles& operator=(const LabelTextStyles&) = delete;
  // Reads the text styles of `manager` (null: none), with the card styles
  // of its style.
  static vitrel::SmartPtr<LabelTextStyles> Read(StyleManager* manager,
                                                std::shared_ptr<const CZvCardStyleTable> cardStyles = nullptr);

  // The manager read (for identity only: it may be gone).
  const StyleManager* GetManager() const { return manager_; }
  uint64_t GetVersion() const { return version_; }
  // The record of (styleId, subId); null when the style has none.
  vitrel::SmartPtr<StyleFileRecord> Find(int32_t styleId, int32_t subId) const;
  const std::shared_ptr<const CZvCardStyleTable>& GetCardStyles() const { return cardStyles_; }

 private:
  const StyleManager* manager_ = nullptr;
  uint64_t version_ = 0;
  std::shared_ptr<const CZvCardStyleTable> cardStyles_;
  std::unordered_map<uint64_t, vitrel::SmartPtr<StyleFileRecord>> records_;
};

class LabelStyleProvider {
 public:
  explicit LabelStyleProvider(int64_t styleId = 0) : styleId_(styleId) {}
  LabelStyleProvider(const LabelStyleProvider&) = delete;
  LabelStyleProvider& operator=(const LabelStyleProvider&) = delete;

  // The id of the style this provider serves.
  int64_t GetStyleId() const { return styleId_; }
  // Whether it can answer any style: styles were put, or the view's current
  // style can be read. Before either, labels get no style and none is made.
  bool HasStyles();

  // Where the view's current style is read (empty: only the styles put
  // into the provider), and its card styles (empty: none).
  void SetStyleAccess(LabelStyleAccess access, LabelCardStyleAccess cardAccess = nullptr);

  // The style of (keyA << 32) | keyB is the holder `holder` under `index`
  // for `variant`.
  void PutStyle(uint64_t key, int32_t index, uint16_t variant, vitrel::SmartPtr<LabelStyleHolder> holder);

  // The style index of a 64-bit key pair; veld::kNoStyleIndex for none.
  int32_t GetStyleIndex(uint64_t key);
  // The holder of `index` for `variant`, falling back to variant 0; null
  // when the index has none.
  vitrel::SmartPtr<LabelStyleHolder> GetStyleRecordForVariant(int32_t index, uint16_t variant);
  vitrel::SmartPtr<LabelStyleHolder> GetStyleRecord(int32_t index) { return GetStyleRecordForVariant(index, 0); }

  // Grows with every PutStyle and SetStyleAccess (any thread). While it
  // holds, the answers for a put index stay what they were, so a label may
  // keep the holder it was given without asking again each frame; answers
  // for a file index follow the view's style and are asked each time.
  uint64_t PutGeneration() const { return putGeneration_.load(std::memory_order_acquire); }
  bool IsPutIndex(int32_t index) const { return index != veld::kNoStyleIndex && !IsFileIndex(index); }

  // The text style record of (styleId, subId) in the view's current style
  // (no default record); null when there is none.
  vitrel::SmartPtr<StyleFileRecord> FindTextStyleRecord(int32_t styleId, int32_t subId);

  // Builds the holder of a style file record (null when no level of it
  // has a font); with card styles, the holder takes them and the card
  // style of `key` (else of the record's own key) when they have one.
  static vitrel::SmartPtr<LabelStyleHolder> HolderOfRecord(
      StyleRecord* record, uint64_t key = 0, const std::shared_ptr<const CZvCardStyleTable>& cardStyles = nullptr);

 private:
  // A key pair read from the style file, its index and the holder built
  // from the record it was found under.
  struct FileStyle {
    uint64_t key = 0;
    vitrel::SmartPtr<StyleRecord> record;
    vitrel::SmartPtr<LabelStyleHolder> holder;
    // The card styles the holder was given (for identity only).
    const CZvCardStyleTable* cardStyles = nullptr;
  };
  // The text styles of the current style, read again when it changed;
  // null without one. Takes the lock only briefly, never while the style
  // is read.
  vitrel::SmartPtr<LabelTextStyles> CurrentStyles();
  // The record of a key pair in `styles` (its own, else the default one);
  // null when neither exists.
  static vitrel::SmartPtr<StyleRecord> FindFileRecord(const LabelTextStyles* styles, uint64_t key);
  // With the lock held: the file style of `index` brought up to `record`
  // (the key's record in the current style); null when the index is not a
  // file style.
  FileStyle* RefreshFileStyleLocked(int32_t index, const vitrel::SmartPtr<LabelTextStyles>& styles);
  bool IsFileIndex(int32_t index) const { return index >= kFirstFileIndex; }

  std::atomic<uint64_t> putGeneration_{0};
  mutable std::mutex mutex_;  // guards the members below

  int64_t styleId_;
  LabelStyleAccess access_;
  LabelCardStyleAccess cardAccess_;
  vitrel::SmartPtr<LabelTextStyles> styles_;
  std::map<uint64_t, int32_t> indices_;
  std::map<std::pair<int32_t, uint16_t>, vitrel::SmartPtr<LabelStyleHolder>> holders_;
  // File styles by index - kFirstFileIndex.
  std::vector<FileStyle> fileStyles_;
  std::map<uint64_t, int32_t> fileIndices_;
  // File style indices start here, above the indices hosts put.
  static constexpr int32_t kFirstFileIndex = 1 << 24;
};

// The 64-bit key of a style key pair: keyA in the high, keyB in the low 32
// bits.
inline uint64_t StyleKeyOf(uint32_t keyA, uint32_t keyB) { return (static_cast<uint64_t>(keyA) << 32) | keyB; }

}  // namespace maco
