// What a tiled smart-map layer's load and expansion tasks need of the layer:
// its coordinate type, scene key, stop flag and owner id, and the stream
// request for tiles the store lacks. The layer (CZvSmartTileSource) derives
// from it; the tasks and the data provider hold the layer through it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "map_base/core/grid/tile_source.h"
#include "smartmap/tile/tile_source_config.h"

namespace orvo_app {
class IAppStorage;
}

namespace smartmap {

class SmartLoaderHost;

// How grid keys are formed.
inline constexpr int32_t kTileCoordinateWorld = 0;
inline constexpr int32_t kTileCoordinatePerScene = 1;
inline constexpr int32_t kTileCoordinateLonLat = 2;
inline constexpr int32_t kTileCoordinateNone = -1;
// The data type of a source whose layer type smart tiles do not support.
inline constexpr int32_t kNoTileDataType = -1;
// Task words of the layer's load and expansion tasks.
inline constexpr int32_t kSmartTaskCategory = 4;
inline constexpr int32_t kSmartTaskPriority = 2;
inline constexpr int32_t kSmartTaskType = 4096;
// The render reason of a tile that arrived or was built.
inline constexpr int32_t kRenderReasonSmartTile = 206;

// What a layer's loads and stream answers need of it, copied on the logic
// thread when a task is made, so that the workers and the data service's
// threads read no state the logic thread changes.
struct SmartLoadSnapshot {
  orvo_app::IAppStorage* store = nullptr;
  SmartLoaderHost* host = nullptr;
  std::string url;
  std::string storeName;
  std::string sceneKey;
  std::string requestText;
  int32_t layerId = 0;
  int32_t subLayerId = 0;
  int32_t dataType = kNoTileDataType;
  int32_t updatePeriod = kDefaultUpdatePeriodSec;
  bool ozk = false;
  std::function<void(int32_t)> renderRequest;
  std::function<void()> labelRefresh;
};

class SmartTileSourceCore : public maco::TileSource {
 public:
  // The stream request for the keys the store lacks (any thread); false
  // when the service refused.
  virtual bool RequestOnline(const std::vector<uint64_t>& keys, const SmartLoadSnapshot& load) = 0;
  // The id the layer's tasks carry (layer and sub-layer ids).
  virtual int64_t OwnerId() const = 0;

  int32_t coordinateType() const { return m_coordinateType; }
  const std::string& sceneKey() const { return m_sceneKey; }
  bool stopped() const { return m_stopped.load(std::memory_order_acquire); }

 protected:
  explicit SmartTileSourceCore(int32_t coordinateType) : m_coordinateType(coordinateType) {}

  std::string m_sceneKey;
  int32_t m_coordinateType;
  std::atomic<bool> m_stopped{false};
};

}  // namespace smartmap
