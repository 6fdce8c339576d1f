#include "overlay/core/base_overlay/overlay_host_writes.h"

#include <utility>

#include "overlay/core/i_map_overlay_container.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"

namespace veld {

namespace {
// Whether the calling thread holds an overlay's mutex through a lock scope
// of an overlay (the attached overlays share the facet's mutex) or the
// facet's through its lockOverlays.
bool CallerHoldsLock(const IMapOverlayContainer& container) {
  return MapBaseOverlayItem::OwnerLockScope::Innermost() != nullptr || container.callerHoldsOverlaysLock();
}
}  // namespace

bool SubmitOverlayWrite(MapBaseOverlay& overlay, OverlayCommandQueue::Command write) {
  if (!write) return false;
  vitrel::SmartPtr<IMapOverlayContainer> container = GetMapOverlayContainer(overlay.getMapView());
  if (!container) {
    write();
    return false;
  }
  OverlayCommandQueue& queue = container->hostCommands();
  if (CallerHoldsLock(*container) && !queue.isDrivenElsewhere()) {
    write();
    return false;
  }
  const uint32_t removals = overlay.Attributes().getViewRemovals();
  vitrel::SmartPtr<MapBaseOverlay> held(&overlay);
  return queue.post([held = std::move(held), removals, write = std::move(write)] {
    if (held->Attributes().getViewRemovals() == removals) write();
  });
}

bool SubmitItemWrite(MapBaseOverlayItem& item, OverlayCommandQueue::Command write) {
  if (!write) return false;
  MapBaseOverlay* owner = item.getOwnerUnlocked();
  if (owner == nullptr) {
    write();
    return false;
  }
  vitrel::SmartPtr<MapBaseOverlayItem> held(&item);
  return SubmitOverlayWrite(*owner, [held = std::move(held), write = std::move(write)] { write(); });
}

bool AskOverlayWrite(MapBaseOverlay& overlay, const OverlayCommandQueue::Command& write) {
  if (!write) return false;
  vitrel::SmartPtr<IMapOverlayContainer> container = GetMapOverlayContainer(overlay.getMapView());
  if (!container || CallerHoldsLock(*container)) {
    write();
    return true;
  }
  // The query runs before ask returns (or never): the references it takes
  // stay valid while it can run, and the container is held through the wait.
  const uint32_t removals = overlay.Attributes().getViewRemovals();
  bool ran = false;
  container->hostCommands().ask([&] {
    if (overlay.Attributes().getViewRemovals() != removals) return;
    write();
    ran = true;
  });
  return ran;
}

}  // namespace veld
