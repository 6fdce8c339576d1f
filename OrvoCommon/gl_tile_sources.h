// What tile-sourced overlays take from their options: the provider that
// answers tile requests and knows the tile size, and the records of the
// sources a terrain is built from.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

// The app's tile provider as the overlay engine sees it.
class GLTileProvider {
 public:
  virtual ~GLTileProvider() = default;
  // The provider's tile size in pixels; 0 or less means it gives none.
  virtual int32_t TileWidth() = 0;
  virtual int32_t TileHeight() = 0;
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
