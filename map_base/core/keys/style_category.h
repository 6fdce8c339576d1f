// The style category of a card's category name and the sub-style of its
// sub name, as the style-map key of a card is resolved from them.
#pragma once

#include <stdint.h>

#include <string>

namespace maco {

// The category code of a 7- or 8-character name: n | (c << 20) | (1 << 28),
// n the last six characters read as a decimal number, c the first
// character's code for a 7-character name (0 for an 8-character one). 0 for
// names of other lengths, and when the six characters are not all digits.
uint32_t StyleCategoryCode(const std::string& name);

// A sub name read as a base-36 number: "0"-"9" are 0-9, "a"-"z" and "A"-"Z"
// 10-35, any other character adds nothing but takes its digit position.
// Wraps modulo 2^32 past seven digits.
uint32_t StyleSubNameValue(const std::string& name);

}  // namespace maco
