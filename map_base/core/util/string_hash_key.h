// The 64-bit key of a text: the grid-data key of render data that is
// addressed by a text key rather than by a grid key.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

// Bits 32-62 come from one hash of the text, the low word is a second hash
// modulo kStringKeyLowModulus; bit 63 is clear.
//
// Placeholder: the two hashes are the map core's text hash (HashStdString)
// and a 32-bit FNV-1a; the overlay items bring the key their stores use.
inline constexpr uint32_t kStringKeyLowModulus = 249997;
uint64_t StringToHashKey(const std::string& text);

}  // namespace veld
