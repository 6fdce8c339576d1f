// The frame contract of an item kind: what the owner overlay calls on its
// items while it lays out a frame (layout, recalculation, batched draw
// records), when the theme or style changes, and on item events and
// animated values. The base does nothing and answers false.
#pragma once

#include <stdint.h>

#include <string>

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class DrawList;
class IMapView;

class OverlayItemFrameHooks {
 public:
  virtual ~OverlayItemFrameHooks() = default;

  virtual void Layout(vitrel::LayoutParameter* /*layout*/) {}
  virtual bool recalculate(IMapView* /*view*/, bool /*force*/) { return false; }
  // True when the kind's layout reads other items of its overlay (a run of
  // markers drawn together reads the markers after it): the overlay then
  // recalculates the items that follow before it lays this one out.
  virtual bool laysOutOtherItems() const { return false; }
  // A hint before the item's turn in the overlay's walk (an item ahead):
  // asks memory for what the kind's frame pass reads outside the item
  // itself. Reads and writes nothing.
  virtual void prefetchFrameData() const {}
  // Adds the item's draw records to a batched draw list (kinds that draw
  // in batches implement it; the base adds nothing).
  virtual void collectDraw(DrawList* /*list*/) {}
  virtual bool isTextReady() const { return false; }
  virtual void updateTheme(const std::string& /*theme*/, int32_t /*mode*/) {}
  virtual void refreshStyle() {}
  virtual void onItemEvent(int32_t /*event*/, void* /*argument*/) {}
  virtual void setAnimatedValue(uint32_t /*attribute*/, double /*value*/) {}
};

}  // namespace veld
