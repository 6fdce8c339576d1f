// The container side of a view's overlays, as the overlays themselves reach
// it: the overlays facet (overlay/navi/facet/map_overlays_operator_impl.h),
// which creates every kind, implements it, so that the overlay model below
// it can share the facet's overlay mutex, ask for its hide groups and hand
// its host writes to the view's logic thread without knowing the kinds
// above.
#pragma once

#include <stdint.h>

#include <memory>
#include <set>

#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "overlay/core/base_overlay/overlay_command_queue.h"
#include "render/base/ref_counted.h"

namespace qtk {
class Mutex;
}  // namespace qtk

namespace veld {

class IMapOverlayContainer : public IInterfaceBase {
 public:
  // The mutex every attached overlay takes (shared, so that an overlay may
  // outlive the facet).
  virtual const std::shared_ptr<qtk::Mutex>& getOverlaysMutexShared() const = 0;
  virtual void lockOverlays() = 0;
  virtual void unlockOverlays() = 0;
  // Whether the calling thread holds that mutex (through lockOverlays or an
  // overlay's lock scope): a host write it makes then may not enter the
  // command queue's lock, which comes before the mutex.
  virtual bool callerHoldsOverlaysLock() const = 0;
  // True when an enabled hide group of the view holds overlay `guid`, with
  // the part codes of those groups in `parts` (empty: the groups hide
  // whole items).
  virtual bool getOverlayHidingPolicy(uint64_t guid, std::set<int32_t>& parts) const = 0;
  // True when an enabled hide group of the view holds overlay `guid`.
  bool isOverlayHidden(uint64_t guid) const {
    std::set<int32_t> parts;
    return getOverlayHidingPolicy(guid, parts);
  }
  // The view's host command queue: a host write of an overlay or an item
  // is a command applied on the view's logic thread (base_overlay/overlay_host_writes.h).
  virtual OverlayCommandQueue& hostCommands() = 0;
};

// The overlays facet of `view` by its container side, with the caller's
// reference; empty without a view or facet.
inline vitrel::SmartPtr<IMapOverlayContainer> GetMapOverlayContainer(IMapView* view) {
  return GetTypedMapFacet<IMapOverlayContainer>(view, kFacetOverlays);
}

}  // namespace veld
