// Test support of the lane tile tests and the lane fixture tool: the
// response envelope that the tile server answers a lane-level tile request
// with (one blob whose main buffer is the packed lane-level blob of the
// items).
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_data/bmd/tile_envelope.h"
#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/tile/tile_data.h"

namespace lane_test {

// The packed version of the fixture's tiles.
constexpr char kLaneFixtureVersion[] = "fixture";

// `items` (data types 1, 2, ...) packed as the tile `tileId` of tile type
// `type`; false when packing or encoding failed.
inline bool LaneFixtureEnvelope(uint32_t tileId, const std::vector<std::vector<uint8_t>>& items, int32_t type,
                                std::string* body) {
  veld::TileDataSet array(static_cast<uint32_t>(items.size()));
  array.setTileId(static_cast<int32_t>(tileId));
  for (uint32_t i = 0; i < items.size(); ++i) {
    void* copy = malloc(items[i].size());
    if (copy == nullptr) return false;
    memcpy(copy, items[i].data(), items[i].size());
    array.getTileData(i)->setData(copy, static_cast<int32_t>(items[i].size()));
    array.getTileData(i)->setDataType(static_cast<int32_t>(i + 1));
  }
  veld::lnds::LndsMappingBlobHolder holder;
  veld::TileDataBuffer packed;
  if (holder.pack(array, kLaneFixtureVersion, packed) != veld::lnds::kLndsBlobOk) return false;
  bmd::TileResponse response;
  response.blobs.resize(1);
  response.blobs[0].key = tileId;
  response.blobs[0].data_type = static_cast<uint32_t>(type);
  response.blobs[0].version = 1;
  response.blobs[0].main.assign(static_cast<const char*>(static_cast<const void*>(packed.data)),
                                static_cast<size_t>(packed.size));
  free(packed.data);
  return bmd::EncodeResponse(response, body);
}

}  // namespace lane_test
