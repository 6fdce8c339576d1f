// Ready road grid resources for the layout tests, made where the grid's
// headers are seen (road_layout_rules_test.cpp sees the layout rules').
#include <memory>
#include <utility>
#include <vector>

#include "map_base/mesh/layout_rule_base.h"
#include "map_base/roads/road/road_grid.h"
#include "render/framework/resource_state.h"

namespace road_test {

vitrel::SmartPtr<vitrel::GraphicsResource> MakeReadyRoadResource(
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> batches,
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> zlevel_batches) {
  auto resource = vitrel::MakeSmart<RoadGridResource>();
  for (auto& entry : batches) resource->AddBatch(std::move(entry.first), entry.second);
  for (auto& entry : zlevel_batches) resource->AddZLevelBatch(entry.second, std::move(entry.first));
  resource->SetState(vitrel::kTileComplete);
  return vitrel::SmartPtr<vitrel::GraphicsResource>(resource.Get());
}

namespace {

// A road grid resource that answers a fixed tile key, as one bound to the
// grid of that key does.
class KeyedRoadGridResource : public RoadGridResource {
 public:
  explicit KeyedRoadGridResource(uint64_t key) : key_(key) {}
  uint64_t GetGuid() const override { return key_; }

 private:
  uint64_t key_;
};

}  // namespace

vitrel::SmartPtr<vitrel::GraphicsResource> MakeKeyedReadyRoadResource(
    uint64_t key, std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> batches,
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> zlevel_batches) {
  auto resource = vitrel::MakeSmart<KeyedRoadGridResource>(key);
  for (auto& entry : batches) resource->AddBatch(std::move(entry.first), entry.second);
  for (auto& entry : zlevel_batches) resource->AddZLevelBatch(entry.second, std::move(entry.first));
  resource->SetState(vitrel::kTileComplete);
  return vitrel::SmartPtr<vitrel::GraphicsResource>(resource.Get());
}

}  // namespace road_test
