// The native face of the application's terrain tile provider (the Java
// TileProviderInner that the map engine object hands out). The SDK's
// terrain tile overlay asks it for tiles, cancels them and learns the tile
// size. A request starts a Java task and returns at once: the waiting
// native request is filed in the process-wide registry of requests in
// flight, and the handle's nativeObj holds its id there (never an
// address). Java fills the handle later and reports it through the overlay
// layer's "finishTileReqTask" message, which takes the request out of the
// registry by that id: an id that is unknown, already finished or
// cancelled finds nothing, so a late or repeated answer is dropped.
//
// Threads: any thread; every call uses its own environment and new Java
// objects, and the provider does not change after its creation. The
// registry takes its own lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/tile/gl_tile_coord.h"
#include "jni/values/java_ref_holders.h"

namespace orvo_jni {

inline constexpr char kTileProviderClass[] = "com/tessarin/base/qx/tarn/bean/TileProviderInner";

// The tile size without a Java provider.
inline constexpr int32_t kDefaultTileSize = 256;

// The SDK's tile coordinate: column x, row y, level z.
using TileCoord = ::TileCoord;

// One tile request of the overlay layer (the caller's).
struct TileRequest {
  int32_t sourceType = 0;
  const TileCoord* coordinate = nullptr;
};

// The tile requests waiting for Java, each under an id that is never 0 and
// never handed out twice, and under the overlay that made it.
class PendingTileRequests {
 public:
  PendingTileRequests() = default;
  PendingTileRequests(const PendingTileRequests&) = delete;
  PendingTileRequests& operator=(const PendingTileRequests&) = delete;

  // A new id for `request` of `owner` (any key, usually the overlay); 0,
  // nothing filed, for a null request.
  int64_t Add(std::shared_ptr<TileRequestCallback> request, const void* owner);
  // Takes the request of `id` out (null when there is none).
  std::shared_ptr<TileRequestCallback> Take(int64_t id);
  // Takes out every request of `owner`; answers their ids.
  std::vector<int64_t> CancelOwner(const void* owner);
  size_t size() const;

 private:
  struct Entry {
    std::shared_ptr<TileRequestCallback> request;
    const void* owner;
  };
  mutable std::mutex mutex_;
  int64_t nextId_ = 1;
  std::unordered_map<int64_t, Entry> entries_;
};

// The registry every tile request of the process goes through.
PendingTileRequests& TileRequestsInFlight();

class JavaTileProvider {
 public:
  // `provider` holds the Java TileProviderInner (may be null).
  explicit JavaTileProvider(GlobalRefHolder provider);
  virtual ~JavaTileProvider();
  JavaTileProvider(const JavaTileProvider&) = delete;
  JavaTileProvider& operator=(const JavaTileProvider&) = delete;

  // Files `waiting` under `owner` in TileRequestsInFlight and starts the
  // Java task with its id; answers the id, or 0 (nothing left filed) for a
  // null request, without a provider or a coordinate, or when the task
  // cannot be started.
  virtual int64_t getTile(const TileRequest& request, std::shared_ptr<TileRequestCallback> waiting, const void* owner);
  // Takes the request of `task` out of the registry and asks Java to cancel
  // the task (task 0 included); no Java call without a provider or a
  // coordinate.
  virtual void cancelTile(const TileRequest& request, int64_t task);
  // The Java answer as it is; kDefaultTileSize without a provider.
  virtual int32_t getTileWidth();
  virtual int32_t getTileHeight();

  jobject provider() const { return provider_.get(); }

 private:
  bool sendTask(bool cancel, const TileRequest& request, int64_t task);
  int32_t tileSize(bool width);

  GlobalRefHolder provider_;
  GlobalRefHolder tileSources_;  // stays empty
};

}  // namespace orvo_jni
