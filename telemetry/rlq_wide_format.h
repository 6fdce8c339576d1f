// The formatter behind the service's UTF-16 log calls, and the conversion
// of its output to UTF-8.
//
// wideFormat follows printf for "d i u o x X c s f %" with the flags
// "- + space # 0", a width and a precision (digits or "*"), and the lengths
// "h" (16-bit), "ll" (64-bit) and "l"/"L" (32-bit: the UTF-16 callers pass
// 32-bit integers with them). Further conversions:
//   "p"   a pointer in lower-case hexadecimal with "0x", zero-padded to 8
//         characters when no width is given;
//   "s"   a UTF-16 text ("null" for a null pointer);
//   "a"   four bytes at the pointer argument as a dotted address, or with
//   "la"  six bytes as a hardware address of lower-case hexadecimal pairs
//         joined by ":" ("A" upper case; "null" for a null pointer).
// "n" is not a conversion (it would write through an argument): like every
// unknown conversion it writes "%" and its character and takes no argument.
// A format that ends inside a conversion ends the output.
#pragma once

#include <stddef.h>

#include <cstdarg>

namespace rlq {

// Writes at most capacity - 1 units and a terminating NUL unit (nothing
// for a capacity of 0); the units written without the NUL. A null format
// writes the empty text.
size_t wideFormatV(char16_t* out, size_t capacity, const char16_t* format, va_list args);
size_t wideFormat(char16_t* out, size_t capacity, const char16_t* format, ...);

// Converts the NUL-terminated UTF-16 `text` (null: the empty text) to UTF-8.
// A high surrogate followed by a low one is one four-byte character; a lone
// surrogate becomes U+FFFD. With a buffer, writes whole characters while
// they fit with room for the NUL, then the NUL, and returns the bytes
// written without it; with a null buffer or a capacity of 0 or less, returns
// the bytes needed with the NUL.
int utf16ToUtf8(const char16_t* text, char* out, int capacity);

}  // namespace rlq
