// The hit-test contract of an item kind: whether a screen circle or a
// screen rectangle touches the item, and the default tap test. Every item
// has these operations; the base answers "no hit" and the kinds with a
// shape on screen override them.
#pragma once

#include <stdint.h>

#include "overlay/core/map_overlay_types.h"

namespace veld {

class OverlayItemHitTest {
 public:
  virtual ~OverlayItemHitTest() = default;

  // Screen coordinates in pixels.
  virtual bool isIntersectCircle(double /*x*/, double /*y*/, int32_t /*radius*/) const { return false; }
  // The base asks isIntersectCircle and leaves `result` untouched.
  virtual bool hitTestDefault(double x, double y, int32_t radius, ItemClickResult& /*result*/) const {
    return isIntersectCircle(x, y, radius);
  }
  virtual bool isIntersectRect(double /*left*/, double /*top*/, double /*right*/, double /*bottom*/) const {
    return false;
  }
};

}  // namespace veld
