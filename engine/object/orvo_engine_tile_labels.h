// OrvoEngineTileLabels: the SDK style layer's POI labels of the tiles an
// engine object shows. The first query with keys makes the tile label
// loader (cache capacity kTileLabelCacheCapacity) over the data engine's tile
// reads, the view's map-data reads and the engine's task worker; every query
// answers the labels of the tiles that are loaded and has the others loaded
// in the background.
//
// Keys come in two forms: tile keys of the view (level in bits 48-52, see
// PackTileKey; the SDK wrapper builds these too) without what they carry
// above the level (style level, data type), and 32-bit
// mortonTileId keys of the SDK tile grid, which are turned into the same
// form; 0 and keys that decode to no tile are skipped.
//
// Threads: queries come from the engine's thread (its callers serialise
// them); loads run on the task worker.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "OrvoCommon/labels/tile_label_loader.h"
#include "engine/orvo_engine_interfaces.h"

class EngineTaskWorker;
class OrvoEngineViewBinding;

class OrvoEngineTileLabels {
 public:
  // `binding` gives the view and its map state; it outlives this part.
  explicit OrvoEngineTileLabels(const OrvoEngineViewBinding& binding);
  ~OrvoEngineTileLabels();
  OrvoEngineTileLabels(const OrvoEngineTileLabels&) = delete;
  OrvoEngineTileLabels& operator=(const OrvoEngineTileLabels&) = delete;

  // Appends the labels of every loaded tile of `keys` to `labels`.
  void queryTileLabels(const std::vector<uint64_t>& keys, orvo_common::TileLabelList* labels);
  // True when the tile (a key of TileKeyOf's form, not 0) is loaded: its
  // labels, perhaps none, are appended to `labels`. False while it loads
  // (it is queued) or when there is no view to load it from.
  bool loadedTileLabels(qtk::GridKey tile, orvo_common::TileLabelList* labels);
  // The same answer as item pointers; they stay valid until the next call
  // or release.
  void getTileItems(std::vector<const OrvoTileItem*>* items, const std::vector<uint64_t>& keys);
  // Ends the loader and the worker (a load under way finishes first).
  void release();

  // The tile key of `key` in either form; 0 for none.
  static qtk::GridKey TileKeyOf(uint64_t key);

 private:
  class ZoomSource;
  bool ensureLoader();

  const OrvoEngineViewBinding& m_binding;
  std::shared_ptr<EngineTaskWorker> m_worker;
  std::shared_ptr<ZoomSource> m_zoom;
  // Outlives the loader's loads: the loader is released first.
  std::unique_ptr<orvo_common::TileLabelAdminCodes> m_adminCodes;
  std::shared_ptr<orvo_common::TileLabelLoader> m_loader;
  // What the last getTileItems answered, kept alive for its pointers.
  orvo_common::TileLabelList m_lastItems;
};
