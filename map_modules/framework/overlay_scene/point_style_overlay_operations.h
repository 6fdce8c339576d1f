// The operations of the point-style overlays (types 24 and 25) that the
// overlay scene drives: re-styling when the integer zoom level or the style
// changes, and the changes of integer engine state 30 for the overlays that
// ask for them.
#pragma once

#include <stdint.h>

#include "map_modules/business/overlay/map_base_overlay.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

namespace veld {

// What UpdateStyleData receives.
struct OverlayStyleParam {
  vitrel::Framework* framework = nullptr;
  vitrel::Camera* camera = nullptr;
  int32_t zoom = 0;
  bool styleChanged = false;
};

class PointStyleOverlayOperations {
 public:
  virtual ~PointStyleOverlayOperations() = default;
  virtual bool wantsParameterUpdates() const = 0;
  virtual void onParameterChanged(vitrel::Framework* framework, int32_t value) = 0;
  virtual void UpdateStyleData(const OverlayStyleParam& param, bool zoomChanged) = 0;
};

// Placeholder: the point-style overlay kinds are not built yet, so no engine
// overlay answers these operations. An overlay that derives from
// PointStyleOverlayOperations is found by a cast; for any other this answers
// null and the scene neither re-styles it nor passes it parameter changes.
inline PointStyleOverlayOperations* PointStyleOperationsOf(MapBaseOverlay* overlay) {
  return dynamic_cast<PointStyleOverlayOperations*>(overlay);
}

}  // namespace veld
