// The tile request module of the overlay layer's property calls: Java
// reports a finished tile task ("finishTileReqTask") and the waiting native
// request takes the tile. The request is found through the registry of
// requests in flight (java_tile_provider.h) by the id in the handle's
// nativeObj; ids that are unknown, finished or cancelled are ignored.
//
// The module also offers a "clearTileCache" that clears the one tile
// overlay named by the id; the layer module registers that name first, so
// the layer-wide clear is the one the registry runs.
#pragma once

#include <jni.h>

#include "jni/overlay/property_handler_registry.h"

namespace orvo_jni {

// The fixed id of the engine's own terrain overlay: its tiles are dropped
// when the layer holds no overlay of that id.
inline constexpr char kTerrainTileOverlayId[] = "TerrainTileOverlay";

// Encoded tiles above this many bytes are not copied (the request then
// completes with a raw tile that has no buffer).
inline constexpr int32_t kMaxRawTileBytes = 64 << 20;

class TileRequestPropertyModule : public PropertyHandlerModule {
 public:
  void RegisterHandlers(PropertyHandlerMap& map) const override;
};

// The handler itself (null always).
jobject FinishTileRequestTask(jobject* id, jobject* parameter, NativeGlOverlayLayer* layer);

}  // namespace orvo_jni
