/*
 * Answers tile requests from stored pixel records, read on a one-thread pool, or by passing them
 * to the host's provider, and reads pixels back from the render device. A stored tile goes from
 * the request through the pool's queue to an image, and the worker thread then answers the
 * request's handle. Band changes become terrain layers for the manager, whose placements serve the
 * synchronous tile queries. Once the pool is stopping it refuses tasks, and requests fall back to
 * the host.
 */
#include "engine/sdk/terrain_tile_provider.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <utility>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoCommon/tile/gl_visible_tiles.h"
#include "OrvoEngineOpenAdapter/open_storage/open_storage.h"
#include "engine/sdk/terrain_map_texture_manager.h"
#include "platform/log.h"
#include "render/gles/gl_pixel_reader.h"

namespace {

constexpr char kTerrainProviderLogTag[] = "OrvoSdk";
// With one thread, store reads run one at a time in the order they were posted.
constexpr size_t kTerrainProviderThreads = 1;
constexpr uint32_t kPixelBytes = 4;

}  // namespace

// ---------------------------------------------------------------------------
// TileWorkerPool

TileWorkerPool::TileWorkerPool(size_t threads) { Resize(threads); }

TileWorkerPool::~TileWorkerPool() { Stop(true); }

// Holds resizeMutex_, which Stop also holds while it joins. A task must not call Resize or Stop on
// its own pool: it would wait for a lock whose holder waits for that task to end.
void TileWorkerPool::Resize(size_t threads) {
  std::lock_guard<std::mutex> guard(resizeMutex_);
  if (drain_.load() || stopNow_.load()) return;
  if (threads < threads_.size()) {
    for (size_t i = threads; i < threads_.size(); ++i) stops_[i]->store(true);
    {
      // Under the pool mutex, a thread that has just tested its wait condition is already asleep
      // and gets the notification. All are woken because notify_one could pick a thread that is
      // not leaving.
      std::lock_guard<std::mutex> lock(poolMutex_);
      wake_.notify_all();
    }
    // Joined by Stop: a thread never outlives the pool it reads.
    for (size_t i = threads; i < threads_.size(); ++i) retired_.push_back(std::move(threads_[i]));
    // Going from 4 threads to 2, threads 2 and 3 were moved to retired_ above, so this destroys
    // empty thread objects only; destroying a joinable std::thread ends the program.
    threads_.resize(threads);
    stops_.resize(threads);
    return;
  }
  for (size_t i = threads_.size(); i < threads; ++i) {
    // Shared with the thread, which may still read the flag after a shrink has removed it from
    // stops_.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stops_.push_back(stop);
    threads_.emplace_back([this, i, stop] { Loop(i, stop); });
  }
}

bool TileWorkerPool::Post(Task task) {
  if (!task) return false;
  {
    // Checked under the queue's lock: once Stop marked the pool, no task
    // joins a queue its threads may already have left.
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (drain_.load() || stopNow_.load()) return false;
    queue_.push_back(std::move(task));
  }
  // The queue lock is released before this one is taken. Loop's wait locks the other way, pool
  // first and then queue through HasTask, so holding both here could deadlock. As the task is
  // queued before the notification, a thread about to sleep either sees it or is woken.
  std::lock_guard<std::mutex> lock(poolMutex_);
  wake_.notify_one();
  return true;
}

TileWorkerPool::Task TileWorkerPool::TakeFront() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (queue_.empty()) return nullptr;
  Task task = std::move(queue_.front());
  queue_.pop_front();
  return task;
}

bool TileWorkerPool::HasTask() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return !queue_.empty();
}

void TileWorkerPool::Loop(size_t index, std::shared_ptr<std::atomic<bool>> stop) {
  for (;;) {
    // Tested before a task is taken, so a surplus thread leaves queued work to the others.
    if (stop->load()) return;
    Task task = TakeFront();
    if (!task) {
      // An empty queue ends a thread only when the pool drains; a task
      // another thread took first just means waiting again.
      if (drain_.load()) return;
      std::unique_lock<std::mutex> lock(poolMutex_);
      ++waiting_;
      wake_.wait(lock, [&] { return stop->load() || drain_.load() || HasTask(); });
      --waiting_;
      continue;
    }
    // Runs with no pool lock held, so a task may itself post another.
    task(index);
  }
}

void TileWorkerPool::Stop(bool drain) {
  std::lock_guard<std::mutex> guard(resizeMutex_);
  if (drain_.load() || stopNow_.load()) return;
  if (drain) {
    // Under the queue lock each Post either got its task in before the drain or is refused. An
    // empty queue then stays empty, which is why Loop can take it as the end.
    std::lock_guard<std::mutex> lock(queueMutex_);
    drain_.store(true);
  } else {
    for (auto& stop : stops_) stop->store(true);
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopNow_.store(true);
    queue_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    wake_.notify_all();
  }
  for (std::thread& thread : threads_) thread.join();
  for (std::thread& thread : retired_) thread.join();
  {
    // After a drain, tasks are left here only if no thread remained to run them, as after
    // Resize(0).
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.clear();
  }
  threads_.clear();
  stops_.clear();
  retired_.clear();
}

size_t TileWorkerPool::Size() const { return threads_.size(); }

size_t TileWorkerPool::Queued() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return queue_.size();
}

// ---------------------------------------------------------------------------
// TerrainTileProvider

TerrainTileProvider::TerrainTileProvider(std::shared_ptr<GLTileProvider> host,
                                         std::shared_ptr<const TileSourceList> layers,
                                         TerrainMapTextureManager* manager, OpenStorage* store)
    : host_(std::move(host)),
      layers_(std::move(layers)),
      manager_(manager),
      store_(store),
      pool_(kTerrainProviderThreads) {}

// Queued reads hold the raw store pointer, so the store must outlive this drain.
TerrainTileProvider::~TerrainTileProvider() { pool_.Stop(true); }

int64_t TerrainTileProvider::StoreKey(const TileRequestKey& key) { return key.Code(); }

void TerrainTileProvider::Write(int64_t code, const uint8_t* bytes, size_t length) {
  if (store_ != nullptr && bytes != nullptr && length > 0) store_->write(code, bytes, length);
}

// A record of 264196 bytes is 66049 pixels with root 257, and passes. One of 24 bytes is 6 pixels;
// the root rounds to 2, and 2 x 2 is not 6, so the result is null. The side limit caps the length
// at 67108864 bytes, which fits the int32_t length.
orvo_common::ImageRef TerrainTileProvider::StoredImage(const uint8_t* bytes, uint64_t length) {
  if (bytes == nullptr || length == 0 || length % kTerrainStoredPixelBytes != 0) return nullptr;
  const uint64_t pixels = length / kTerrainStoredPixelBytes;
  const auto side = static_cast<uint64_t>(std::llround(std::sqrt(static_cast<double>(pixels))));
  if (side == 0 || side > kTerrainStoredTileMaxSide || side * side != pixels) return nullptr;
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = orvo_common::NextOverlayImageId();
  image->width = static_cast<double>(side);
  image->height = static_cast<double>(side);
  image->pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
  memcpy(image->pixels.get(), bytes, static_cast<size_t>(length));
  image->length = static_cast<int32_t>(length);
  return image;
}

const TileSourceRecord* TerrainTileProvider::LayerOf(const TileRequestKey& key) const {
  if (layers_ == nullptr) return nullptr;
  for (const auto& layer : *layers_) {
    if (layer != nullptr && layer->id() == key.sourceId) return layer.get();
  }
  return nullptr;
}

void TerrainTileProvider::RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) {
  if (key == nullptr || key->coord == nullptr || LayerOf(*key) == nullptr) {
    handle.OnLoaded(nullptr, kTileStatusFailed);
    return;
  }
  const int64_t storeKey = StoreKey(*key);
  if ((key->flags & kTileRequestFlagStore) != 0 && store_ != nullptr && store_->contains(storeKey)) {
    OpenStorage* store = store_;
    // Captures the store, the number and a copy of the handle, so the task needs neither this
    // provider nor the key.
    const bool posted = pool_.Post([store, storeKey, handle](size_t) {
      uint64_t length = 0;
      uint8_t* bytes = store->read(storeKey, &length);
      if (bytes == nullptr) return;
      orvo_common::ImageRef image = StoredImage(bytes, length);
      free(bytes);
      if (image == nullptr) return;
      handle.OnLoaded(std::make_shared<TileLayerData>(
                          std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(std::move(image)))),
                      kTileStatusLoaded);
    });
    // A refused post is treated like a tile that is not stored: the host gets the request.
    if (posted) return;
  }
  if (host_ != nullptr) host_->RequestTile(key, handle);
}

std::shared_ptr<TileLayerData> TerrainTileProvider::GetTileSync(const std::shared_ptr<TileRequestKey>& key) {
  if (key == nullptr || key->coord == nullptr || manager_ == nullptr) return nullptr;
  const TileSourceRecord* layer = LayerOf(*key);
  if (layer == nullptr || layer->type() != kTerrainTextureLayerType) return nullptr;
  const std::shared_ptr<TerrainPlacement> placement = manager_->FindPlacement(*key->coord);
  auto region = std::make_shared<TileTextureRegion>(placement->texture);
  region->offsetX = placement->offsetX;
  region->offsetY = placement->offsetY;
  region->width = placement->scaleX;
  region->height = placement->scaleY;
  region->rotation = placement->angle;
  return std::make_shared<TileLayerData>(region);
}

// Only the host is told; a store read already posted still runs.
void TerrainTileProvider::CancelTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) {
  if (key == nullptr || LayerOf(*key) == nullptr) {
    handle.OnLoaded(nullptr, kTileStatusFailed);
    return;
  }
  if (host_ != nullptr) host_->CancelTile(key, handle);
}

int32_t TerrainTileProvider::TileWidth() { return host_ != nullptr ? host_->TileWidth() : 0; }

int32_t TerrainTileProvider::TileHeight() { return host_ != nullptr ? host_->TileHeight() : 0; }

void TerrainTileProvider::BandsChanged(const std::vector<std::shared_ptr<TileBandNode>>& bands) {
  while (bandLayers_.size() < bands.size()) bandLayers_.push_back(std::make_shared<TerrainLayer>());
  // Layers match bands by index and are kept between calls, while this list holds those filled
  // now. For a band, a null and a band, layers 0 and 2 are passed on.
  bandLayersInUse_.clear();
  for (size_t i = 0; i < bands.size(); ++i) {
    if (bands[i] == nullptr) continue;
    const TileBandNode& node = *bands[i];
    TerrainLayer& layer = *bandLayers_[i];
    layer.width = node.width;
    layer.height = node.depth;
    for (int32_t c = 0; c < 4; ++c) {
      layer.cornerX[c] = node.band.px[c];
      layer.cornerY[c] = node.band.py[c];
    }
    layer.zoom = node.band.level;
    layer.angle = node.band.angle;
    layer.type = node.band.ordinal;
    layer.tiles.clear();
    for (const TileBandEntry& entry : node.entries) {
      TerrainLayerTile tile;
      tile.x = entry.coord.x;
      tile.y = entry.coord.y;
      tile.z = entry.coord.z;
      tile.dx = entry.offsetX;
      tile.dy = entry.offsetY;
      tile.angle = entry.angle;
      layer.tiles.push_back(tile);
    }
    bandLayersInUse_.push_back(bandLayers_[i]);
  }
  UpdateLayers(bandLayersInUse_);
}

void TerrainTileProvider::UpdateLayers(const std::vector<std::shared_ptr<TerrainLayer>>& layers) {
  if (manager_ != nullptr) manager_->Update(layers);
}

std::vector<std::shared_ptr<GLTexture>> TerrainTileProvider::GetTextures() const {
  return manager_ != nullptr ? manager_->Textures() : std::vector<std::shared_ptr<GLTexture>>{};
}

// ---------------------------------------------------------------------------
// PixelReader

OrvoScreenShot PixelReader::ReadPixels(double x, double y, double width, double height) {
  OrvoScreenShot shot;
  // The negated comparisons also refuse NaN, for which each comparison is false.
  if (device_ == nullptr || !(width >= 1.0) || !(height >= 1.0) || !(x >= 0.0) || !(y >= 0.0)) return shot;
  const double bytes = width * height * kPixelBytes;
  // Compared as a double before the cast, since an infinite or huge product does not fit uint32_t.
  if (!(bytes <= static_cast<double>(vitrel::kGlPixelReaderMaxBytes))) {
    platform::LogPrint(platform::kLogError, kTerrainProviderLogTag, "pixel reader: %.0f x %.0f is too large", width,
                       height);
    return shot;
  }
  // Fractions are cut after multiplying here, but before it in the shot's sides. For 100.5 by 10
  // the buffer has 4020 bytes and the read covers 100 by 10 pixels, 4000 bytes, so it stays
  // inside.
  const uint32_t size = static_cast<uint32_t>(bytes);
  uint8_t* pixels = static_cast<uint8_t*>(calloc(size, 1));
  if (pixels == nullptr) return shot;
  shot.valid = 1;
  shot.size = size;
  shot.width = static_cast<int32_t>(width);
  shot.height = static_cast<int32_t>(height);
  shot.pixels = pixels;
  device_->ReadPixels(pixels, static_cast<int32_t>(static_cast<uint32_t>(x)),
                      static_cast<int32_t>(static_cast<uint32_t>(y)), shot.width, shot.height);
  return shot;
}
