// Numbers and lists in the texts of the map configuration document.
// Numbers read like the C library's conversions (leading blanks skipped,
// reading stops at the first character that does not fit, text that does
// not start with a number reads 0), but out-of-range integers saturate
// instead of being undefined.
#pragma once

#include <stdint.h>

#include <functional>

namespace maco {

// The decimal integer at the start of `text`, saturated to 32 bits; 0 for
// null or text without a number.
int32_t ConfigTextToInt(const char* text);
// The decimal number at the start of `text`; 0 for null or text without a
// number.
double ConfigTextToDouble(const char* text);
// Calls `visit` with each piece of a comma-separated list in order; empty
// pieces are passed over. Nothing for null.
void ForEachConfigListItem(const char* text, const std::function<void(const char* item)>& visit);
// As above with each piece read as an integer.
void ForEachConfigListInt(const char* text, const std::function<void(int32_t value)>& visit);
// True when `text` is present and equals `expected`.
bool ConfigTextEquals(const char* text, const char* expected);

}  // namespace maco
