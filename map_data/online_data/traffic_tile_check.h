// The framing check of a traffic tile: a traffic tile is a protocol-buffers
// message, not a bmd tile, so the tile service checks that its fields hold
// together before it keeps it. The entries themselves are decoded, with
// their own checks, by the view's traffic tile parser.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {
namespace mapdata {

// True when `size` bytes at `data` are a non-empty sequence of fields whose
// keys (field number above 0), wire types (varint, fixed 64-bit, length
// delimited, fixed 32-bit) and lengths all fit in the bytes.
bool CheckTrafficTileFraming(const uint8_t* data, size_t size);

}  // namespace mapdata
}  // namespace veld
