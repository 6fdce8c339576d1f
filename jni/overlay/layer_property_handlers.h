// The property handler modules of the overlay layer, registered with every
// peer in their fixed order: multi-point, marker, layer, heat map, tile
// request, glTF model. A name two modules offer keeps the first module's
// handler, so "clearTileCache" is the layer module's: it clears the caches
// of every tile overlay of the layer.
#pragma once

#include <memory>

#include "jni/overlay/property_handler_registry.h"

namespace orvo_jni {

// The layer module: the info window, the drawing order, the tile overlays'
// state and which overlays are in view.
class LayerPropertyModule : public PropertyHandlerModule {
 public:
  void RegisterHandlers(PropertyHandlerMap& map) const override;
};

// Registers the six modules in their order.
void RegisterOverlayLayerPropertyModules(PropertyHandlerRegistry& registry);

}  // namespace orvo_jni
