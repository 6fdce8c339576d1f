// The lane-level tile packer: turns the parts of one lane-level tile and its
// key text into one stored blob and back.
#pragma once

#include <stdint.h>

#include <string>

#include "map_data/loader/tile_data_buffer.h"

namespace veld {

class IDataProvider;
class TileDataSet;

// Results of pack and unpack.
constexpr int32_t kLndsPackOk = 0;
constexpr int32_t kLndsPackBadInput = 1;
constexpr int32_t kLndsPackNoProvider = 2;
constexpr int32_t kLndsPackNoMemory = 3;

// Placeholder: the blob layout is this build's own (a tag, a timestamp, the
// key text, the tile id and the length-prefixed parts), not the lane-level
// server's tile format.
class LndsTilePacker {
 public:
  LndsTilePacker() = default;
  LndsTilePacker(const LndsTilePacker&) = delete;
  LndsTilePacker& operator=(const LndsTilePacker&) = delete;

  // The provider (not owned) that creates and releases the unpacked tiles.
  void setDataProvider(IDataProvider* provider) { provider_ = provider; }

  // kLndsPackOk with a new blob in `out` (data allocated with malloc, freed
  // by the caller with free); otherwise `out` is left empty.
  int32_t pack(TileDataSet& tile, const std::string& key, TileDataBuffer& out) const;
  // kLndsPackOk with the key text and a new tile from the provider's
  // createLndsTile (the caller hands it back through releaseLndsTile);
  // otherwise *tile is null. Every length of the blob is checked.
  int32_t unpack(const TileDataBuffer& in, std::string& key, TileDataSet** tile) const;

 private:
  IDataProvider* provider_ = nullptr;
};

}  // namespace veld
