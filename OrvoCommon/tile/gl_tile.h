// The tile objects of the tile overlays: one per visible tile, holding the
// tile's coordinate and one layer per tile source. GLTile is the abstract
// base; GLStandardTile adds the size and the flags the tile overlay base
// keeps on each tile, and is what every kind's tile derives from.
//
// Threads: a tile is touched by its overlay's render thread only; the
// overlay's tile-list mutex guards the list it sits in.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/tile/gl_tile_coord.h"
#include "OrvoCommon/tile/gl_tile_loader.h"

class GLTile {
 public:
  GLTile() = default;
  virtual ~GLTile() = default;
  GLTile(const GLTile&) = delete;
  GLTile& operator=(const GLTile&) = delete;

  // Called when the tile leaves the view.
  virtual void Reset() = 0;
  virtual bool IsBuilt() const { return true; }
  virtual void SetBuilt(bool) {}
  virtual void SetLayerExact(bool) {}
  // The process-wide coordinate (0, 0, 3).
  static const TileCoord& DefaultKey();
  // True when every layer entry is present and valid (no layers: true).
  virtual bool IsReady() const;
  bool AllLayersValid() const { return GLTile::IsReady(); }

  // Inserts only when the id has no entry yet.
  void SetLayer(int32_t sourceId, std::shared_ptr<TileLayerData> layer) { layers_.emplace(sourceId, std::move(layer)); }
  // Erases, then inserts (an empty layer included).
  void ReplaceLayer(int32_t sourceId, std::shared_ptr<TileLayerData> layer) { layers_[sourceId] = std::move(layer); }
  std::shared_ptr<TileLayerData> Layer(int32_t sourceId) const;
  // Ascending.
  std::vector<int32_t> LayerIds() const;

  void SetCoord(std::shared_ptr<TileCoord> coord) { coord_ = std::move(coord); }
  const std::shared_ptr<TileCoord>& Coord() const { return coord_; }

 private:
  std::map<int32_t, std::shared_ptr<TileLayerData>> layers_;
  std::shared_ptr<TileCoord> coord_;
};

class GLStandardTile : public GLTile {
 public:
  void Reset() override { state_ = 0; }

  double width = 0.0;
  double height = 0.0;
  // Revisit the tile on every update pass (a source answers at once).
  bool refresh = false;
  uint64_t State() const { return state_; }
  void SetState(uint64_t state) { state_ = state; }

 private:
  uint64_t state_ = 0;
};
