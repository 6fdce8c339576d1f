// Overlays as the view side of collision sees them beyond the plain
// collision source: a point overlay's point items behind the point item
// interface of collision (identity, visibility, change marks, display
// levels, positions and icons), and a lane overlay's line items (type,
// points, display levels).
//
// Threads: the view's logic thread, while the source is held (it keeps the
// overlay and the items it handed out alive).
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "collision/mediator/map_point_overlay_item_interface.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/navi/facet/overlay_collision_item_proxies.h"

namespace veld {

class MapPointOverlayItem;
class IPointCardMarker;

// The point item's card markers as collision markers: indexes 0 to 2 of
// the normal (card state 0) or the focus set (card state 1); index 3
// stands for the whole item.
inline constexpr int32_t kPointCollisionMarkerCount = 3;
inline constexpr int32_t kPointCollisionWholeItem = 3;
inline constexpr int32_t kPointCardStateNormal = 0;
inline constexpr int32_t kPointCardStateFocus = 1;
// Anchor-info kinds: a laid-out card, and a card without a size yet (its
// collision item is made again at every fill).
inline constexpr int32_t kPointCardAnchorKindFinal = 0;
inline constexpr int32_t kPointCardAnchorKindUnsized = 1;

// The anchor of a card layout variant's direction code.
inline bool PointCardDirectionAnchor(int32_t code, float& x, float& y) { return MapMarkerDirectionAnchor(code, x, y); }

// One point item behind the collision interface.
class PointItemCollisionView : public IMapPointOverlayItem {
 public:
  // `item` is the implementation behind `handle`.
  PointItemCollisionView(const MapOverlayItemWrap& handle, MapPointOverlayItem* item);

  bool isFocus() const override;
  int32_t getGuid() const override;
  // The overlay model keeps no item category: 0.
  int32_t getItemCategory() const override { return 0; }
  // The code the item was created with.
  int32_t getOrderValue() const override;
  uint64_t getItemType() const override;
  bool isItemVisible() const override;
  bool isDirty() const override;
  void getLevelRange(double& minimum, double& maximum) const override;

  // The markers are the item's card markers: a marker exists when the host
  // gave the card content; its anchor info is the card's screen box, its
  // direction placements are the card's layout variants by direction code
  // (each hanging from that code's anchor), and a placement switches the
  // card to the variant of the direction at the given pixel offset.
  // Without card markers the point layer covers the item's icon.
  bool hasMarker(int32_t index, bool focus) const override;
  bool getMarkerAnchorInfo(int32_t index, bool focus, MapMarkerAnchorInfo& info) override;
  bool getMarkerDirections(int32_t index, bool focus, MapMarkerDirectionMap& directions) override;
  bool isMarkerVisible(int32_t index, bool focus) const override;
  void setMarkerDirty(int32_t index, bool focus, bool dirty) override;
  bool isMarkerDirty(int32_t index, bool focus) const override;
  bool getMarkerPlacement(int32_t index, bool focus, int32_t& direction, int32_t offset[2]) const override;
  bool setMarkerPlacement(int32_t index, bool focus, const MapPlacementAnimationParams& params, int32_t direction,
                          const int32_t offset[2], bool quiet) override;
  void setMarkerCollisionVisible(int32_t index, bool visible, bool focus, bool refresh) override;
  bool isMarkerCollisionVisible(int32_t index, bool focus) const override;
  // The item's display flag (its own visibility stays as the host set it).
  void setCollisionVisible(bool visible) override;

  // A plain point has no line points.
  void getLinePoints(std::vector<double>& points, bool withOffset, bool world) const override;
  // Longitude, latitude and height.
  void getPosition(collision::MapCollisionPointD& out, bool withOffset, bool world) const override;
  void getDrawPosition(collision::MapCollisionPointD& out, bool world) const override;
  void setPosition(const collision::MapCollisionPointD& position, bool world, bool refresh) override;
  // The first layer's texture id of the normal and the focus icon.
  void getIconInfo(MapPointIconInfo& info) const override;
  void getFocusIconInfo(MapPointIconInfo& info) const override;

 private:
  // The card marker at `index` of the set, or null (none is created).
  IPointCardMarker* cardMarker(int32_t index, bool focus) const;

  MapOverlayItemWrap m_handle;
  MapPointOverlayItem* m_item;
  // Per set (normal, focus) and marker: changed since its collision item.
  bool m_markerDirty[2][kPointCollisionMarkerCount] = {};
  // Per set: whether any of its markers was left shown by the last result.
  bool m_wholeVisible[2] = {true, true};
};

// What a point or lane overlay answers as an overlay: the generic source's
// answers over an overlay it keeps alive.
template <class Interface>
class HeldOverlayCollisionSource : public Interface {
 public:
  int32_t overlayType() const override { return m_base.overlayType(); }
  bool takesPartInCollision() const override { return m_base.takesPartInCollision(); }
  void getCollisionLevel(int32_t& level, int32_t& secondary) const override {
    m_base.getCollisionLevel(level, secondary);
  }
  int32_t itemCount() const override { return m_base.itemCount(); }
  bool itemTakesPart(int32_t index) const override { return m_base.itemTakesPart(index); }
  int32_t itemId(int32_t index) const override { return m_base.itemId(index); }
  bool itemChanged(int32_t index) const override { return m_base.itemChanged(index); }
  bool itemVisible(int32_t index) const override { return m_base.itemVisible(index); }
  bool fillCollisionItem(int32_t index, const OverlayCollisionDefinition& definition,
                         collision::MapCollisionItem& item) override {
    return m_base.fillCollisionItem(index, definition, item);
  }
  bool applyItemVisible(int32_t id, bool visible) override { return m_base.applyItemVisible(id, visible); }
  bool applyItemResult(int32_t id, const collision::MapCollisionResult& result) override {
    return m_base.applyItemResult(id, result);
  }
  void clearItemChange(int32_t id) override { m_base.clearItemChange(id); }

 protected:
  HeldOverlayCollisionSource(const MapOverlayWrap& overlay, MapBaseOverlay* impl, bool takesPart)
      : m_hold(overlay), m_base(impl, takesPart) {}

  MapOverlayWrap m_hold;
  MapOverlayCollisionSource m_base;
};

class PointOverlayCollisionSource : public HeldOverlayCollisionSource<CollisionPointOverlaySource> {
 public:
  PointOverlayCollisionSource(const MapOverlayWrap& overlay, bool takesPart);
  ~PointOverlayCollisionSource() override;

  IMapPointOverlayItem* pointItemAt(int32_t index) override;
  IMapPointOverlayItem* getItemByGuid(int32_t guid) override;

 private:
  IMapPointOverlayItem* viewOf(const MapOverlayItemWrap& handle);

  std::unordered_map<const void*, std::unique_ptr<PointItemCollisionView>> m_views;
};

class LaneOverlayCollisionSource : public HeldOverlayCollisionSource<CollisionLaneOverlaySource> {
 public:
  LaneOverlayCollisionSource(const MapOverlayWrap& overlay, bool takesPart);

  uint64_t itemTypeCode(int32_t index) const override;
  bool itemLinePoints(int32_t index, std::vector<collision::MapCollisionPointD>& points) const override;
  void itemLevelRange(int32_t index, double& minimum, double& maximum) const override;
};

}  // namespace veld
