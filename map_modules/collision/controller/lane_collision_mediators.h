// The producers that put lines into the view's collision system as
// obstacles, so that labels and overlay items keep clear of them: the lane
// overlay proxy (one line item per lane polyline item of a lane overlay),
// the grid lines of the loaded base-map grids at low zoom levels (kind 3)
// and the lane guide line of lane navigation (kind 5).
//
// Threads: the view's logic thread; item additions and removals are posted
// to the collision thread by the base mediator.
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/mediator/collision_base_mediator.h"
#include "collision/mediator/collision_item_proxy.h"
#include "collision/mediator/collision_line_sources.h"

namespace veld {

// The proxy of lane overlays (type 27): each lane polyline item becomes one
// line item; results give the item their visible byte.
class LaneOverlayCollisionProxy : public CollisionItemProxy {
 public:
  using CollisionItemProxy::CollisionItemProxy;
  // Null for an item of another type, without line points, or from a
  // source that is not a lane overlay.
  collision::ICollisionItemPtr createCollisionItem(CollisionOverlaySource& overlay, int32_t index,
                                                   const OverlayCollisionDefinition& definition, int32_t id,
                                                   bool& changed) override;
};

class GridLineCollisionMediator : public CollisionBaseMediator {
 public:
  explicit GridLineCollisionMediator(CollisionViewHost* view);
  ~GridLineCollisionMediator() override;

  // Adds the grid lines' layer definition.
  void onDefinitionHook() override;
  // The controller's refresh step: registers the line features of newly
  // seen loaded grids while the zoom level is from 3 to 7 and removes those
  // of grids no longer seen. True when anything was added or removed.
  bool refreshGridLines();

  size_t gridCount() const { return m_gridRecords.size(); }

 private:
  struct GridRecord {
    uint8_t seen = 0;
    std::vector<CollisionGridLineFeaturePtr> features;
  };

  std::unordered_map<uint64_t, GridRecord> m_gridRecords;
  collision::ICollisionItemPtrVector m_pendingItems;
  std::vector<CollisionGridView> m_grids;
};

class LaneCollisionMediator : public CollisionBaseMediator {
 public:
  explicit LaneCollisionMediator(CollisionViewHost* view);
  ~LaneCollisionMediator() override;

  // The controller's refresh step: in map state 58 registers the lane guide
  // provider's line once per collision group it names; otherwise (or
  // without a provider, points or width) removes what was registered. True
  // when any collision-system call was made.
  bool refreshLaneLine();
  // Drops the group from the guide line's groups; when it was one of them,
  // its layer definition goes (layer -1 means the guide line's layer).
  bool removeGroupDef(int32_t groupId, uint32_t layerId);
  // Removes every guide line item and layer definition.
  void clearLaneLine();

  const std::vector<int32_t>& groupIds() const { return m_groupIds; }
  size_t linePointCount() const { return m_linePoints.size(); }

 private:
  std::vector<int32_t> m_groupIds;
  std::vector<collision::MapCollisionPointD> m_linePoints;
  std::vector<collision::MapCollisionPointD> m_points;
  std::vector<int32_t> m_ids;
};

}  // namespace veld
