// Test support of the lane tile tests: the blob a fake lane-level data
// manager answers an id with, and its release.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "map_data/provider/lnds_tile_types.h"
#include "map_data/tile/tile_data.h"

namespace lane_test {

// The record of tile `id` with `status` and one blob of empty sections.
inline veld::lnds::LndsTileBlobData EmptySectionsBlob(uint32_t id, int32_t status) {
  veld::lnds::LndsTileBlobData data;
  data.tileId = id;
  data.status = status;
  data.tileData = std::make_unique<veld::TileDataSet>(1).release();
  data.tileData->setTileId(static_cast<int32_t>(id));
  const uint8_t blob[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0};
  void* copy = malloc(sizeof(blob));
  memcpy(copy, blob, sizeof(blob));
  data.tileData->getTileData(0)->setData(copy, sizeof(blob));
  return data;
}

// Frees the records EmptySectionsBlob made and empties `datas`.
inline void ReleaseBlobs(std::vector<veld::lnds::LndsTileBlobData>& datas) {
  for (auto& data : datas) std::unique_ptr<veld::TileDataSet> gone(data.tileData);
  datas.clear();
}

}  // namespace lane_test
