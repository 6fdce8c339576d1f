// The overlay model's side of screen-space collision: the collision view of
// one overlay (MapOverlayCollisionSource) and the collision item proxies of
// the group, line (polyline, route, type 25), Lottie and point style
// overlays. Each proxy serves one overlay layer definition for the
// collision owner (a view-side mediator) that adds, removes and
// re-prioritises its collision items.
//
// Threads: everything runs on the view's logic thread, in the collision
// preparation of a frame; the proxies take no locks of their own (the
// overlays and items take theirs).
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collision/mediator/collision_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/map_point_style_overlay_item.h"

namespace veld {

class MapBaseOverlay;
class MapBaseOverlayItem;

// A group member counts as a line member when its type is one of these.
inline constexpr int32_t kGroupLineMemberKindRoute = 16;
inline constexpr int32_t kGroupLineMemberKindPolyline = 1;
// The group priority of a group with a line member: the largest float.
inline constexpr float kGroupLinePriority = 3.4028235e38f;
// Line items: the type bit they need, their template, kind and priority.
inline constexpr uint64_t kLineCollisionItemTypeBit = 0x20;
inline constexpr int32_t kLineCollisionTemplate = 8;
inline constexpr int32_t kLineCollisionKind = 2;
inline constexpr float kLineCollisionPriority = 65535.0f;
// Lottie items: point template 3 with flags 1 at the item's geographic
// position (projection kind 1).
inline constexpr int32_t kLottieCollisionTemplate = 3;
inline constexpr uint32_t kLottieCollisionFlags = 1;
inline constexpr int32_t kLottieCollisionKind = 1;
// Point style items: template 3; flags 128 when bit 7 of the definition's
// item type is set, else 1.
inline constexpr int32_t kPointStyleCollisionTemplate = 3;
inline constexpr uint32_t kPointStyleDefinitionBit = 0x80;
inline constexpr uint32_t kPointStyleCollisionFlagsMarked = 128;
inline constexpr uint32_t kPointStyleCollisionFlags = 1;
// Point style layers: layer priority 90 gets its own priority; an overlay
// without a layer priority of its own counts as 120.
inline constexpr int32_t kPointStyleSpecialLayer = 90;
inline constexpr float kPointStyleSpecialPriority = 410.0f;

// Turn-arrow items: only those of the arrow's item type bit, as line
// template 8 with parameter 8192 in world coordinates (kind 2).
inline constexpr uint64_t kArrowCollisionItemTypeBit = kMapOverlayItemTypePlainArrow;
inline constexpr int32_t kArrowCollisionTemplate = 8;
inline constexpr uint32_t kArrowCollisionParameter = 8192;
inline constexpr int32_t kArrowCollisionKind = 2;
// Skeleton items: point template 3 at the item's world anchor (kind 2).
inline constexpr int32_t kSkeletonCollisionTemplate = 3;
inline constexpr int32_t kSkeletonCollisionKind = 2;

// One overlay as collision sees it. Items take part while they are showing;
// the overlay takes part when whoever collected it says so (the collision
// owner gathers the collidable overlays). Its collision level is its layer
// priority, its secondary integer the sub priority; an overlay that keeps
// the default layer priority sets neither.
class MapOverlayCollisionSource : public CollisionOverlaySource {
 public:
  // `overlay` outlives the source (the owner holds it for one update).
  MapOverlayCollisionSource(MapBaseOverlay* overlay, bool takesPart);

  int32_t overlayType() const override;
  bool takesPartInCollision() const override { return m_takesPart; }
  void getCollisionLevel(int32_t& level, int32_t& secondary) const override;
  int32_t itemCount() const override;
  bool itemTakesPart(int32_t index) const override;
  int32_t itemId(int32_t index) const override;
  bool itemChanged(int32_t index) const override;
  bool itemVisible(int32_t index) const override;
  // Plain items fill nothing yet: false.
  bool fillCollisionItem(int32_t index, const OverlayCollisionDefinition& definition,
                         collision::MapCollisionItem& item) override;
  bool applyItemVisible(int32_t id, bool visible) override;
  bool applyItemResult(int32_t id, const collision::MapCollisionResult& result) override;
  void clearItemChange(int32_t id) override;

  MapBaseOverlay* overlay() const { return m_overlay; }
  // The item at `index` (null outside the list); the handle keeps it alive
  // while a caller works on it.
  MapOverlayItemWrap itemHandleAt(int32_t index) const;
  MapBaseOverlayItem* itemAt(int32_t index) const;
  MapOverlayItemWrap itemHandleById(int32_t id) const;

 private:
  MapBaseOverlay* m_overlay;
  bool m_takesPart;
};

// The proxies whose collision items come from one overlay item each.
class OverlayItemCollisionProxy : public CollisionItemProxy {
 public:
  using CollisionItemProxy::CollisionItemProxy;
  // The item at `index` of a MapOverlayCollisionSource; null for other
  // sources or a missing item.
  collision::ICollisionItemPtr createCollisionItem(CollisionOverlaySource& overlay, int32_t index,
                                                   const OverlayCollisionDefinition& definition, int32_t id,
                                                   bool& changed) override;
  virtual collision::ICollisionItemPtr createItemCollisionItem(MapBaseOverlayItem& item,
                                                               const OverlayCollisionDefinition& definition, int32_t id,
                                                               bool& changed) = 0;
};

// What makes the collision item of one overlay item (null for none);
// `changed` says whether the item took part.
using OverlayItemCollisionMakerFn = collision::ICollisionItemPtr(MapBaseOverlayItem& item,
                                                                 const OverlayCollisionDefinition& definition,
                                                                 int32_t id, bool& changed);
using OverlayItemCollisionMaker = OverlayItemCollisionMakerFn*;

// The proxy of an overlay kind whose items `Make` makes.
template <OverlayItemCollisionMaker Make>
class MadeItemCollisionProxy : public OverlayItemCollisionProxy {
 public:
  using OverlayItemCollisionProxy::OverlayItemCollisionProxy;
  collision::ICollisionItemPtr createItemCollisionItem(MapBaseOverlayItem& item,
                                                       const OverlayCollisionDefinition& definition, int32_t id,
                                                       bool& changed) override {
    return Make(item, definition, id, changed);
  }
};

// Line items: only for items of type bit 0x20 with at least one point:
// template 8, the item's code, kind 2 and its points within its point
// range.
OverlayItemCollisionMakerFn MakeLineCollisionItem;
// Lottie items: `changed` is whether the item's screen bounds are not
// empty.
OverlayItemCollisionMakerFn MakeLottieCollisionItem;
// Turn-arrow items (overlay type 4): the ground the arrow covers, its shaft
// and its head as its last mesh drew them (its points before a mesh is
// built), as a line whose value is its drawn width (the wider of fill and
// border). Null for items without the arrow bit or without points.
OverlayItemCollisionMakerFn MakeArrowCollisionItem;
// Skeleton items (overlay type 10): one box of the model's screen rectangle
// at the item's anchor. Null (and `changed` false) for a non-skeleton item
// or an empty screen rectangle.
OverlayItemCollisionMakerFn MakeSkeletonCollisionItem;

class LineOverlayCollisionItemProxy : public MadeItemCollisionProxy<&MakeLineCollisionItem> {
 public:
  using MadeItemCollisionProxy::MadeItemCollisionProxy;
  // p = 65535, q = 0.
  void definitionPriority(CollisionOverlaySource& overlay, float& priority, int32_t& secondary) override;
};
using LottieOverlayCollisionItemProxy = MadeItemCollisionProxy<&MakeLottieCollisionItem>;
using ArrowCollisionItemProxy = MadeItemCollisionProxy<&MakeArrowCollisionItem>;
using SkeletonCollisionItemProxy = MadeItemCollisionProxy<&MakeSkeletonCollisionItem>;

class PointStyleOverlayCollisionItemProxy : public OverlayItemCollisionProxy {
 public:
  using OverlayItemCollisionProxy::OverlayItemCollisionProxy;
  // Filled by the item's card when it is ready; null when it does not fill.
  collision::ICollisionItemPtr createItemCollisionItem(MapBaseOverlayItem& item,
                                                       const OverlayCollisionDefinition& definition, int32_t id,
                                                       bool& changed) override;
  // The item's display and its card's result.
  void applyResults(CollisionOverlaySource& overlay,
                    const std::vector<collision::MapCollisionResult>& results) override;
  // p = 410 for layer 90, l + 299 below 120, else l + 290; q unchanged.
  void definitionPriority(CollisionOverlaySource& overlay, float& priority, int32_t& secondary) override;
  static float priorityOfLayer(int32_t layer);
};

// A group overlay's proxy: one collision item per member, made by the line
// sub-proxy for line members.
class GroupOverlayCollisionItemProxy : public CollisionItemProxy {
 public:
  explicit GroupOverlayCollisionItemProxy(CollisionBaseMediator* mediator);

  // The group priority is p + q (the integer added whole); then the members'
  // collision items are brought up to date.
  void fillCollisionItem(CollisionOverlaySource& overlay, OverlayCollisionDefinition& definition,
                         std::vector<int32_t>& touchedItems, float level) override;
  // Each result's member (by id) shows or hides its first item.
  void applyResults(CollisionOverlaySource& overlay,
                    const std::vector<collision::MapCollisionResult>& results) override;
  // A group with a line member: p = the largest float, q = 0; otherwise
  // both stay as preset.
  void definitionPriority(CollisionOverlaySource& overlay, float& priority, int32_t& secondary) override;

  // The sub-proxy of a member kind, or null.
  OverlayItemCollisionProxy* subProxy(int32_t kind) const;

 private:
  void collectGroupItems(MapOverlayCollisionSource& group, const OverlayCollisionDefinition& definition,
                         std::unordered_set<uint64_t>& newIds, collision::ICollisionItemPtrVector& additions,
                         std::vector<int32_t>& touchedItems);

  std::unordered_map<int32_t, std::shared_ptr<OverlayItemCollisionProxy>> m_subProxies;
};

}  // namespace veld
