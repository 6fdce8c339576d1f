// Text helpers shared by the map core's plugins: the CJK ideograph test,
// copying conversions between UTF-8 and UTF-16, splitting at a delimiter
// text, removing carets from label text, and the last occurrence of a
// character. Null text counts as empty.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace maco {

// True for U+4E00..U+9FBF, U+3400..U+4DBF and U+F900..U+FAFF.
bool IsCJKIdeograph(uint16_t unit);

// UTF-8 of at most `maxUnits` units of the terminated UTF-16 `text` (fewer
// when the text ends before), terminated. A surrogate pair is converted
// whole or not at all.
std::unique_ptr<char[]> Utf16ToUtf8Copy(const char16_t* text, int32_t maxUnits);

// UTF-16 of the whole terminated UTF-8 `text`, of which at most `maxUnits`
// units are kept (a pair cut in half loses its first unit too), terminated.
// `count` (optional) receives the kept units.
std::unique_ptr<char16_t[]> Utf8ToUtf16Copy(const char* text, int32_t maxUnits, int32_t* count);

// Appends to `pieces` the texts between occurrences of `delimiter` in
// `text`, in order, empty ones included; the text after the last delimiter
// is the last piece, so an empty text gives one empty piece. An empty
// delimiter gives the whole text as one piece.
void SplitString(std::vector<std::string>* pieces, const char* text, const char* delimiter);

// Removes every '^' from the first `*length` units of the terminated `text`
// (fewer when it ends before), moving the rest of the text down, stores the
// new length of those units in `*length` and returns it. 0 for a null text
// or length.
int32_t RemoveCarets(char16_t* text, int32_t* length);

// strrchr; null for a null text.
const char* FindLastChar(const char* text, int character);

}  // namespace maco
