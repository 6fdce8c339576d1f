// String helpers of the base library: bounded copying and formatting of C
// strings, comparison and search, trimming, splitting and replacing, a string
// hash and source-location keys, NUL-terminated UTF-16 helpers, conversions
// between UTF-8 and UTF-16, and percent-encoding of URL components.
//
// Text is UTF-8 in byte strings; UTF-16 text is an array of 16-bit units
// terminated by a 0 unit. Sizes of byte buffers are in bytes and include the
// terminator; UTF-16 counts are in units. None of these functions keeps state.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// True when both are non-null, the suffix is not empty and `s` ends with it
// (`s` equal to the suffix counts).
bool StrEndsWith(const char* s, const char* suffix);

namespace qtk {

using ::StrEndsWith;

// ---------------------------------------------------------------------------
// C strings

// strlen.
size_t StringLength(const char* s);

// vsnprintf into `buffer`; the last byte of the buffer is always set to NUL.
// Returns the formatted length, or size - 1 when the text was cut or
// formatting failed. Nothing is written when size is 0 (the result is then
// -1).
int FormatString(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// vsnprintf, returning its result unchanged.
int FormatRaw(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The whole printf-formatted text, at its own length; empty when formatting
// fails or gives no text. The V form leaves `args` used.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

// Copies at most size - 1 bytes and terminates (nothing is written when size
// is 0). Returns the length of the source; -1 for a null argument.
int64_t StringCopy(char* destination, const char* source, size_t size);

// Appends `source` to `destination` inside a buffer of `size` bytes and
// terminates. Returns the length it tried to create (destination length +
// source length). When the destination has no NUL within `size` bytes it
// writes nothing and returns size + length of the source. -1 for a null
// argument.
int64_t StringAppend(char* destination, const char* source, size_t size);

// As StringCopy / StringAppend, returning the destination.
char* StringCopyReturn(char* destination, const char* source, size_t size);
char* StringAppendReturn(char* destination, const char* source, size_t size);

// strcmp / strncmp, answering 0 at once when both are the same pointer.
int StringCompare(const char* a, const char* b);
int StringCompareN(const char* a, const char* b, size_t n);

// strstr / strchr.
const char* StringFind(const char* s, const char* pattern);
const char* StringFindChar(const char* s, int c);

// atoi.
int StringToInt(const char* s);

// 64-bit hash: h = 1, then h = h * 31 + byte for every (unsigned) byte,
// wrapping.
uint64_t StringHash(const char* s);

// Identity of a place in the source: a malloc'ed text and its StringHash.
struct SourceKey {
  char* text = nullptr;
  uint64_t hash = 0;
};

// Fills `record` with the decimal line followed by the last two components
// of `file_path` ('/' or '\\' separate), without a leading separator, cut to
// 127 bytes. Whatever text the record held before is not freed. Returns false
// for a null record or when the text could not be allocated.
bool MakeSourceKey(SourceKey* record, const char* file_path, int line);

// Frees the key's text and clears the record.
void ReleaseSourceKey(SourceKey* record);

// ---------------------------------------------------------------------------
// Standard strings

// False when the other string is longer.
bool StartsWith(const std::string& s, const std::string& prefix);
bool EndsWith(const std::string& s, const std::string& suffix);

// Replaces every occurrence of `from`, scanning on after each inserted text.
// An empty `from` changes nothing.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to);

// Remove tab, line feed, carriage return and space from the start, the end,
// or both ends.
void TrimLeft(std::string& s);
void TrimRight(std::string& s);
void Trim(std::string& s);

// Appends the pieces of `s` to `list`. Every byte of `separators` separates;
// a run of separators counts as one, and separators at the end give no empty
// piece. A leading separator gives an empty first piece; an empty `s` gives
// one empty piece.
void SplitString(const std::string& s, const std::string& separators, std::vector<std::string>& list);

// A new string with the formatted text; empty for a null or empty format.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// UTF-16

// Units before the terminator; 0 for null.
size_t Utf16Length(const char16_t* s);

// Copies at most n - 1 units, stops after copying a terminator and always
// terminates at position n - 1. Does nothing for null arguments or n <= 0.
// Returns the destination.
char16_t* Utf16CopyN(char16_t* destination, const char16_t* source, int n);

// 0 for the same pointer; -1 when either is null; else the difference of the
// first differing units (a - b), or -b when `a` ends first.
int Utf16Compare(const char16_t* a, const char16_t* b);

// First occurrence of `pattern` in `s`, or null; `s` itself for a null or
// empty pattern or a null `s`.
const char16_t* Utf16Find(const char16_t* s, const char16_t* pattern);

// ---------------------------------------------------------------------------
// Conversions

// Converts NUL-terminated UTF-8 into `output`, a buffer of `count` units.
// Sequences of 1 to 3 bytes give one unit, 4-byte sequences a surrogate pair,
// 5- and 6-byte sequences the replacement unit; a malformed byte ends the
// text. At most count - 1 units are written, a pair's low unit only when it
// fits, and the output is terminated.
// Returns the units written (excluding the terminator). Without an output or
// with count <= 0 it returns the units the whole text needs plus 1.
// A null input writes an empty string and returns 0 (1 without output).
int Utf8ToUtf16(const char* utf8, char16_t* output, int count, char16_t replacement);

// As Utf8ToUtf16, accepting only 1- to 3-byte sequences (any other lead byte
// ends the text).
int Utf8Decode(const char* utf8, char16_t* output, int count);

// Converts NUL-terminated UTF-16 into `output`, a buffer of `size` bytes.
// Surrogate units next to each other form one 4-byte character; other units
// give 1 to 3 bytes. A character that would not leave room for the
// terminator ends the conversion. Returns the bytes written (excluding the
// terminator); without an output or with size < 1, the bytes needed plus 1.
int Utf16ToUtf8(const char16_t* utf16, char* output, int size);

// Replaces `*output` with the UTF-8 form of `count` units. Lone or misplaced
// surrogates become U+FFFD. Returns true when every character was valid.
bool Utf16ToUtf8String(const char16_t* utf16, size_t count, std::string* output);

// Appends the percent-decoded form of `length` bytes to `output`. Decoded
// bytes that form well-formed UTF-8 characters are kept; ill-formed
// sequences and non-characters are kept as the bytes they were. A '%' not
// followed by two hex digits is copied. A negative length counts as 0.
// Returns false (output unchanged) for a null output or when the text would
// exceed 2^30 - 1 bytes.
bool UrlDecodeComponent(const char* bytes, int length, std::string* output);

// Appends `length` bytes to `output`, escaping every byte other than
// ! ( ) * - . 0-9 A-Z _ a-z ~ as '%' and two upper-case hex digits. A negative
// length counts as 0. Returns false (output unchanged) for a null output or
// when the text would exceed 2^30 - 1 bytes.
bool UrlEscapeComponent(const char* bytes, int length, std::string* output);

}  // namespace qtk
