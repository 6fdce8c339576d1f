/*
 * Turns three sources of lines into collision items: lane polylines of an overlay, line features
 * of base-map grids, and the lane guide line. The overlay proxy builds one item per call and keeps
 * no state, while the two mediators remember what they registered and, at each refresh, send only
 * the difference to the collision system. Both share the helpers that build a layer definition and
 * a line item, so their group, layer and key values must agree between adding and removing.
 * Definitions go in before the items that refer to them, and the guide line takes its items out
 * before their definitions.
 */
#include "map_modules/collision/controller/lane_collision_mediators.h"

#include <math.h>

#include <algorithm>

#include "collision/core/collision_log.h"
#include "collision/mediator/collision_mediator_constants.h"
#include "collision/mediator/map_point_overlay_item_interface.h"
#include "map_modules/collision/controller/overlay_collision_constants.h"

namespace veld {

using collision::CollisionItemIdVector;
using collision::ICollisionItemPtr;
using collision::MapCollisionIdentity;
using collision::MapCollisionItem;
using collision::MapCollisionLayerDefinition;
using collision::MapCollisionPointD;
using collision::MapCollisionPointF;

namespace {

// A float toward zero into int32, saturated (NaN gives 0).
int32_t truncatedWidth(float width) {
  // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
  // which is undefined for it.
  if (isnan(width)) return 0;
  // As a float this bound rounds up to 2147483648, so the test also stops that value, which would
  // not fit. The next smaller float, 2147483520, passes and converts exactly. In range, 2.9 gives
  // 2 and -2.9 gives -2.
  if (width >= 2147483647.0f) return INT32_MAX;
  if (width <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(width);
}

// Holds what the grid and guide layers have in common, the rule and the result type; the callers
// supply only the ids, the item type and the collision sets.
MapCollisionLayerDefinition lineLayerDefinition(uint32_t groupId, uint32_t layerId, uint32_t itemType,
                                                uint32_t collisionSets) {
  MapCollisionLayerDefinition d;
  d.groupId = groupId;
  d.layerId = layerId;
  d.laneItemType = itemType;
  d.collisionSets = collisionSets;
  d.collisionRule = kLineObstacleCollisionRule;
  d.resultType = kLineObstacleResultType;
  return d;
}

// The group, layer and key given here are what a later removal has to repeat. Grid features use
// their address as key; the guide line uses one constant key and tells its items apart by group.
ICollisionItemPtr lineItem(uint32_t itemType, uint32_t groupId, uint32_t layerId, uint64_t key, int32_t priority,
                           const std::vector<MapCollisionPointF>& points, int32_t width) {
  ICollisionItemPtr c = vitrel::MakeSmart<MapCollisionItem>(kLineObstacleTemplate, itemType);
  c->setIdentity(groupId, layerId, key, kCollisionProxyMarkerIndex, kCollisionProxyItemCategory);
  c->setPriority(priority, kLineObstacleSecondaryPriority);
  c->setOrderKey(subOrderKey(kLineObstacleSubOrder));
  c->setEnabled(true);
  c->setProjectionMode(kLineObstacleProjection);
  c->setLinePoints(points, width);
  return c;
}

// Compares point by point in order, each coordinate within the tolerance on its own, so the same
// points in reverse order normally count as a different line.
bool samePoints(const std::vector<MapCollisionPointD>& a, const std::vector<MapCollisionPointD>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fabs(a[i].x - b[i].x) > kLineObstacleEpsilon || fabs(a[i].y - b[i].y) > kLineObstacleEpsilon ||
        fabs(a[i].z - b[i].z) > kLineObstacleEpsilon) {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lane overlay proxy

ICollisionItemPtr LaneOverlayCollisionProxy::createCollisionItem(CollisionOverlaySource& overlay, int32_t index,
                                                                 const OverlayCollisionDefinition& definition,
                                                                 int32_t id, bool& changed) {
  // Stays false on both early exits and turns true only once the item is complete.
  changed = false;
  auto* lanes = dynamic_cast<CollisionLaneOverlaySource*>(&overlay);
  // The model's item types carry the bits of the kinds an item derives
  // from; a lane polyline item has the lane bit.
  if (lanes == nullptr || (lanes->itemTypeCode(index) & kLanePolylineItemType) == 0) return ICollisionItemPtr();
  std::vector<MapCollisionPointD> points;
  if (!lanes->itemLinePoints(index, points) || points.empty()) return ICollisionItemPtr();
  ICollisionItemPtr c = vitrel::MakeSmart<MapCollisionItem>(kLaneOverlayTemplate, definition.layer.laneItemType);
  // The key the item is registered under (the id's 32 bits), so that its
  // removal finds it whatever the id's sign.
  c->setIdentity(definition.groupId(), definition.layerId(), static_cast<uint64_t>(static_cast<uint32_t>(id)),
                 kCollisionProxyMarkerIndex, kCollisionProxyItemCategory);
  // The other line producers' sub-order.
  c->setOrderKey(subOrderKey(kLineObstacleSubOrder));
  // The level range starts at 0 to 0, which is what the item gets if the source writes nothing
  // into it.
  double minLevel = 0.0;
  double maxLevel = 0.0;
  lanes->itemLevelRange(index, minLevel, maxLevel);
  c->setLevelRange(static_cast<float>(minLevel), static_cast<float>(maxLevel));
  std::vector<MapCollisionPointF> line;
  line.reserve(points.size());
  for (const MapCollisionPointD& p : points) {
    line.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  }
  c->setProjectionMode(kLineObstacleProjection);
  c->setLinePoints(line, kLaneOverlayLineWidth);
  changed = true;
  return c;
}

// ---------------------------------------------------------------------------
// Grid lines

GridLineCollisionMediator::GridLineCollisionMediator(CollisionViewHost* view) : CollisionBaseMediator(view) {
  setKind(kCollisionMediatorKindGridLine);
  m_gridRecords.max_load_factor(1.0f);
}

GridLineCollisionMediator::~GridLineCollisionMediator() {
  // Leaves the collision system while the records still hold the features whose addresses serve as
  // item keys.
  leaveCollisionSystem();
  m_gridRecords.clear();
  m_pendingItems.clear();
}

void GridLineCollisionMediator::onDefinitionHook() {
  MapCollisionLayerDefinition d =
      lineLayerDefinition(kGridLineGroupId, kGridLineLayerId, kGridLineItemType, kGridLineCollisionSets);
  // The grid layer's third flag byte.
  d.alternativeSwitch = 1;
  addLayerDefinition(d);
}

// Works by mark and sweep: every mark is cleared, loaded grids are marked again, and the final
// loop removes the unmarked ones. Without a view or a source, outside the zoom range, or when the
// scene gives no grids, nothing is marked and so all registered grids go.
bool GridLineCollisionMediator::refreshGridLines() {
  for (auto& entry : m_gridRecords) entry.second.seen = 0;
  CollisionViewHost* view = getView();
  CollisionGridSource* source = view != nullptr ? view->collisionGridSource() : nullptr;
  bool changed = false;
  if (view != nullptr && source != nullptr) {
    const float zoom = view->getCameraLevel();
    // Truncation makes the upper limit cover its whole level: with the range 3 to 7, a zoom of 7.9
    // counts as 7 and is kept, while 2.9 counts as 2 and is not. NaN becomes -1, below the range.
    const int32_t level = isnan(zoom) ? -1 : static_cast<int32_t>(zoom);
    if (level >= kGridLineMinZoom && level <= kGridLineMaxZoom) {
      const int32_t sceneType =
          source->viewBoolState(kGridLineSceneStateKey) ? kGridLineSceneAlternative : kGridLineSceneDefault;
      m_grids.clear();
      if (source->sceneGrids(sceneType, m_grids)) {
        m_pendingItems.clear();
        for (const CollisionGridView& grid : m_grids) {
          // Skipping happens before the mark is set, so a registered grid that leaves the loaded
          // states is removed by the sweep in this same refresh.
          if (!grid.hasData || grid.tileState < kGridTileStateLoadedFirst ||
              grid.tileState > kGridTileStateLoadedLast) {
            continue;
          }
          if (grid.lines.empty()) continue;
          auto found = m_gridRecords.find(grid.key);
          // Features are read only when a grid key is new; a known grid just gets its mark, and
          // its items stay as they were first built.
          if (found == m_gridRecords.end()) {
            found = m_gridRecords.emplace(grid.key, GridRecord()).first;
            for (const CollisionGridLineFeaturePtr& feature : grid.lines) {
              // A line needs at least two points. The grid's record stays even if all its features
              // are skipped, so they are not examined again while the grid remains.
              if (!feature || feature->pointCount() <= 1) continue;
              // The record keeps the feature because the sweep computes the item key from its
              // address again.
              found->second.features.push_back(feature);
              std::vector<MapCollisionPointF> points;
              points.reserve(feature->pointCount());
              for (size_t i = 0; i < feature->pointCount(); ++i) {
                // Coordinates lie flat as x, y, z triples: point 2 is read from indices 6, 7 and
                // 8.
                points.push_back({static_cast<float>(feature->points[3 * i]),
                                  static_cast<float>(feature->points[3 * i + 1]),
                                  static_cast<float>(feature->points[3 * i + 2])});
              }
              const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(feature.get()));
              m_pendingItems.push_back(lineItem(kGridLineItemType, kGridLineGroupId, kGridLineLayerId, key,
                                                kGridLinePriority, points, truncatedWidth(feature->width)));
            }
          }
          found->second.seen = 1;
        }
        if (!m_pendingItems.empty()) {
          setDirty(true);
          addCollisionItems(m_pendingItems);
          m_pendingItems.clear();
          changed = true;
        }
      }
      m_grids.clear();
    }
  }

  CollisionItemIdVector removals;
  for (auto it = m_gridRecords.begin(); it != m_gridRecords.end();) {
    // Erasing already yields the next entry, so the iterator is advanced by hand only for grids
    // that stay.
    if (it->second.seen != 0) {
      ++it;
      continue;
    }
    for (const CollisionGridLineFeaturePtr& feature : it->second.features) {
      MapCollisionIdentity id;
      id.groupId = kGridLineGroupId;
      id.layerId = kGridLineLayerId;
      id.itemId = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(feature.get()));
      id.keyWord = kCollisionProxyMarkerIndex;
      removals.push_back(id);
    }
    it = m_gridRecords.erase(it);
  }
  // Dropping a grid that had no usable features leaves this list empty, and the refresh then
  // reports no change for it.
  if (!removals.empty()) {
    setDirty(true);
    removeCollisionItems(removals);
    changed = true;
  }
  return changed;
}

// ---------------------------------------------------------------------------
// Lane guide line

LaneCollisionMediator::LaneCollisionMediator(CollisionViewHost* view) : CollisionBaseMediator(view) {
  setKind(kCollisionMediatorKindLane);
}

LaneCollisionMediator::~LaneCollisionMediator() {
  // Withdraws the items and definitions while the mediator is still part of the collision system.
  clearLaneLine();
  leaveCollisionSystem();
}

bool LaneCollisionMediator::refreshLaneLine() {
  CollisionViewHost* view = getView();
  // Clearing makes collision-system calls only when groups were stored.
  const bool hadAny = !m_groupIds.empty();
  if (view == nullptr || view->getMapModeTimeState().mapState != kLaneGuideMapState) {
    // Whether groups were stored was read before this call, which empties the list; reading it
    // afterwards would always give false.
    clearLaneLine();
    return hadAny;
  }
  LaneGuideProvider* provider = view->laneGuideProvider();
  if (provider == nullptr) {
    clearLaneLine();
    return hadAny;
  }
  m_points.clear();
  m_ids.clear();
  float width = 0.0f;
  provider->getGuideLine(m_points, width, m_ids);
  // The negated comparison also sends a NaN width down the clearing path, along with zero and
  // near-zero widths.
  if (m_points.empty() || !(fabs(static_cast<double>(width)) > kLineObstacleEpsilon)) {
    clearLaneLine();
    return hadAny;
  }
  bool called = false;
  // The lists are compared in order, so {1, 2} against {2, 1} also registers everything anew.
  if (m_ids != m_groupIds) {
    called = hadAny;
    // Also empties the stored points, so the point comparison below fails and the new groups get
    // their items even when the line itself has not moved.
    clearLaneLine();
    m_groupIds = m_ids;
    for (int32_t groupId : m_groupIds) {
      addLayerDefinition(lineLayerDefinition(static_cast<uint32_t>(groupId), kLaneGuideLayerId, kLaneGuideItemType,
                                             kLaneGuideCollisionSets));
      called = true;
    }
  }
  // Compares with the points last registered, not those last fetched, so slow drift adds up:
  // moving 0.6 of the tolerance per refresh is ignored once, then registered at 1.2.
  if (!samePoints(m_points, m_linePoints)) {
    m_linePoints = m_points;
    std::vector<MapCollisionPointF> line;
    line.reserve(m_linePoints.size());
    for (const MapCollisionPointD& p : m_linePoints) {
      line.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    }
    collision::ICollisionItemPtrVector items;
    items.reserve(m_groupIds.size());
    for (int32_t groupId : m_groupIds) {
      items.push_back(lineItem(kLaneGuideItemType, static_cast<uint32_t>(groupId), kLaneGuideLayerId, kLaneGuideItemKey,
                               kLaneGuidePriority, line, truncatedWidth(width)));
    }
    if (!items.empty()) {
      addCollisionItems(items);
      called = true;
    }
  }
  return called;
}

void LaneCollisionMediator::clearLaneLine() {
  if (!m_groupIds.empty()) {
    CollisionItemIdVector removals;
    removals.reserve(m_groupIds.size());
    for (int32_t groupId : m_groupIds) {
      MapCollisionIdentity id;
      id.groupId = static_cast<uint32_t>(groupId);
      id.layerId = kLaneGuideLayerId;
      id.itemId = kLaneGuideItemKey;
      id.keyWord = kCollisionProxyMarkerIndex;
      removals.push_back(id);
    }
    removeCollisionItems(removals);
    // Iterates over a copy because removeGroupDef erases from m_groupIds during the loop.
    const std::vector<int32_t> groups = m_groupIds;
    for (int32_t groupId : groups) removeGroupDef(groupId, kLaneGuideLayerId);
  }
  m_groupIds.clear();
  m_linePoints.clear();
}

bool LaneCollisionMediator::removeGroupDef(int32_t groupId, uint32_t layerId) {
  COLLISION_LOGI("[this=%p]{\"groupId\":%d,\"layerId\":%d}", static_cast<void*>(this), groupId,
                 static_cast<int32_t>(layerId));
  const size_t before = m_groupIds.size();
  // Erases every occurrence: removing 4 from {4, 4, 7} leaves {7} and takes the definition out
  // once; a second call for 4 returns false. If the provider still names the group, the next
  // refresh sees differing lists and registers all groups again.
  m_groupIds.erase(std::remove(m_groupIds.begin(), m_groupIds.end(), groupId), m_groupIds.end());
  if (m_groupIds.size() == before) return false;
  // The unsigned value 0xFFFFFFFF reads as -1 here and selects the guide line's own layer.
  const uint32_t layer = static_cast<int32_t>(layerId) == -1 ? kLaneGuideLayerId : layerId;
  removeLayerDefinition(static_cast<uint32_t>(groupId), layer);
  return true;
}

}  // namespace veld
