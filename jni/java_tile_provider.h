// The native face of the application's terrain tile provider (the Java
// TileProviderInner that the map engine object hands out). The SDK's
// terrain tile overlay asks it for tiles, cancels them and learns the tile
// size. A request starts a Java task and returns at once: Java fills the
// task handle later and reports it through the overlay layer's
// "finishTileReqTask" message, which finds the waiting native task by the
// handle's nativeObj.
//
// Threads: any thread; every call uses its own environment and new Java
// objects, and the provider does not change after its creation.
#pragma once

#include <stdint.h>

#include "jni/java_ref_holders.h"

namespace orvo_jni {

inline constexpr char kTileProviderClass[] = "com/tessarin/base/qx/tarn/bean/TileProviderInner";
inline constexpr char kTileReqTaskHandleClass[] = "com/tessarin/base/qx/tarn/bean/TileReqTaskHandle";
inline constexpr char kTileSourceReqClass[] = "com/tessarin/base/qx/tarn/bean/TileSourceReq";

// The tile size without a Java provider.
inline constexpr int32_t kDefaultTileSize = 256;

// The SDK's tile coordinate: column, row, zoom.
struct TileCoord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t zoom = 0;
};

// One tile request of the overlay layer (the caller's).
struct TileRequest {
  int32_t sourceType = 0;
  const TileCoord* coordinate = nullptr;
};

class JavaTileProvider {
 public:
  // `provider` holds the Java TileProviderInner (may be null).
  explicit JavaTileProvider(GlobalRefHolder provider);
  virtual ~JavaTileProvider();
  JavaTileProvider(const JavaTileProvider&) = delete;
  JavaTileProvider& operator=(const JavaTileProvider&) = delete;

  // Starts the Java task of `task` (the native task waiting for the tile);
  // nothing for task 0, without a provider or without a coordinate.
  virtual void getTile(const TileRequest& request, int64_t task);
  // Asks Java to cancel the task (task 0 included); nothing without a
  // provider or without a coordinate.
  virtual void cancelTile(const TileRequest& request, int64_t task);
  // The Java answer as it is; kDefaultTileSize without a provider.
  virtual int32_t getTileWidth();
  virtual int32_t getTileHeight();

  jobject provider() const { return provider_.get(); }

 private:
  void sendTask(bool cancel, const TileRequest& request, int64_t task);
  int32_t tileSize(bool width);

  GlobalRefHolder provider_;
  GlobalRefHolder tileSources_;  // stays empty
};

}  // namespace orvo_jni
