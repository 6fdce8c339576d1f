// The three factories that turn a type code (map_overlay_type_codes.h) into
// a ready handle: the proxy of the code's kind, owning a new implementation,
// held by the returned handle alone. A code without an entry gives an empty
// handle; nothing is logged.
#pragma once

#include <stdint.h>

#include "overlay/core/map_overlay_types.h"

namespace veld {

// Overlay codes 0 to 29 except 7, 12, 20 and 21. `lock` decides whether the
// overlay's operations take the view's overlay mutex once attached (code 8
// always locks).
MapOverlayWrap CreateOverlayByType(int32_t type, bool lock);
// The 29 single-bit item codes; `priority` is the item's initial priority,
// the key of the default item order.
MapOverlayItemWrap CreateOverlayItemByType(uint64_t itemType, int32_t priority, bool lock);
// Navigation item codes 0 to 5.
MapOverlayItemWrap CreateNaviOverlayItemByType(int32_t code, int32_t priority, bool lock);

}  // namespace veld
