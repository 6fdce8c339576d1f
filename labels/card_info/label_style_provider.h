// The label style provider: the source of a view's label styles. It turns a
// label's style key pair into a style index and answers, for an index and
// a style variant, the shared style holder with the per-level style
// records of the label.
//
// The styles come from two places. Styles put into the provider by the host
// (PutStyle) answer first. Every other key pair is read from the style the
// view shows: the style record of style id keyA and sub-id keyB of the
// view's style manager, else the style file's default point label record
// (kDefaultPointLabelStyleId, sub-id 0) when the file has one. Each level of
// the record whose item names a font of a size above 0 becomes a card
// record of that level in the label's base state; a record without such a
// level gives no holder, so its labels fail their creation as they would
// with an empty style. A key pair keeps its index for the provider's life;
// its holder is built again once the view shows another style.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <map>
#include <utility>
#include <vector>

#include "labels/card_info/label_card_info.h"
#include "labels/card_info/label_style_holder.h"
#include "map_base/core/style/style_record.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

// The style id of the style file's record that labels without a record of
// their own take.
inline constexpr int32_t kDefaultPointLabelStyleId = 7000;
// The card state the style file's levels are filed under (the labels' base
// state).
inline constexpr int32_t kLabelStyleBaseState = 0;

class LabelStyleProvider {
 public:
  explicit LabelStyleProvider(int64_t styleId = 0) : styleId_(styleId) {}
  LabelStyleProvider(const LabelStyleProvider&) = delete;
  LabelStyleProvider& operator=(const LabelStyleProvider&) = delete;

  // The id of the style this provider serves.
  int64_t GetStyleId() const { return styleId_; }

  // The view whose style manager the styles are read from (not owned;
  // null: only the styles put into the provider).
  void SetStyleFramework(vitrel::Framework* framework) { framework_ = framework; }
  vitrel::Framework* GetStyleFramework() const { return framework_; }

  // The style of (keyA << 32) | keyB is the holder `holder` under `index`
  // for `variant`.
  void PutStyle(uint64_t key, int32_t index, uint16_t variant, vitrel::SmartPtr<LabelStyleHolder> holder);

  // The style index of a 64-bit key pair; veld::kNoStyleIndex for none.
  int32_t GetStyleIndex(uint64_t key);
  // The holder of `index` for `variant`, falling back to variant 0; null
  // when the index has none.
  vitrel::SmartPtr<LabelStyleHolder> GetStyleRecordForVariant(int32_t index, uint16_t variant);
  vitrel::SmartPtr<LabelStyleHolder> GetStyleRecord(int32_t index) { return GetStyleRecordForVariant(index, 0); }

  // Builds the holder of a style file record (null when no level of it
  // has a font).
  static vitrel::SmartPtr<LabelStyleHolder> HolderOfRecord(StyleRecord* record);

 private:
  // A key pair read from the style file, its index and the holder built
  // from the record it was found under.
  struct FileStyle {
    uint64_t key = 0;
    vitrel::SmartPtr<StyleRecord> record;
    vitrel::SmartPtr<LabelStyleHolder> holder;
  };
  // The record of a key pair in the view's current style (its own, else
  // the default one); null when neither exists.
  vitrel::SmartPtr<StyleRecord> FindFileRecord(uint64_t key) const;
  // The file style of `index` brought up to the current style; null when
  // the index is not a file style.
  FileStyle* RefreshFileStyle(int32_t index);

  int64_t styleId_;
  vitrel::Framework* framework_ = nullptr;
  std::map<uint64_t, int32_t> indices_;
  std::map<std::pair<int32_t, uint16_t>, vitrel::SmartPtr<LabelStyleHolder>> holders_;
  // File styles by index - kFirstFileIndex.
  std::vector<FileStyle> fileStyles_;
  std::map<uint64_t, int32_t> fileIndices_;
  // File style indices start here, above any index a host puts.
  static constexpr int32_t kFirstFileIndex = 1 << 24;
};

// The 64-bit key of a style key pair: keyA in the high, keyB in the low 32
// bits.
inline uint64_t StyleKeyOf(uint32_t keyA, uint32_t keyB) { return (static_cast<uint64_t>(keyA) << 32) | keyB; }

}  // namespace maco
