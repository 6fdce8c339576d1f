// Traffic tiles as the tile service receives them from the network: the
// framing check walks every field within the bytes; a message it accepts
// stays accepted when a field is appended, and no longer when its last
// byte is cut.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_data/online_data/traffic_tile_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool accepted = veld::mapdata::CheckTrafficTileFraming(data, size);
  if (!accepted) return 0;
  // Field 1, varint 0: a well-formed field after a well-formed message.
  std::vector<uint8_t> longer(data, data + size);
  longer.push_back(0x08);
  longer.push_back(0x00);
  if (!veld::mapdata::CheckTrafficTileFraming(longer.data(), longer.size())) __builtin_trap();
  // Every field ends on its last byte: without it the last field runs out.
  if (veld::mapdata::CheckTrafficTileFraming(data, size - 1)) __builtin_trap();
  return 0;
}
