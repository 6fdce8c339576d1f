// Reading of the integer lists and integers of configuration texts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace maco {

// The leading integer of the bytes [text, text + length) as atoi reads it:
// leading white space, an optional sign, then decimal digits up to the first
// other byte. No digits give 0; a value outside 32 bits is clamped. A null
// text or length 0 gives 0.
int32_t ParseLeadingInt(const char* text, size_t length);

// Splits `text` at commas and appends the leading integer of every piece to
// `out`, in order. An empty piece gives 0, except the piece after a final
// comma, which adds nothing; an empty text adds nothing. False (nothing
// appended) for a null text or null `out`.
bool ParseNumberList(const char* text, size_t length, std::vector<int32_t>* out);
// As above for a terminated text.
bool ParseNumberList(const char* text, std::vector<int32_t>* out);

}  // namespace maco
