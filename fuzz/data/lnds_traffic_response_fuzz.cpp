// Lane-level traffic answers as the network delivers them and traffic tiles
// as the store keeps them: the tile response, each item's traffic tile list
// and records, and the same bytes read as a stored packed blob (time stamp,
// then unpacked by reference). A failed decode leaves the zero value; every
// byte range handed out lies inside its message.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "map_data/lnds_blob/lnds_traffic_messages.h"
#include "map_data/loader/tile_data_buffer.h"
#include "map_data/provider/data_manager.h"
#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/tile/tile_data.h"

namespace {

uint64_t WalkList(const uint8_t* data, size_t size) {
  uint64_t sum = 0;
  veld::lnds::LndsTmcTileList list = veld::lnds::LndsTmcTileListZero();
  if (veld::lnds::DecodeLndsTmcTileList(data, size, list)) {
    for (pb_size_t r = 0; r < list.records_count; ++r) {
      size_t bytes = 0;
      const uint8_t* record = veld::lnds::TmcRecordData(list.records[r], &bytes);
      if ((record == nullptr) != (bytes == 0)) __builtin_trap();
      if (bytes > 0) sum += record[bytes - 1];
      sum += list.records[r].tileId + list.records[r].status + list.records[r].version;
    }
  } else if (list.records != nullptr) {
    __builtin_trap();
  }
  veld::lnds::ReleaseLndsTmcTileList(list);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string copy(reinterpret_cast<const char*>(data), size);  // exact size: a read past the end shows
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(copy.data());
  uint64_t sum = 0;
  veld::lnds::LndsTileResponse response = veld::lnds::LndsTileResponseZero();
  if (veld::lnds::DecodeLndsTileResponse(bytes, size, response)) {
    for (pb_size_t i = 0; i < response.tiles_count; ++i) {
      size_t itemSize = 0;
      const uint8_t* item = veld::lnds::ResponseItemData(response.tiles[i], &itemSize);
      if (item != nullptr) sum += WalkList(item, itemSize);
    }
  } else if (response.tiles != nullptr) {
    __builtin_trap();
  }
  veld::lnds::ReleaseLndsTileResponse(response);
  sum += WalkList(bytes, size);

  static veld::DataManagerImp arrays;
  veld::lnds::LndsMappingBlobHolder holder;
  holder.setDataProvider(&arrays);
  veld::TileDataBuffer stored;
  stored.data = const_cast<uint8_t*>(bytes);
  stored.size = static_cast<int32_t>(size);
  uint32_t stamp = 0;
  if (veld::lnds::LndsMappingBlobHolder::readTimeStamp(stored, stamp) == veld::lnds::kLndsBlobOk) sum += stamp;
  std::string version;
  veld::TileDataSet* array = nullptr;
  if (holder.unpackRef(stored, version, array) == veld::lnds::kLndsBlobOk && array != nullptr) {
    for (int32_t i = 0; i < array->getCount(); ++i) {
      veld::TileData* part = array->getTileData(static_cast<uint32_t>(i));
      const uint8_t* at = static_cast<const uint8_t*>(part->getData());
      if (part->getSize() > 0 && (at < bytes || at + part->getSize() > bytes + size)) __builtin_trap();
    }
    arrays.releaseLndsTile(array);
  }
  return sum == 1 ? 0 : 0;
}
