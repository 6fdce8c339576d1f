// What the overlays facet of a view calls on the view's overlay scene. The
// overlay scene (map_modules/framework/overlay_scene/) implements it and its
// component keeps the implementation under kOverlaySceneInterfaceKey; the
// view finds it in its component table under GetOverlayComponentId() and
// hands it to the facet (IMapView::getOverlayScene).
//
// Threads: any thread; every operation but needsContinuousRender,
// getTopPriorityOverlay and getFpsRequest takes the facet's mutex once it has been handed over.
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/core/map_overlay_types.h"
#include "render/framework/scenes/component_table.h"

namespace qtk {
class Mutex;
}  // namespace qtk

namespace veld {

// The facet's overlay arrays: the live overlays in priority order, and the
// store of every overlay it created.
using MapOverlayWrapArray = std::vector<MapOverlayWrap>;

// The highest top-item priority that the last culling pass saw and the type
// of the overlay that reported it (-1 and 0 when none did).
struct OverlayTopPriority {
  int32_t priority = -1;
  int32_t type = 0;
};

class IMapOverlaySceneInterface : public vitrel::Component {
 public:
  // Its key in the overlay scene's component host.
  static constexpr uint32_t kKey = 0x4D430217u;

  ~IMapOverlaySceneInterface() override = default;

  // Binds the scene to the facet's mutex and arrays (not owned; they outlive
  // the binding). Null mutex and overlays unbind it.
  virtual void initOverlayScene(qtk::Mutex* mutex, MapOverlayWrapArray* overlays,
                                MapOverlayWrapArray* storeOverlays) = 0;
  // The next purge drops the stored overlays that nobody else holds.
  virtual void requestStorePurge() = 0;
  // Releases what the insertion points hold until the frame's reset.
  virtual void resetQueues() = 0;
  // Some queued overlay ran an animation in the last culling pass (false
  // while the scene is hidden).
  virtual bool needsContinuousRender() = 0;
  virtual const OverlayTopPriority* getTopPriorityOverlay() = 0;
  // The frame-rate request of the overlays that the last culling pass saw
  // (the highest rate a showing overlay asks for and its overlay type; -1
  // and 0 when none asks, also while the scene is hidden), without a lock.
  // False, with nothing written, before the first pass since the binding.
  virtual bool getFpsRequest(int32_t& rate, int32_t& reason) = 0;
};

// The process-wide id of the overlay scene's component host in a view's
// component table.
int32_t GetOverlayComponentId();

}  // namespace veld
