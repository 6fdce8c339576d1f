// The 32-bit hash of a run of UTF-16 units that keys the glyph engine's
// characters of three or more units and its font metrics. Pure; any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace glyph {

// Hashes `count` units two at a time (a shift-xor-add mix seeded with
// 0x9e3779b9, an odd last unit mixed on its own) and ends with an avalanche
// of the whole word. Never 0: a hash of 0 becomes 0x80000000. Null units or
// a count of 0 hash as the empty run.
uint32_t HashUtf16Units(const uint16_t* units, size_t count);

}  // namespace glyph
