// Reading one 3D model tile message. The bytes come from a tile provider:
// the length is checked against what the protobuf parser takes (an int)
// before the parse, which fails on malformed wire data and on text fields
// that are not UTF-8.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "Orvo3DModel.pb.h"

namespace orvo_common {

// Parses `size` bytes at `data` into `out` (cleared first). Zero bytes give
// an empty tile; null data with a non-zero size, a size beyond the parser's
// int range or a failed parse answer false.
bool parseModelTileMessage(const uint8_t* data, size_t size, orvo_3dtiles::Orvo3DTile* out);

}  // namespace orvo_common
