// Shared pieces of the road observer and expander tests: a batch target that
// keeps the batches for the test, a line style look-up of fixed records and
// coordinate records.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/layout/layout_rule.h"
#include "map_base/mesh/layout_rule_base.h"
#include "map_base/roads/road/road_batch_target.h"
#include "map_base/roads/road/road_expand_constants.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_data/bmd/bmd_reader.h"

namespace maco {
namespace testing_support {

struct TargetStore {
  bool threeD = false;
  std::vector<std::unique_ptr<LayoutRuleBase>> plain;
  std::vector<int32_t> classes;
  std::vector<uint8_t> directions;
  std::vector<std::unique_ptr<LayoutRuleBase>> zLevels[kZLevelListCount];
  bmd::MultiLangNamesMapVec names;
  std::string language;
};

class StoreTarget : public RoadBatchTarget {
 public:
  explicit StoreTarget(TargetStore* store) : store_(store) {}
  bool Is3DRoad() const override { return store_->threeD; }
  bool AddBatch(std::unique_ptr<LayoutRuleBase> batch, int32_t roadClass, uint8_t direction) override {
    store_->plain.push_back(std::move(batch));
    store_->classes.push_back(roadClass);
    store_->directions.push_back(direction);
    return true;
  }
  bool AddZLevelBatch(int32_t zLevel, std::unique_ptr<LayoutRuleBase> batch) override {
    if (!HasZLevelList(zLevel)) return false;
    store_->zLevels[zLevel].push_back(std::move(batch));
    return true;
  }
  bool HasZLevelList(int32_t zLevel) const override { return zLevel >= 0 && zLevel < kZLevelListCount; }
  std::vector<LayoutRuleBase*> PlainBatches() const override {
    std::vector<LayoutRuleBase*> out;
    for (const auto& b : store_->plain) out.push_back(b.get());
    return out;
  }
  std::vector<LayoutRuleBase*> PlainBatchesOf(uint8_t direction) const override {
    std::vector<LayoutRuleBase*> out;
    for (size_t i = 0; i < store_->plain.size(); ++i) {
      if (store_->directions[i] == direction) out.push_back(store_->plain[i].get());
    }
    return out;
  }
  std::vector<LayoutRuleBase*> ZLevelBatches(int32_t zLevel) const override {
    std::vector<LayoutRuleBase*> out;
    if (!HasZLevelList(zLevel)) return out;
    for (const auto& b : store_->zLevels[zLevel]) out.push_back(b.get());
    return out;
  }
  CZvCommonGridResource* Resource() const override { return nullptr; }
  void SetMultiNames(const bmd::MultiLangNamesMapVec& names) override { store_->names = names; }
  const bmd::MultiLangNamesMapVec& MultiNames() const override { return store_->names; }
  void ClearMultiNames() override { store_->names.clear(); }
  std::string DataLanguage() const override { return store_->language; }

 private:
  TargetStore* store_;
};

// Styles by their first word: a record with the two line-kind codes.
class FixedStyles : public RoadLineStyleLookup {
 public:
  void Add(uint32_t word0, uint8_t firstCode, uint8_t secondCode, int32_t effectType = 513) {
    records_.emplace_back();
    LayoutStyleRecord& record = records_.back();
    record.line_kinds[0] = firstCode;
    record.line_kinds[1] = secondCode;
    record.effect_type = effectType;
    byWord_[word0] = &record;
  }
  bool FindLineStyle(uint32_t word0, uint32_t /*word1*/, RoadExpandStyle* style) override {
    const auto found = byWord_.find(word0);
    if (found == byWord_.end()) return false;
    style->styleId = static_cast<int32_t>(word0);
    style->record = found->second;
    return true;
  }

 private:
  std::deque<LayoutStyleRecord> records_;
  std::map<uint32_t, const LayoutStyleRecord*> byWord_;
};

// A coordinate record: absolute unless `delta`, without a z-level unless
// one is given.
inline bmd::Coord Pt(int32_t x, int32_t y, int32_t zLevel = kNoZLevel, bool delta = false, bool curve = false) {
  bmd::Coord c;
  c.x = x;
  c.y = y;
  c.value = static_cast<uint16_t>(static_cast<int16_t>(zLevel));
  c.flags = static_cast<uint8_t>((delta ? bmd::kCoordDelta : 0) | (curve ? kPointCurveFlag : 0));
  return c;
}

// A level-16 grid key: its tiles span 4096 world units, so tile-local
// coordinates of a 4096 extent are world units as they are.
inline constexpr uint64_t kLevel16Key = uint64_t{16} << 48;

}  // namespace testing_support
}  // namespace maco
