/*
 * Walks the bytes of a message field by field without decoding values: each round reads a key,
 * takes the wire type from its low three bits and skips the field's content. The cursor moves
 * forward only, and each skip is checked against the bytes left before it is made. The check
 * passes only if the last field ends exactly at the end.
 */
#include "map_data/online_data/traffic_tile_check.h"

namespace veld {
namespace mapdata {
namespace {

// Protocol-buffers wire types a traffic message may hold.
constexpr uint32_t kWireVarint = 0;
constexpr uint32_t kWireFixed64 = 1;
constexpr uint32_t kWireBytes = 2;
constexpr uint32_t kWireFixed32 = 5;
constexpr uint32_t kWireTypeBits = 3;
constexpr uint32_t kWireTypeMask = 7;
constexpr size_t kFixed64Bytes = 8;
constexpr size_t kFixed32Bytes = 4;
constexpr int kVarintMaxShift = 63;
constexpr uint8_t kVarintMore = 0x80;
constexpr uint8_t kVarintBits = 0x7F;
constexpr int kVarintStep = 7;

// Reads a varint at `*at`; false when it runs past `end` or past 64 bits.
bool readVarint(const uint8_t** at, const uint8_t* end, uint64_t* value) {
  *value = 0;
  // Shifts run 0, 7, up to 63, so at most ten bytes are read.
  for (int shift = 0; shift <= kVarintMaxShift; shift += kVarintStep) {
    if (*at >= end) return false;
    const uint8_t byte = *(*at)++;
    *value |= static_cast<uint64_t>(byte & kVarintBits) << shift;
    if ((byte & kVarintMore) == 0) return true;
  }
  return false;
}

}  // namespace

bool CheckTrafficTileFraming(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return false;
  const uint8_t* at = data;
  const uint8_t* end = data + size;
  while (at < end) {
    uint64_t key = 0;
    uint64_t value = 0;
    // Key byte 0x0A, for example, is field 1 (10 >> 3) with wire type 2 (10 & 7).
    if (!readVarint(&at, end, &key) || (key >> kWireTypeBits) == 0) return false;
    size_t skip = 0;
    switch (static_cast<uint32_t>(key & kWireTypeMask)) {
      case kWireVarint:
        if (!readVarint(&at, end, &value)) return false;
        break;
      case kWireFixed64:
        skip = kFixed64Bytes;
        break;
      case kWireBytes:
        if (!readVarint(&at, end, &value)) return false;
        // Compared in 64 bits before the cast, so a huge length cannot be truncated to a small one
        // where size_t is narrower.
        if (value > static_cast<uint64_t>(end - at)) return false;
        skip = static_cast<size_t>(value);
        break;
      case kWireFixed32:
        skip = kFixed32Bytes;
        break;
      default:
        return false;
    }
    if (skip > static_cast<size_t>(end - at)) return false;
    at += skip;
  }
  return true;
}

}  // namespace mapdata
}  // namespace veld
