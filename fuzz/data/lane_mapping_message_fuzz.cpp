// Mapping tile and lane tile extension messages as read from a store or
// the tile server: a failed decode leaves the zero value, a successful one
// holds lists that can be walked and released.
#include <stddef.h>
#include <stdint.h>

#include "map_data/lnds_blob/lnds_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  veld::lnds::LndsMappingTile tile = veld::lnds::LndsMappingTileZero();
  uint64_t sum = 0;
  if (veld::lnds::DecodeLndsMappingTile(data, size, tile)) {
    for (pb_size_t i = 0; i < tile.firstLinks_count; ++i) sum += tile.firstLinks[i].field1;
    for (pb_size_t i = 0; i < tile.secondLinks_count; ++i) sum += tile.secondLinks[i].field12;
  } else if (tile.firstLinks != nullptr || tile.secondLinks != nullptr) {
    __builtin_trap();
  }
  veld::lnds::ReleaseLndsMappingTile(tile);
  veld::lnds::LndsTileExtension extension = veld::lnds::LndsTileExtensionZero();
  if (veld::lnds::DecodeLndsTileExtension(data, size, extension)) {
    for (pb_size_t i = 0; i < extension.items_count; ++i) {
      const veld::lnds::LndsTileExtensionItem& item = extension.items[i];
      if (item.firstText != nullptr) sum += static_cast<uint8_t>(item.firstText[0]);
      for (pb_size_t k = 0; k < item.lists.firstValues_count; ++k) sum += item.lists.firstValues[k];
      for (pb_size_t k = 0; k < item.lists.secondValues_count; ++k) sum += item.lists.secondValues[k];
    }
  } else if (extension.items != nullptr) {
    __builtin_trap();
  }
  veld::lnds::ReleaseLndsTileExtension(extension);
  return sum == 1 ? 0 : 0;
}
