// The app's Java tile provider (TileProviderInner) as the overlay engine's
// tile provider: the tile overlays' and the SDK terrain's requests go to
// its Java tasks, and Java's answers reach the loader's handles.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>

#include "OrvoCommon/gl_tile_sources.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "jni/network/java_tile_provider.h"
#include "jni/values/java_ref_holders.h"

namespace orvo_jni {

// The app's TileProviderInner as the overlay engine's tile provider: it
// keeps its own references to the provider object and its mTileSource list
// for as long as it lives, and asks Java for the tile size with the calling
// thread's environment.
class JavaTileProviderAdaptor : public GLTileProvider {
 public:
  JavaTileProviderAdaptor(GlobalRefHolder provider, GlobalRefHolder tileSources);
  int32_t TileWidth() override { return java_.getTileWidth(); }
  int32_t TileHeight() override { return java_.getTileHeight(); }
  // Starts the Java task of the key (its source id as the request's source
  // type); Java's answer reaches `handle`. A task that cannot start answers
  // the handle failed at once, so the key may be asked again.
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override;
  // Cancels the Java task started for `handle`; nothing when it has none.
  void CancelTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override;
  // Java tasks started and neither answered nor cancelled (tests).
  size_t RunningTasks() const;

  // The Java side of tile requests.
  JavaTileProvider& java() { return java_; }
  jobject provider() const { return java_.provider(); }
  jobject tileSources() const { return tileSources_.get(); }

 private:
  // The Java task of each handle id, shared with the answers that take
  // their entry out.
  struct Tasks {
    mutable std::mutex mutex;
    std::map<int64_t, int64_t> byHandle;
  };

  JavaTileProvider java_;
  GlobalRefHolder tileSources_;
  std::shared_ptr<Tasks> tasks_ = std::make_shared<Tasks>();
};

}  // namespace orvo_jni
