// Character classes and UTF routines of the glyph engine: the UTF-8 decoder
// and encoder, the UTF-16 to UTF-8 copy of log texts, and the tests that
// steer layout: white space and newlines (line breaking), CJK and "simple"
// units (choice of a cheap character iterator), right-to-left blocks and
// languages (reordering), and emoji sequences (the colour atlas). Every
// user of the engine (glyph characters, text layout, log texts, labels)
// classifies text through these, so that all agree.
//
// All functions are pure and keep no state; any thread may call them. Code
// points and UTF-16 units are passed as 32-bit unsigned values.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace glyph {

// What decodeUtf8 answers at the end of its input or for a bad sequence.
inline constexpr uint32_t kUtf8Invalid = 0xFFFFFFFFu;
// The largest code point.
inline constexpr uint32_t kMaxCodePoint = 0x10FFFF;
// Bytes of the longest UTF-8 sequence (the room encodeUtf8 writes into).
inline constexpr int32_t kUtf8MaxBytes = 4;

// UTF-16 surrogates: a high one (U+D800-U+DBFF) followed by a low one
// (U+DC00-U+DFFF) stands for one code point above U+FFFF.
inline constexpr uint32_t kHighSurrogateFirst = 0xD800;
inline constexpr uint32_t kLowSurrogateFirst = 0xDC00;
inline constexpr uint32_t kLowSurrogateLast = 0xDFFF;

inline constexpr bool isSurrogateUnit(uint32_t unit) {
  return unit >= kHighSurrogateFirst && unit <= kLowSurrogateLast;
}
inline constexpr bool isHighSurrogateUnit(uint32_t unit) {
  return unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst;
}
inline constexpr bool isLowSurrogateUnit(uint32_t unit) {
  return unit >= kLowSurrogateFirst && unit <= kLowSurrogateLast;
}
// The code point of a high and a low surrogate.
inline constexpr uint32_t codePointOfSurrogates(uint32_t high, uint32_t low) {
  return 0x10000 + ((high - kHighSurrogateFirst) << 10) + (low - kLowSurrogateFirst);
}

// Length of the UTF-8 sequence that `byte` leads: 1 for 0x00-0x7F, 0 for a
// continuation byte (0x80-0xBF), 2 for 0xC2-0xDF, 3 for 0xE0-0xEF, 4 for
// 0xF0-0xF4, -1 for bytes that never occur in UTF-8 (0xC0, 0xC1,
// 0xF5-0xFF).
int32_t utf8SequenceLength(uint8_t byte);

// True for a continuation byte (0x80-0xBF).
bool isUtf8Continuation(uint8_t byte);

// Decodes the code point at `*cursor` (input ends at `end`) and moves the
// cursor past it. At the end of the input, on a byte that cannot lead a
// sequence, on a sequence cut short or interrupted, and on a sequence that
// is not well-formed UTF-8 (an over-long form, a surrogate, a value above
// U+10FFFF) the cursor is set to `end` and kUtf8Invalid returned, so a
// decoding loop stops there. Null `cursor` or `end`: kUtf8Invalid, nothing
// moves.
uint32_t decodeUtf8(const char** cursor, const char* end);

// The replacement character that stands for malformed text.
inline constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at `*cursor` as decodeUtf8 does, except that a
// malformed sequence is answered with kReplacementCharacter and the cursor
// moves past its maximal subpart only (the longest start of a well-formed
// sequence, at least one byte), so that decoding goes on with the next
// byte that may start a character. kUtf8Invalid only at the end of the
// input and for null arguments.
uint32_t decodeUtf8Replacing(const char** cursor, const char* end);

// Number of bytes (1 to 4) of the UTF-8 form of `codePoint`, written to
// `out` (room for kUtf8MaxBytes) when it is not null, lead byte first. 0
// above U+10FFFF (nothing written). Surrogate values are encoded as any
// other 3-byte value.
int32_t encodeUtf8(uint32_t codePoint, char* out);

// The sum of the UTF-8 lengths of the first byteCount / 2 units, each unit
// encoded on its own (so a surrogate counts 3 and a pair 6). 0 for null.
size_t utf8LengthOfUtf16(const uint16_t* units, size_t byteCount);

// An owned, zero-terminated UTF-8 copy of `count` units (a buffer of
// count x 3 + 1 bytes), for log texts; a unit 0 ends the text early. Null
// for a null pointer or a count of 0.
std::unique_ptr<char[]> utf16ToUtf8String(const uint16_t* units, size_t count);

// The White_Space property of 16-bit units: U+0009-U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool isWhiteSpace(uint32_t unit);

// U+000A and U+000D.
bool isNewline(uint32_t unit);

// Hangul Jamo, kana, Hangul compatibility Jamo, katakana extensions, CJK
// ideographs (extension A, unified, compatibility) and Hangul syllables:
// U+1100-U+11FF, U+3040-U+30FF, U+3130-U+318F, U+31F0-U+31FF,
// U+3400-U+4DBF, U+4E00-U+9FFF, U+AC00-U+D7AF, U+F900-U+FAFF.
bool isCjk(uint32_t unit);

// A unit that is one character on its own whatever follows it, so that the
// built-in iterator splits its text: units below U+02B0 (Latin up to the
// IPA extensions), U+1E00-U+1EFF, U+2000-U+206F, U+2C60-U+2C7F,
// U+A720-U+A7FF and every CJK unit.
bool isSimpleUnit(uint32_t unit);

// Index of the first unit that is not simple; `count` when all are (and for
// null).
size_t findFirstComplexUnit(const uint16_t* units, size_t count);

// True when the code point lies in one of the 36 right-to-left blocks
// (Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic and the
// right-to-left scripts of the supplementary planes). A single UTF-16 unit
// can match only the blocks below U+10000.
bool isRtlCodePoint(uint32_t codePoint);

// True for the languages written right to left: "ar", "he", "mt", "am",
// "tig", "ps", "ur", "fa". False for null.
bool isInLanguageList(const char* languageCode);

// True when the UTF-16 sequence is drawn as an emoji (the colour atlas): a
// keycap sequence (ending in U+20E3), a character of U+0021-U+0040 followed
// by a modifier, the pictographs U+1F000-U+1F9FF, and any other code
// point of the Extended_Pictographic property up to U+1FFFD. A lone or misplaced surrogate is not an emoji.
bool isEmojiSequence(const uint16_t* units, size_t count);

// The Extended_Pictographic property of Unicode 15.0 (the emoji data of
// ICU 72), read from a sorted range table.
bool isExtendedPictographic(uint32_t codePoint);

}  // namespace glyph
