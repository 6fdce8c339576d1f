// Ready road grid resources for the layout tests, made where the grid's
// headers are seen (road_layout_rules_test.cpp sees the layout rules').
#include <memory>
#include <utility>
#include <vector>

#include "map_base/geometry/mesh/layout_rule_base.h"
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

}  // namespace road_test
