// The navigation overlays Java drives (GLOverlay and its kinds, and the
// GLOverlayBundle of each map). Java keeps a long for each overlay and each
// map's overlay manager: an id of the registry of that kind
// (jni/values/handle_registry.h), never an address. An id of 0, one that was
// removed or one Java made up finds nothing, and the native then does
// nothing and answers its neutral value.
//
// An overlay id holds the overlay's wrapper (orvo_app::OverlayWrapper or
// one of its kinds); a manager id holds an overlay facade of its own over
// the map's overlays facet, so neither dangles when the map goes first.
// The natives that hand Java these ids add them here and take them out
// when Java destroys the overlay.
//
// Threads: the natives run on the calling Java thread and take no lock of
// their own beyond the registry's; the overlays lock themselves.
#pragma once

#include <stdint.h>

#include <memory>

#include "engine/overlay_facade.h"
#include "jni/values/handle_registry.h"

namespace orvo_jni {

HandleRegistry<orvo_app::OverlayWrapper>& nativeOverlays();
HandleRegistry<orvo_app::OverlayFacade>& nativeOverlayManagers();

// The wrapper of overlay id `id` as `Kind` (null when the id is unknown or
// the wrapper is of another kind).
template <class Kind>
std::shared_ptr<Kind> findNativeOverlayOf(int64_t id) {
  return std::dynamic_pointer_cast<Kind>(nativeOverlays().find(id));
}

}  // namespace orvo_jni
