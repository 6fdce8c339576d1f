// The lane-avoid label filter: during lane-level guidance the host lists,
// tile by tile, the POIs and buildings that must stay out of the lane view's
// way. The filter hides the listed POIs' point labels and hands each tile's
// building ids to the building-hiding service, taking them back when the
// tile leaves the list.
//
// Threads: the view's logic thread (the lane-avoid handler and the label
// filter pass both run there); nothing is locked.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "labels/manager/filters/label_filter.h"
#include "map_modules/business/map_business_data_types.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// Stages of a lane-avoid message: update the running filter, start a new
// one, stop it.
inline constexpr int32_t kLaneAvoidStageUpdate = 1;
inline constexpr int32_t kLaneAvoidStageStart = 2;
inline constexpr int32_t kLaneAvoidStageStop = 3;
// The label-filter base values of the lane-avoid filter (priority, type).
inline constexpr int32_t kLaneAvoidFilterPriority = 100;
inline constexpr int32_t kLaneAvoidFilterType = 2;
// The two values every call of the building-hiding service carries.
inline constexpr int32_t kLaneAvoidHideSource = 1;
inline constexpr int32_t kLaneAvoidHideReason = 2065;

// The message's record (LaneAvoidTile, MsgDataLaneAvoidInfo) is the
// business data's (map_business_data_types.h).

// The building layer's service that hides and shows buildings by tile. A
// building layer that offers it adds it to the framework's object registry
// under kLaneAvoidBuildingHiderService.
class LaneAvoidBuildingHider : public vitrel::RegistryObject {
 public:
  virtual void hideBuildings(int64_t tileId, const std::vector<int64_t>& buildingIds, int32_t source,
                             int32_t reason) = 0;
  virtual void showBuildings(int64_t tileId, int32_t source, int32_t reason) = 0;
};

// The key of the building-hiding service in the view's service table.
inline constexpr vitrel::ServiceKey<LaneAvoidBuildingHider> kLaneAvoidBuildingHiderService{
    vitrel::ServiceSlot::kLaneAvoidBuildingHider};
// The building-hiding service of `framework`, or null (no framework, no
// registry or no service registered).
LaneAvoidBuildingHider* FindLaneAvoidBuildingHider(vitrel::Framework* framework);

class CZvMapLaneAvoidLabelFilter : public LabelFilter {
 public:
  CZvMapLaneAvoidLabelFilter() : LabelFilter(kLaneAvoidFilterPriority, kLaneAvoidFilterType) {}
  ~CZvMapLaneAvoidLabelFilter() override;

  // Point labels whose POI id is listed by any tile are hidden; every other
  // label (line labels included) passes.
  bool Filter(BaseLabelItem* label) override;

  // Brings the tiles in line with `info`: tiles no longer listed are shown
  // again and dropped; new tiles are stored with their POI ids and their
  // buildings hidden. A tile already stored keeps the POI ids it came with.
  void UpdateLaneAvoidInfo(vitrel::Framework* framework, const MsgDataLaneAvoidInfo& info);
  // Shows every stored tile's buildings again and empties the tiles.
  void clearLaneAvoidInfo(vitrel::Framework* framework);

  size_t tileCount() const { return m_avoidTiles.size(); }

 private:
  std::unordered_map<int64_t, std::vector<int64_t>> m_avoidTiles;
};

// Lane-avoid state of a map view: the lane-avoid label filter the view's
// lane-avoid messages create, update and drop, and where it is registered.
//
// Threads: the view's logic thread only (the handler refuses others).
class LaneAvoidBlock {
 public:
  LaneAvoidBlock() {}
  ~LaneAvoidBlock();
  LaneAvoidBlock(const LaneAvoidBlock&) = delete;
  LaneAvoidBlock& operator=(const LaneAvoidBlock&) = delete;

  // Applies one lane-avoid message: stage 1 updates a running filter in
  // place; otherwise, with a label-filter service, stages 2 and 3 take the
  // running filter off the service, clear and drop it, and stage 2 then
  // registers a new filter filled from the message. False when nothing was
  // done.
  bool apply(vitrel::Framework* framework, const MsgDataLaneAvoidInfo& info);

  // Takes a running filter off the label-filter service of `framework` and
  // drops it (the view's teardown, while its framework still lives).
  void release(vitrel::Framework* framework);

  CZvMapLaneAvoidLabelFilter* filter() const { return m_filter.get(); }

 private:
  std::unique_ptr<CZvMapLaneAvoidLabelFilter> m_filter;
};

}  // namespace veld
