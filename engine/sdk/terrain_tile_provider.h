// The terrain overlay's tile provider on an SDK map: elevation tiles come
// from the local tile store on the provider's worker thread when the
// request allows it and the store holds them, else from the host's
// provider; texture placements come at once from the map-texture manager;
// layer updates let the manager render the map textures.
//
// Also the worker pool the provider runs its store reads on, and the pixel
// reader of the SDK surface.
//
// Threads: requests on the overlay engine's GL thread; store reads and
// their answers on the worker thread. The pool's queue has its own mutex;
// the pool mutex and condition variable only guard waiting and waking.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_tile_sources.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "engine/orvo_engine_interfaces.h"

class GLRenderDevice;
class GLTexture;
class OpenStorage;
class TerrainMapTextureManager;
struct TerrainLayer;

// Source type of the layers whose tiles are texture placements.
inline constexpr int32_t kTerrainTextureLayerType = 4;
// A tile in the store is the RGBA pixels of its image, rows top first; the
// image is square (an elevation tile of the host's is 257 a side), its side
// follows from the record's length. Records of another length, or of a
// side above this, are refused.
inline constexpr int32_t kTerrainStoredTileMaxSide = 4096;
inline constexpr int32_t kTerrainStoredPixelBytes = 4;

// Worker threads that run posted tasks first in, first out.
class TileWorkerPool {
 public:
  using Task = std::function<void(size_t worker)>;

  explicit TileWorkerPool(size_t threads);
  // Stops with drain: every queued task runs first.
  ~TileWorkerPool();
  TileWorkerPool(const TileWorkerPool&) = delete;
  TileWorkerPool& operator=(const TileWorkerPool&) = delete;

  // Grows or shrinks the pool; nothing once stopping. A surplus thread
  // leaves after its current task and is joined by Stop.
  void Resize(size_t threads);
  // Queues the task and wakes one waiting thread; false once stopping.
  bool Post(Task task);
  // Drain: the threads finish every queued task, then leave. Now: queued
  // tasks are dropped and each thread leaves after its current task. Both
  // join every thread; a second call does nothing.
  void Stop(bool drain);
  size_t Size() const;
  size_t Queued() const;

 private:
  void Loop(size_t index, std::shared_ptr<std::atomic<bool>> stop);
  Task TakeFront();
  bool HasTask() const;

  std::vector<std::thread> threads_;
  std::vector<std::shared_ptr<std::atomic<bool>>> stops_;
  std::vector<std::thread> retired_;
  mutable std::mutex queueMutex_;
  std::deque<Task> queue_;
  std::atomic<bool> drain_{false};
  std::atomic<bool> stopNow_{false};
  std::atomic<int32_t> waiting_{0};
  mutable std::mutex poolMutex_;
  std::condition_variable wake_;
  std::mutex resizeMutex_;
};

// Also the terrain loader's store writer: tiles loaded with the store flag
// go to the same store their later reads come from.
class TerrainTileProvider : public GLTileProvider, public TileStoreWriter {
 public:
  // `host` the host's tile provider (may be null), `layers` the terrain
  // sources (may be null), `manager` and `store` not owned (may be null).
  TerrainTileProvider(std::shared_ptr<GLTileProvider> host, std::shared_ptr<const TileSourceList> layers,
                      TerrainMapTextureManager* manager, OpenStorage* store);
  // Drains the worker: queued store reads run and answer first.
  ~TerrainTileProvider() override;

  // No layer of the key's source: the handle is answered failed. With the
  // store flag and the tile in the store: read on the worker. Else the host.
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override;
  // A texture layer's placement (under the hash of the key's coordinate) as
  // a texture-region layer; else empty.
  std::shared_ptr<TileLayerData> GetTileSync(const std::shared_ptr<TileRequestKey>& key) override;
  void CancelTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override;
  int32_t TileWidth() override;
  int32_t TileHeight() override;
  // Each band becomes a terrain layer (its corners p0, p1, p2, p3, world
  // width and depth, level and angle, its kept tiles with their offsets
  // from p0; the band's number as the layer type, so a tile's placement is
  // found under its band coordinate's hash), and the manager renders them.
  void BandsChanged(const std::vector<std::shared_ptr<TileBandNode>>& bands) override;
  void UpdateLayers(const std::vector<std::shared_ptr<TerrainLayer>>& layers);
  std::vector<std::shared_ptr<GLTexture>> GetTextures() const;

  // Posts the tile's bytes to the store (nothing without one, or past its
  // record size limit).
  void Write(int64_t code, const uint8_t* bytes, size_t length) override;

  // The tile's store key: layer type · 10^10 + its Morton id.
  static int64_t StoreKey(const TileRequestKey& key);
  // The image of a store record (see kTerrainStoredTileMaxSide); null for
  // a record of no square image's length.
  static orvo_common::ImageRef StoredImage(const uint8_t* bytes, uint64_t length);
  TileWorkerPool& Pool() { return pool_; }

 private:
  const TileSourceRecord* LayerOf(const TileRequestKey& key) const;

  std::shared_ptr<GLTileProvider> host_;
  std::shared_ptr<const TileSourceList> layers_;
  TerrainMapTextureManager* manager_;
  OpenStorage* store_;
  // The layers made from the last bands, kept so that a steady view reuses
  // them (the overlay's thread only).
  std::vector<std::shared_ptr<TerrainLayer>> bandLayers_;
  std::vector<std::shared_ptr<TerrainLayer>> bandLayersInUse_;
  TileWorkerPool pool_;
};

// Reads rectangles of the SDK surface through the overlay render device.
class PixelReader : public IOrvoScreenShotProvider {
 public:
  // `device` not owned; null disables reading.
  explicit PixelReader(GLRenderDevice* device) : device_(device) {}
  // Four bytes per pixel from malloc; all zeros without a device, for an
  // empty, negative or oversized rectangle, or when the memory cannot be
  // had.
  OrvoScreenShot ReadPixels(double x, double y, double width, double height);
  OrvoScreenShot getScreenShot(double x, double y, double width, double height) override {
    return ReadPixels(x, y, width, height);
  }

 private:
  GLRenderDevice* device_;
};
