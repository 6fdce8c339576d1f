// Base-36 numbers of the data service's text keys ("0"-"9", "A"-"Z").
#pragma once

#include <stdint.h>

namespace maco {

// Longest text DecodeBase36 reads.
inline constexpr int kMaxBase36Digits = 10;

// The value of an upper-case base-36 text. Characters outside "0"-"9" and
// "A"-"Z" (lower case too) count as 0 but keep their position. A null text
// or one longer than kMaxBase36Digits gives 0.
uint64_t DecodeBase36(const char* text);

}  // namespace maco
