// Tile loading for the tile overlays: what one tile layer is (its result
// record), what a layer request names, the provider interface the loader
// sends requests to, and the loader with its result cache.
//
// Requests are ids in a registry that the loader owns. A provider answers
// through a TileRequestHandle, which holds the id and a weak reference to
// the registry: an answer after the request was cancelled, answered or the
// loader destroyed finds no entry and is dropped. Cancelling takes the key
// out of the pending set at once, so a tile that comes back into view asks
// again.
//
// Threads: Request, Cancel, CachedResult, GetSync and NotifyBands on the
// overlay's thread; a handle may be answered on any thread, inside
// RequestTile included. The registry's mutex guards the pending set; the
// result cache has its own. The provider is called outside both.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "OrvoCommon/core/gl_lru_cache.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/gl_tile_sources.h"
#include "OrvoCommon/tile/gl_tile_coord.h"

class GLTexture;

// Request flags of a tile source.
inline constexpr int32_t kTileRequestFlagCached = 1;  // look into the result cache first
inline constexpr int32_t kTileRequestFlagStore = 2;   // keep the result in the disk tile store
inline constexpr int32_t kTileRequestFlagSync = 4;    // ask the provider at once
// Answer statuses.
inline constexpr int32_t kTileStatusLoaded = 0;
inline constexpr int32_t kTileStatusFailed = 1;
// The result cache: capacity and the elasticity above it, and the most it
// grows to for the layers an overlay wants at once.
inline constexpr size_t kTileResultCacheCapacity = 128;
inline constexpr size_t kTileResultCacheElasticity = 10;
inline constexpr size_t kTileResultCacheMaxCapacity = 4096;
// The layer record's values at creation.
inline constexpr int32_t kTileLayerInitialState = 0;
inline constexpr int32_t kTileLayerInitialFlags = 1;

// The part of a texture that covers one tile: the tile's north-west corner
// in the texture as fractions of its size, the tile's extent in texture
// pixels and the angle (degrees) that turns the tile's axes into the
// texture's.
class TileTextureRegion {
 public:
  explicit TileTextureRegion(std::shared_ptr<GLTexture> texture) : texture(std::move(texture)) {}
  virtual ~TileTextureRegion() = default;

  std::shared_ptr<GLTexture> texture;
  double offsetX = 0.0;
  double offsetY = 0.0;
  double width = 0.0;
  double height = 0.0;
  float rotation = 0.0f;
};

// One layer of one tile: the provider's data (image or bytes) or a texture
// region.
class TileLayerData {
 public:
  TileLayerData() = default;
  explicit TileLayerData(std::shared_ptr<TileData> data) : data(std::move(data)) {}
  explicit TileLayerData(std::shared_ptr<TileTextureRegion> region) : region(std::move(region)) {}
  virtual ~TileLayerData() = default;
  // A region is valid with a texture; data with its bytes.
  virtual bool IsValid() const;

  int32_t state = kTileLayerInitialState;
  int32_t flags = kTileLayerInitialFlags;
  std::shared_ptr<TileData> data;
  std::shared_ptr<TileTextureRegion> region;
};

// What a layer request names.
struct TileRequestKey {
  int32_t sourceId = 0;
  std::shared_ptr<TileCoord> coord;
  int32_t flags = 0;

  // sourceId · 10^10 + the coordinate's Morton id; 0 without coordinate.
  int64_t Code() const { return coord != nullptr ? TileCodeOf(sourceId, *coord) : 0; }
};

class TileRequestRegistry;

// The provider's handle on one request; copyable, valid on any thread.
class TileRequestHandle {
 public:
  TileRequestHandle() = default;
  TileRequestHandle(std::weak_ptr<TileRequestRegistry> registry, int64_t id)
      : registry_(std::move(registry)), id_(id) {}

  // Delivers the answer: with the request still pending, its entry goes
  // and a valid layer enters the loader's result cache (and, with the
  // store flag, the disk tile store). Anything else finds nothing. True
  // when the answer reached a pending request.
  bool OnLoaded(const std::shared_ptr<TileLayerData>& layer, int32_t status) const;
  int64_t id() const { return id_; }

 private:
  std::weak_ptr<TileRequestRegistry> registry_;
  int64_t id_ = 0;
};

// Where results with the store flag are written (the disk tile store):
// encoded tiles as their bytes, bitmaps as their RGBA pixels. A provider
// that is also a TileStoreWriter is its overlay's writer.
class TileStoreWriter {
 public:
  virtual ~TileStoreWriter() = default;
  virtual void Write(int64_t code, const uint8_t* bytes, size_t length) = 0;
};

class OverlayTileLoader {
 public:
  OverlayTileLoader();
  // Closes the registry: pending requests are dropped without telling the
  // provider, and answers after this find nothing.
  ~OverlayTileLoader();
  OverlayTileLoader(const OverlayTileLoader&) = delete;
  OverlayTileLoader& operator=(const OverlayTileLoader&) = delete;

  void SetProvider(std::shared_ptr<GLTileProvider> provider);
  const std::shared_ptr<GLTileProvider>& Provider() const { return provider_; }
  void SetStoreWriter(std::shared_ptr<TileStoreWriter> writer);

  // Sends the key to the provider unless a request of its code is pending.
  // Without a provider the key stays pending and nothing is sent.
  void Request(const std::shared_ptr<TileRequestKey>& key);
  // Request, then the key's cached layer: a provider that answers inside
  // the request (or on another thread meanwhile) has its answer taken in
  // the pass that asked, before other answers can push it out of the
  // result cache. Empty while the answer is still to come.
  std::shared_ptr<TileLayerData> RequestAndLook(const std::shared_ptr<TileRequestKey>& key);
  // Takes the key's request out of the pending set and tells the provider;
  // nothing when none is pending.
  void Cancel(const std::shared_ptr<TileRequestKey>& key);
  // The cached layer of the key (made the most recent), or empty.
  std::shared_ptr<TileLayerData> CachedResult(const TileRequestKey& key) const;
  // Hands the overlay's bands to the provider (nothing without one).
  void NotifyBands(const std::vector<std::shared_ptr<TileBandNode>>& bands) const;
  // The provider's synchronous answer, unchanged; empty without provider.
  std::shared_ptr<TileLayerData> GetSync(const std::shared_ptr<TileRequestKey>& key) const;
  // The layers the overlay wants at once (its tiles in view times their
  // sources): the result cache holds at least that many (within
  // kTileResultCacheCapacity and kTileResultCacheMaxCapacity), so that
  // answers which arrive together for a view wider than the cache are not
  // pushed out before their tiles take them, and asked for again.
  void KeepResultsFor(size_t layers);
  void ClearResults();

  bool IsPending(const TileRequestKey& key) const;
  size_t PendingCount() const;
  size_t CachedCount() const;

 private:
  std::shared_ptr<TileRequestRegistry> registry_;
  std::shared_ptr<GLTileProvider> provider_;
};
