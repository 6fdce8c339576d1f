// The wrapper's overlay dispatcher over a flat test view, with the SDK
// tiles' makers installed: the engine container, its listener and the
// dispatcher, made in that order and let go in the reverse one. Tests set
// the contour switch and prepare the auxiliary overlays themselves.
#pragma once

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tile/gl_contour_line_layer.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"

namespace orvo_owner_test {

struct ContourDispatcherRig {
  explicit ContourDispatcherRig(const FlatView& view)
      : owner(view), engine(&owner, nullptr), dispatcher(&owner, nullptr, &engine, nullptr, nullptr) {
    engine.SetListener(&listener);
    dispatcher.SetOverlayMaker(CreateTileOverlayOfTypeCode);
    dispatcher.SetContourLayerMaker(MakeContourLineLayer);
  }

  FlatViewOwner owner;
  GLOverlayContainer engine;
  NoOverlaysListener listener;
  GLOverlayDispatcher dispatcher;
};

}  // namespace orvo_owner_test
