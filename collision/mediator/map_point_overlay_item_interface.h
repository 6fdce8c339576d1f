// The point overlay item as the collision point layer reaches it: its
// identity, markers (card markers 0 to 2, 3 for the whole item, each in a
// normal and a focus set), anchor info and direction placements, positions
// and icons. The overlay model's point items implement it; a point overlay
// hands its items out through CollisionPointOverlaySource.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "collision/core/collision_records.h"
#include "collision/mediator/collision_item_proxy.h"

namespace veld {

// A marker's anchor info, with the values a query starts from.
struct MapMarkerAnchorInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  float scale = 1.0f;
  float anchorX = 0.5f;
  float anchorY = 0.5f;
  int32_t reserved[7] = {0, 0, 0, 0, 0, 0, 0};
  // 1 and 2: the marker's content is not final yet (its item is rebuilt
  // at every fill).
  int32_t kind = 0;
};

// The anchor of a direction code (1 to 9): where on the marker its point
// lies, as fractions of the marker's width and height. False for any other
// code.
struct MapMarkerDirectionAnchorRow {
  int32_t code;
  float x;
  float y;
};
inline constexpr MapMarkerDirectionAnchorRow kMapMarkerDirectionAnchors[] = {
    {1, 1.0f, 1.0f}, {2, 0.0f, 1.0f}, {3, 0.0f, 0.0f}, {4, 1.0f, 0.0f}, {5, 1.0f, 0.5f},
    {6, 0.0f, 0.5f}, {7, 0.5f, 1.0f}, {8, 0.5f, 0.0f}, {9, 0.5f, 0.5f},
};
inline bool MapMarkerDirectionAnchor(int32_t code, float& x, float& y) {
  for (const MapMarkerDirectionAnchorRow& row : kMapMarkerDirectionAnchors) {
    if (row.code != code) continue;
    x = row.x;
    y = row.y;
    return true;
  }
  return false;
}

// Where a card marker goes for one direction code: the anchor fractions
// of the slot (a centred direction needs 0.5), its offset in pixels and
// the scale its margins were given for.
struct MapMarkerDirectionPlacement {
  float x = 0.0f;
  float y = 0.0f;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  float scale = 1.0f;
};
using MapMarkerDirectionMap = std::map<int32_t, MapMarkerDirectionPlacement>;

// The first field of an icon description: the icon id (below 1: no icon).
struct MapPointIconInfo {
  int32_t iconId = 0;
};

// Parameters handed to a marker with its new placement ("collisionshowanimation",
// "collisionFromX", "collisionFromY").
using MapPlacementAnimationParams = std::map<std::string, std::string>;

class IMapPointOverlayItem {
 public:
  virtual ~IMapPointOverlayItem() {}

  virtual bool isFocus() const = 0;
  virtual int32_t getGuid() const = 0;
  virtual int32_t getItemCategory() const = 0;
  virtual int32_t getOrderValue() const = 0;
  // A single bit; 3D point items are of types 0x2, 0x8 and 0x2000000.
  virtual uint64_t getItemType() const = 0;
  virtual bool isItemVisible() const = 0;
  virtual bool isDirty() const = 0;
  virtual void getLevelRange(double& minimum, double& maximum) const = 0;

  virtual bool hasMarker(int32_t index, bool focus) const = 0;
  virtual bool getMarkerAnchorInfo(int32_t index, bool focus, MapMarkerAnchorInfo& info) = 0;
  virtual bool getMarkerDirections(int32_t index, bool focus, MapMarkerDirectionMap& directions) = 0;
  virtual bool isMarkerVisible(int32_t index, bool focus) const = 0;
  virtual void setMarkerDirty(int32_t index, bool focus, bool dirty) = 0;
  virtual bool isMarkerDirty(int32_t index, bool focus) const = 0;
  virtual bool getMarkerPlacement(int32_t index, bool focus, int32_t& direction, int32_t offset[2]) const = 0;
  virtual bool setMarkerPlacement(int32_t index, bool focus, const MapPlacementAnimationParams& params,
                                  int32_t direction, const int32_t offset[2], bool quiet) = 0;
  virtual void setMarkerCollisionVisible(int32_t index, bool visible, bool focus, bool refresh) = 0;
  virtual bool isMarkerCollisionVisible(int32_t index, bool focus) const = 0;
  virtual void setCollisionVisible(bool visible) = 0;

  // Three doubles per point; empty for a plain point.
  virtual void getLinePoints(std::vector<double>& points, bool withOffset, bool world) const = 0;
  // Geographic positions (longitude, latitude, height).
  virtual void getPosition(collision::MapCollisionPointD& out, bool withOffset, bool world) const = 0;
  virtual void getDrawPosition(collision::MapCollisionPointD& out, bool world) const = 0;
  virtual void setPosition(const collision::MapCollisionPointD& position, bool world, bool refresh) = 0;
  // 3D point items only; the others answer false and ignore the setter.
  virtual bool get3DPosition(collision::MapCollisionPointD& out, bool world) const {
    (void)out;
    (void)world;
    return false;
  }
  virtual void set3DPosition(const collision::MapCollisionPointD& position, bool world, bool refresh) {
    (void)position;
    (void)world;
    (void)refresh;
  }

  virtual void getIconInfo(MapPointIconInfo& info) const = 0;
  virtual void getFocusIconInfo(MapPointIconInfo& info) const = 0;
};

// A point overlay as the point layer sees it: the base source plus its
// point items. Items stay valid until the overlay is next changed on the
// logic thread.
class CollisionPointOverlaySource : public CollisionOverlaySource {
 public:
  // Null outside the list or for an item that is not a point item.
  virtual IMapPointOverlayItem* pointItemAt(int32_t index) = 0;
  // Null when the overlay has no item of that guid.
  virtual IMapPointOverlayItem* getItemByGuid(int32_t guid) = 0;
};

// A lane overlay as the lane overlay proxy sees it.
class CollisionLaneOverlaySource : public CollisionOverlaySource {
 public:
  // The item's type code (a single bit); 0 outside the list.
  virtual uint64_t itemTypeCode(int32_t index) const = 0;
  // The item's line points (world coordinates); false without any.
  virtual bool itemLinePoints(int32_t index, std::vector<collision::MapCollisionPointD>& points) const = 0;
  // The item's display level range.
  virtual void itemLevelRange(int32_t index, double& minimum, double& maximum) const = 0;
};

}  // namespace veld
