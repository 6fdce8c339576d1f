// Lane tile blobs as read from a store or the tile server, decoded with a
// section mask taken from the input: a root is handed out exactly on
// success, every list of it can be walked, and the release returns every
// pooled block.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <limits>

#include "map_data/lnds_blob/lnds_tile_blob.h"
#include "map_data/provider/lnds_tile_types.h"
#include "map_data/tile/tile_data.h"
#include "map_lane/data/lane_memory_pool.h"
#include "map_lane/data/lane_tile_builder.h"

namespace {

int64_t gLive = 0;

void* poolAllocate(size_t bytes) {
  ++gLive;
  return malloc(bytes);
}

void poolRelease(void* memory, size_t) {
  --gLive;
  free(memory);
}

// Touches every element of the feature lists so that a dangling or short
// list shows under the sanitizers.
uint64_t walk(const veld::lnds::LndsFeatureList& list) {
  uint64_t sum = 0;
  for (uint16_t i = 0; i < list.count; ++i) {
    const veld::lnds::LndsFeatureEntry& entry = list.entries[i];
    const veld::lnds::LndsFeatureGroup& group = list.groups[i];
    sum += entry.codes[0];
    for (uint16_t k = 0; k < group.count; ++k) {
      if (group.kind == 0) sum += group.singles[k].values[entry.codeCount - 1].code;
      if (group.kind == 1) sum += group.multis[k].values[entry.codeCount - 1].code + group.multis[k].keyCount;
      if (group.kind == 2) sum += group.optionals[k].count;
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  // The first byte picks the mask and whether the pool serves the arena.
  const uint32_t mask = data[0] & 0x7u;
  const bool pooled = (data[0] & 0x8u) != 0;
  gLive = 0;
  veld::lnds::LndsTileSource source{data + 1, static_cast<int32_t>(size - 1), mask, pooled ? poolAllocate : nullptr,
                                    pooled ? poolRelease : nullptr};
  veld::lnds::LndsTileRecord* root = nullptr;
  const int32_t status = veld::lnds::DecodeLndsTileBlob(source, &root);
  if (status != 0 && root != nullptr) __builtin_trap();
  if (root != nullptr) {
    uint64_t sum = walk(root->section1.features) + walk(root->section2.features);
    for (uint32_t i = 0; i < root->section1.refsA.count; ++i) sum += root->section1.refsA.items[i].key;
    for (uint16_t i = 0; i < root->section1.strings.count; ++i) sum += root->section1.strings.items[i][0];
    veld::lnds::ReleaseLndsTile(root);
    if (sum == 1) gLive += 0;
  }
  if (gLive != 0) __builtin_trap();
  // Bit 4: build a lane tile of the blob too; whatever builds verifies.
  if ((data[0] & 0x10u) != 0 && status == 0) {
    static const bool pool = [] {
      lane::LanePoolManager::create();
      return true;
    }();
    (void)pool;
    veld::TileDataSet array(1);
    array.setTileId(0x4000123);
    veld::TileData* item = array.getTileData(0);
    item->setReleaseCallback([](void*, int32_t) {});
    item->setData(const_cast<uint8_t*>(data + 1), static_cast<int32_t>(size - 1));
    item->setDataType(1);
    veld::lnds::LndsTileBlobData record;
    record.tileId = 0x4000123;
    record.status = 0;
    record.tileData = &array;
    lane::LaneTileData tile = lane::BuildLaneTile(record);
    if (!tile.empty() && !lane::VerifyLaneTileBytes(tile.bytes(), tile.size())) __builtin_trap();
  }
  return 0;
}
