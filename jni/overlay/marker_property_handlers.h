// The property handler modules of single markers (eleven handlers:
// "isInfoWindowShown", "isClickable", "setClickable",
// "getMarkerInfoWindowOffset", "getMarkerScreenPos", "setAnimation",
// "startAnimation", "getPosition", "getAlpha", "getRotateAngle",
// "setAnimationListener") and of mass points ("getMultiPointItem").
#pragma once

#include "jni/overlay/property_handler_registry.h"

class GLMarkerOverlay;

namespace orvo_jni {

class MarkerPropertyModule : public PropertyHandlerModule {
 public:
  void RegisterHandlers(PropertyHandlerMap& map) const override;
};

class MultiPointPropertyModule : public PropertyHandlerModule {
 public:
  void RegisterHandlers(PropertyHandlerMap& map) const override;
};

}  // namespace orvo_jni
