// The 3D model tile overlay (type code 24): 3D models, chiefly buildings,
// that the app's tile providers deliver on a geographic grid read at level
// 15 (2^z x 2^z tiles over 360 x 180 degrees), shown from zoom 15 up. The
// tile overlay base keeps the tiles and fetches their data; this overlay
// hands ready data to its "3d_tile" worker, which decodes it, groups the
// instances and publishes the tile's render items (glTF model items and
// inline mesh items); every frame it draws the model items of each loaded
// tile, then its mesh items. The model files named by URL are fetched once
// per URL through the host's resource loading and shared by every item.
//
// Threads: the GL thread draws and takes the tiles; the worker runs the
// load tasks under the release lock, which DrawTiles also takes (after the
// tile-list lock) around each copy of a tile's items and cache look-up.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoCommon/model/model_tile_decoding.h"
#include "OrvoCommon/model/model_tile_loader.h"
#include "OrvoCommon/model/model_tile_resources.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"

// The grid level the tiles are read at, and the lowest zoom they show at.
inline constexpr int32_t kModelTileLevel = 15;

// The level-15 keys of the tiles between the view's north-west and
// south-east corners (longitude, latitude in degrees) at zoom `zoom`,
// column by column; none below zoom 15.
std::vector<TileCoord> ModelTileKeysBetween(int32_t zoom, double westLon, double northLat, double eastLon,
                                            double southLat);

// Where the model callbacks ask for a redraw once their bytes arrive: the
// overlay's map context while the overlay lives (a callback may answer on
// the host's thread after the overlay is gone).
struct ModelTileRedrawLink {
  std::mutex lock;
  GLOverlayMapContext* context = nullptr;
  void RequestRedraw();
};

class GL3DModelTile : public GLStandardTile {
 public:
  using ItemMap = std::map<std::shared_ptr<GLOverlayOptions>, std::shared_ptr<GLOverlay>>;
  std::atomic<bool> loaded{false};
  // Written by load tasks and copied by draws under the overlay's release
  // lock.
  ItemMap items;
};

class GL3DModelTileOverlay : public GLTileOverlay {
 public:
  GL3DModelTileOverlay();
  // Stops the worker (a running task finishes), drops the queued tasks and
  // cancels the model requests still out.
  ~GL3DModelTileOverlay() override;

  // Under the release lock: tasks that start later do nothing.
  void Release() override;
  // Also where the model callbacks ask for redraws.
  void SetMapContext(GLOverlayMapContext* context) override;
  void CollectVisibleTiles(int32_t level, int32_t tileWidth, int32_t tileHeight, int32_t levelHint,
                           std::vector<std::shared_ptr<TileCoord>>* out) override;
  void DrawTiles() override;
  // Queues a load task for a tile not loaded whose data is ready.
  void OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& layer,
                         const std::shared_ptr<TileRequestKey>& key) override;
  void OnTileRemoved(GLStandardTile* /*tile*/) override {}
  std::shared_ptr<GLStandardTile> CreateTile() override { return std::make_shared<GL3DModelTile>(); }

  // The load task's work on the worker: decodes `bytes` and publishes the
  // tile's items (nothing once released; a bundle of no parts leaves the
  // tile not loaded).
  void LoadTileBytes(const std::string& bytes, GL3DModelTile* tile);
  // One item per group of instances of each list of records: model items
  // for meshes named by a glTF or GLB URL (the file requested once per
  // URL), mesh items for the others. Called under the release lock.
  GL3DModelTile::ItemMap BuildTileItems(std::vector<std::vector<TileModelRecord>> lists);

  bool IsReleased() const { return released_.load(); }
  GL3DModelTileLoader& TileLoader() { return *loader_; }
  // Tests: the model cache's URLs and a URL's callback.
  size_t ModelCacheSize() const;
  std::shared_ptr<GltfResourceCallback> CachedModel(const std::string& url) const;

 private:
  std::map<std::string, std::shared_ptr<GltfResourceCallback>> modelCache_;
  std::shared_ptr<ModelTileRedrawLink> redraw_ = std::make_shared<ModelTileRedrawLink>();
  std::vector<int32_t> requests_;
  std::atomic<bool> released_{false};
  mutable std::recursive_mutex releaseLock_;
  // Last: the first member to go, so no task runs past it.
  std::unique_ptr<GL3DModelTileLoader> loader_;
};
