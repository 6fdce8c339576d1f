// What tile-sourced overlays take from their options: the provider that
// answers tile requests and knows the tile size, and the records of the
// sources a terrain is built from.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

class TileLayerData;
class TileRequestHandle;
struct TileBandNode;
struct TileRequestKey;

// The app's tile provider as the overlay engine sees it (the tile loader,
// OrvoCommon/tile/gl_tile_loader.h, sends it the layer requests).
class GLTileProvider {
 public:
  virtual ~GLTileProvider() = default;
  // The provider's tile size in pixels; 0 or less means it gives none.
  virtual int32_t TileWidth() = 0;
  virtual int32_t TileHeight() = 0;
  // Starts loading; the answer comes through `handle`, perhaps at once.
  // A provider that loads nothing never answers.
  virtual void RequestTile(const std::shared_ptr<TileRequestKey>& /*key*/, const TileRequestHandle& /*handle*/) {}
  // A layer at once (request flag 4); empty by default.
  virtual std::shared_ptr<TileLayerData> GetTileSync(const std::shared_ptr<TileRequestKey>& /*key*/) { return nullptr; }
  // Stops loading; the handle's later answer finds nothing either way.
  virtual void CancelTile(const std::shared_ptr<TileRequestKey>& /*key*/, const TileRequestHandle& /*handle*/) {}
  // The overlay's bands after each removal phase of a tilted view (empty
  // for a flat one); the list lives for the call. Nothing by default.
  virtual void BandsChanged(const std::vector<std::shared_ptr<TileBandNode>>& /*bands*/) {}
};

// Number of integers in a tile-source record and the values of a new one:
// source type, source id, then three values the terrain builder reads.
inline constexpr int32_t kTileSourceRecordValues = 5;
inline constexpr int32_t kTileSourceRecordInitial[kTileSourceRecordValues] = {0, 0, 1, 3, 3};

struct TileSourceRecord {
  int32_t values[kTileSourceRecordValues] = {kTileSourceRecordInitial[0], kTileSourceRecordInitial[1],
                                             kTileSourceRecordInitial[2], kTileSourceRecordInitial[3],
                                             kTileSourceRecordInitial[4]};
  int32_t type() const { return values[0]; }
  int32_t id() const { return values[1]; }
};

using TileSourceList = std::vector<std::shared_ptr<TileSourceRecord>>;
