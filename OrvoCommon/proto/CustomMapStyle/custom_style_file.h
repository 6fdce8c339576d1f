// Reading a custom map style file. The bytes come from the host: every
// entry point checks the length against what the protobuf parser takes
// (an int) and uses the checked parse, which fails on malformed wire data
// and on a required field missing anywhere in the message tree.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "1610/map_style_file.pb.h"

namespace orvo_common {

// The style type of the card containers, the only ones the SDK reads.
inline constexpr int kCustomStyleCardContainerType = CustomMapStyle::StyleTypeCard;

// Parses `size` bytes at `data` into `out` (cleared first). Zero bytes give
// an empty file; null data with a non-zero size, a size beyond the
// parser's int range or a failed checked parse answer false.
bool parseCustomStyleFile(const uint8_t* data, size_t size, CustomMapStyle::StyleFile* out);

// The same for a container held serialised in a wrap's `contents`.
bool parseCustomStyleContainer(const uint8_t* data, size_t size, CustomMapStyle::StyleContainer* out);

}  // namespace orvo_common
