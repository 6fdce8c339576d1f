/*
 * Adapts a road grid resource to the batch target interface by forwarding each call to it. Added
 * batches are moved on to the resource, while the listing methods build a new vector of raw
 * pointers that own nothing. The adapter class stays local to this file, so callers get it through
 * the factory as a plain target.
 */
#include "map_base/roads/road/road_batch_target.h"

#include "map_base/mesh/layout_rule_base.h"
#include "map_base/roads/road/road_grid.h"

namespace maco {
namespace {

class RoadResourceTarget : public RoadBatchTarget {
 public:
  explicit RoadResourceTarget(RoadGridResource* resource) : resource_(resource) {}

  bool Is3DRoad() const override { return resource_->Is3DRoad(); }
  bool AddBatch(std::unique_ptr<LayoutRuleBase> batch, int32_t roadClass, uint8_t direction) override {
    return resource_->AddBatch(std::move(batch), roadClass, direction);
  }
  bool AddZLevelBatch(int32_t zLevel, std::unique_ptr<LayoutRuleBase> batch) override {
    return resource_->AddZLevelBatch(zLevel, std::move(batch));
  }
  bool HasZLevelList(int32_t zLevel) const override { return resource_->GetZLevelList(zLevel) != nullptr; }
  std::vector<LayoutRuleBase*> PlainBatches() const override {
    std::vector<LayoutRuleBase*> out;
    for (const auto& entry : resource_->GetPlainList()) out.push_back(entry.batch.get());
    return out;
  }
  std::vector<LayoutRuleBase*> PlainBatchesOf(uint8_t direction) const override {
    std::vector<LayoutRuleBase*> out;
    for (const auto& entry : resource_->GetPlainList()) {
      // The match is exact: asking for kRoadForward leaves out batches stored as kRoadBothWays.
      if (entry.direction == direction) out.push_back(entry.batch.get());
    }
    return out;
  }
  void SetMultiNames(const bmd::MultiLangNamesMapVec& names) override { resource_->SetMultiNames(names); }
  const bmd::MultiLangNamesMapVec& MultiNames() const override { return resource_->GetMultiNames(); }
  void ClearMultiNames() override { resource_->ClearMultiNames(); }
  std::string DataLanguage() const override { return resource_->GetDataLanguage(); }
  std::vector<LayoutRuleBase*> ZLevelBatches(int32_t zLevel) const override {
    std::vector<LayoutRuleBase*> out;
    RoadGridResource::BatchList* list = resource_->GetZLevelList(zLevel);
    // A z-level without a list gives the same empty result as an empty list; HasZLevelList tells
    // them apart.
    if (list == nullptr) return out;
    for (const auto& batch : *list) out.push_back(batch.get());
    return out;
  }
  CZvCommonGridResource* Resource() const override { return resource_; }

 private:
  // Not owned, so it must outlive this target; the methods use it unchecked because the factory
  // refuses null.
  RoadGridResource* resource_;
};

}  // namespace

const bmd::MultiLangNamesMapVec& RoadBatchTarget::MultiNames() const {
  // Static because the caller gets a reference, which would dangle if this were a local.
  static const bmd::MultiLangNamesMapVec kNone;
  return kNone;
}

std::unique_ptr<RoadBatchTarget> MakeRoadBatchTarget(RoadGridResource* resource) {
  if (resource == nullptr) return nullptr;
  return std::make_unique<RoadResourceTarget>(resource);
}

}  // namespace maco
