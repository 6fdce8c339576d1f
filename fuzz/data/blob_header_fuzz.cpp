// Stored online tile blocks as read back from a store: the header, its
// check and the two parts; what unpacks must pack to the same bytes (a
// checked block) or to a checked block that unpacks to the same parts (a
// block written before blocks carried a check).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "map_data/online_data/blob_header_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const veld::mapdata::BlobHeaderCodec codec;
  veld::mapdata::BlobParts parts;
  if (!codec.unpack(data, size, &parts)) {
    if (parts.first != nullptr || parts.firstSize != 0 || parts.secondSize != 0) __builtin_trap();
    return 0;
  }
  if (parts.first < data || parts.second < parts.first ||
      static_cast<size_t>(parts.second + parts.secondSize - data) != size) {
    __builtin_trap();
  }
  size_t again = 0;
  veld::mapdata::BlobBlock block =
      codec.pack(parts.header, parts.first, parts.firstSize, parts.second, parts.secondSize, &again);
  if (block == nullptr) __builtin_trap();
  if (parts.checked) {
    if (again != size || memcmp(block.get(), data, size) != 0) __builtin_trap();
    return 0;
  }
  veld::mapdata::BlobParts repacked;
  if (!codec.unpack(block.get(), again, &repacked) || !repacked.checked || repacked.firstSize != parts.firstSize ||
      repacked.secondSize != parts.secondSize || memcmp(repacked.first, parts.first, parts.firstSize) != 0 ||
      memcmp(repacked.second, parts.second, parts.secondSize) != 0 || repacked.header.status != parts.header.status ||
      repacked.header.time != parts.header.time) {
    __builtin_trap();
  }
  return 0;
}
