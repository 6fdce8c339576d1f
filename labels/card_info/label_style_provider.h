// The label style provider: the source of a view's label styles. It turns a
// label's style key pair into a style index and answers, for an index and
// a style variant, the shared style holder with the per-level style
// records of the label.
//
// Placeholder: the label styles are not read from the style files yet; the
// provider answers the holders put into it (and none otherwise), so labels
// without a stored style fail their creation as they would with an empty
// style.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <map>
#include <utility>

#include "labels/card_info/label_card_info.h"
#include "labels/card_info/label_style_holder.h"
#include "render/base/ref_counted.h"

namespace maco {

class LabelStyleProvider {
 public:
  explicit LabelStyleProvider(int64_t styleId = 0) : styleId_(styleId) {}
  LabelStyleProvider(const LabelStyleProvider&) = delete;
  LabelStyleProvider& operator=(const LabelStyleProvider&) = delete;

  // The id of the style this provider serves.
  int64_t GetStyleId() const { return styleId_; }

  // The style of (keyA << 32) | keyB is the holder `holder` under `index`
  // for `variant`.
  void PutStyle(uint64_t key, int32_t index, uint16_t variant, vitrel::SmartPtr<LabelStyleHolder> holder) {
    indices_[key] = index;
    holders_[std::make_pair(index, variant)] = std::move(holder);
  }

  // The style index of a 64-bit key pair; veld::kNoStyleIndex for none.
  int32_t GetStyleIndex(uint64_t key) const {
    auto found = indices_.find(key);
    return found == indices_.end() ? veld::kNoStyleIndex : found->second;
  }
  // The holder of `index` for `variant`, falling back to variant 0; null
  // when the index has none.
  vitrel::SmartPtr<LabelStyleHolder> GetStyleRecordForVariant(int32_t index, uint16_t variant) const {
    auto found = holders_.find(std::make_pair(index, variant));
    if (found == holders_.end() && variant != 0) found = holders_.find(std::make_pair(index, uint16_t{0}));
    return found == holders_.end() ? vitrel::SmartPtr<LabelStyleHolder>() : found->second;
  }
  vitrel::SmartPtr<LabelStyleHolder> GetStyleRecord(int32_t index) const { return GetStyleRecordForVariant(index, 0); }

 private:
  int64_t styleId_;
  std::map<uint64_t, int32_t> indices_;
  std::map<std::pair<int32_t, uint16_t>, vitrel::SmartPtr<LabelStyleHolder>> holders_;
};

// The 64-bit key of a style key pair: keyA in the high, keyB in the low 32
// bits.
inline uint64_t StyleKeyOf(uint32_t keyA, uint32_t keyB) { return (static_cast<uint64_t>(keyA) << 32) | keyB; }

}  // namespace maco
