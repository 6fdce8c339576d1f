// Base-36 numbers of the data service's text keys ("0"-"9", "A"-"Z").
#pragma once

#include <stdint.h>

namespace maco {

// Longest text DecodeBase36 reads.
inline constexpr int kMaxBase36Digits = 10;
// Bytes EncodeBase36 clears and writes: the digits of any 64-bit value
// (at most 13) and the terminator fit.
inline constexpr int kBase36BufferSize = 20;

// Writes the upper-case base-36 digits of `value`, most significant first,
// into `out` (at least kBase36BufferSize bytes), terminated: the buffer's
// kBase36BufferSize bytes are cleared first. A value of 0 writes nothing and
// leaves the buffer as it was.
void EncodeBase36(uint64_t value, char* out);

// The value of an upper-case base-36 text. Characters outside "0"-"9" and
// "A"-"Z" (lower case too) count as 0 but keep their position. A null text
// or one longer than kMaxBase36Digits gives 0.
uint64_t DecodeBase36(const char* text);

}  // namespace maco
