// Packed lane-level blobs as read back from a store: every count and length
// is checked, and what unpacks packs into a blob that unpacks to the same
// version, tile id, item types and bytes; by reference the items stay
// inside the input. The single-item locator takes what the unpacker takes,
// and the bytes it points at stay inside the input and, for a one-item
// blob, are the item's.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <string>

#include "map_data/provider/data_manager.h"
#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/tile/tile_data.h"

namespace {

bool sameItems(veld::TileDataSet& a, veld::TileDataSet& b) {
  if (a.getCount() != b.getCount() || a.tileId() != b.tileId()) return false;
  for (int32_t i = 0; i < a.getCount(); ++i) {
    veld::TileData* x = a.getTileData(static_cast<uint32_t>(i));
    veld::TileData* y = b.getTileData(static_cast<uint32_t>(i));
    if (x->getSize() != y->getSize() || x->dataType() != y->dataType()) return false;
    if (x->getSize() > 0 && memcmp(x->getData(), y->getData(), static_cast<size_t>(x->getSize())) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  static veld::DataManagerImp provider;
  veld::lnds::LndsMappingBlobHolder holder;
  holder.setDataProvider(&provider);
  veld::TileDataBuffer in;
  in.data = const_cast<uint8_t*>(data);
  in.size = static_cast<int32_t>(size);
  std::string version;
  uint32_t stamp = 0;
  veld::TileDataSet* tile = nullptr;
  std::string locatedVersion;
  uint32_t itemCount = 0, offset = 0, length = 0;
  const int32_t located =
      veld::lnds::LndsMappingBlobHolder::locateSingleItem(in, locatedVersion, itemCount, offset, length);
  if (holder.unpackCopy(in, version, stamp, tile) != veld::lnds::kLndsBlobOk) {
    if (tile != nullptr) __builtin_trap();
    // Whatever the locator takes, its item stays inside the input.
    if (located == veld::lnds::kLndsBlobOk && uint64_t{offset} + length > size) __builtin_trap();
    return 0;
  }
  if (tile == nullptr || located != veld::lnds::kLndsBlobOk || locatedVersion != version ||
      itemCount != static_cast<uint32_t>(tile->getCount())) {
    __builtin_trap();
  }
  if (itemCount == 1) {
    veld::TileData* item = tile->getTileData(0);
    if (uint64_t{offset} + length > size || static_cast<int32_t>(length) != item->getSize() ||
        (length > 0 && memcmp(data + offset, item->getData(), length) != 0)) {
      __builtin_trap();
    }
  }
  uint32_t read = 0;
  if (veld::lnds::LndsMappingBlobHolder::readTimeStamp(in, read) != veld::lnds::kLndsBlobOk || read != stamp) {
    __builtin_trap();
  }
  veld::TileDataSet* byRef = nullptr;
  std::string refVersion;
  if (holder.unpackRef(in, refVersion, byRef) != veld::lnds::kLndsBlobOk || refVersion != version ||
      !sameItems(*tile, *byRef)) {
    __builtin_trap();
  }
  for (int32_t i = 0; i < byRef->getCount(); ++i) {
    const auto* at = static_cast<const uint8_t*>(byRef->getTileData(static_cast<uint32_t>(i))->getData());
    const int32_t length = byRef->getTileData(static_cast<uint32_t>(i))->getSize();
    if (length > 0 && (at < data || at + length > data + size)) __builtin_trap();
  }
  provider.releaseLndsTile(byRef);

  veld::TileDataBuffer again;
  if (holder.pack(*tile, version, again) != veld::lnds::kLndsBlobOk) __builtin_trap();
  std::string againVersion;
  veld::TileDataSet* back = nullptr;
  if (holder.unpackCopy(again, againVersion, stamp, back) != veld::lnds::kLndsBlobOk || againVersion != version ||
      !sameItems(*tile, *back)) {
    __builtin_trap();
  }
  free(again.data);
  provider.releaseLndsTile(back);
  provider.releaseLndsTile(tile);
  return 0;
}
