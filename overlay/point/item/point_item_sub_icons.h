// The sub-icons of a point item: extra icons drawn beside it at a pixel
// offset, each with its own texture, style and tap flag. The host's
// operations take the item's lock; the item's frame pass writes each
// icon's screen corners, which the tap test reads.
#pragma once

#include <stdint.h>

#include <vector>

namespace veld {

class MapBaseOverlayItem;

// An extra icon drawn beside the item, at a pixel offset.
struct PointSubIcon {
  int32_t id = 0;
  int32_t textureId = -1;
  int32_t reserved = 0;
  int32_t billboardType = 0;
  double rotateAngle = 0.0;
  double alpha = 1.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
  double extra[4] = {0, 0, 0, 0};
  uint8_t unread[16] = {};
  float scale = 1.0f;
  float displayWidth = 0.0f;
  float displayHeight = 0.0f;
  uint8_t pad[4] = {};
  // Screen corners, written by the item's frame pass.
  double corners[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool useItemStyle = false;
  bool visible = true;
  bool hitTestable = true;

  // Equal in the identity, placement and style fields; the unread block
  // and the computed corners do not count.
  bool sameAs(const PointSubIcon& other) const;
};

class PointItemSubIcons {
 public:
  explicit PointItemSubIcons(const MapBaseOverlayItem& item);
  PointItemSubIcons(const PointItemSubIcons&) = delete;
  PointItemSubIcons& operator=(const PointItemSubIcons&) = delete;

  // False when an equal sub-icon is already there.
  bool addSubIcon(const PointSubIcon& subIcon);
  void clearSubIcons();
  int32_t getSubIconCount() const;
  const PointSubIcon* getSubIconAt(int32_t index) const;
  PointSubIcon* findSubIcon(int32_t id);
  // The topmost visible, tappable, not transparent sub-icon whose corners
  // hold (x, y); -1 for none.
  int32_t hitTestSubIcons(double x, double y) const;

  // The item's frame pass (no lock of its own).
  std::vector<PointSubIcon>& entries() { return m_icons; }

 private:
  const MapBaseOverlayItem& m_item;
  std::vector<PointSubIcon> m_icons;
};

}  // namespace veld
