// Stored lane-level tile blobs as read back from a store: every length is
// checked, and what unpacks packs to the same bytes but for the timestamp.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <string>

#include "map_data/provider/data_manager.h"
#include "map_data/provider/lnds_tile_packer.h"
#include "map_data/tile/tile_data.h"

namespace {

// Bytes of the tag and of the timestamp word that follows it.
constexpr size_t kTimestampAt = 4;
constexpr size_t kTimestampBytes = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  static veld::DataManagerImp provider;
  veld::LndsTilePacker packer;
  packer.setDataProvider(&provider);
  veld::TileDataBuffer in;
  in.data = const_cast<uint8_t*>(data);
  in.size = static_cast<int32_t>(size);
  std::string key;
  veld::TileDataSet* tile = nullptr;
  if (packer.unpack(in, key, &tile) != veld::kLndsPackOk) {
    if (tile != nullptr) __builtin_trap();
    return 0;
  }
  if (tile == nullptr) __builtin_trap();
  veld::TileDataBuffer again;
  if (packer.pack(*tile, key, again) != veld::kLndsPackOk || static_cast<size_t>(again.size) != size ||
      memcmp(again.data, data, kTimestampAt) != 0 ||
      memcmp(again.data + kTimestampAt + kTimestampBytes, data + kTimestampAt + kTimestampBytes,
             size - kTimestampAt - kTimestampBytes) != 0) {
    __builtin_trap();
  }
  free(again.data);
  provider.releaseLndsTile(tile);
  return 0;
}
