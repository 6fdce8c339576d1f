/*
 * Holds the text helpers to exact answers: UTF-8 decoding and encoding, UTF-16 conversion, the
 * unit classes used for layout, emoji detection and the unit hash. Most tests walk a table of
 * inputs and expected results, with rows placed just inside and just outside a range. Where a
 * table would be too long, a sweep compares against an independent answer: ICU's properties for
 * white space and pictographs, the decoder for the encoder's output. The tests share no state and
 * can run in any order.
 */
#include "glyph/text/char_classes.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

#include "glyph/text/unit_hash.h"

namespace glyph {
namespace {

using Units = std::vector<uint16_t>;

// One decoder input. The name is printed on a mismatch, as the bytes themselves would be hard to
// read there.
struct DecodeCase {
  const char* name;
  std::string bytes;
  uint32_t codePoint;
  size_t advance;  // bytes the cursor moves; the whole input for a failure
};

// A bad sequence consumes the rest of the input, not just its own bytes, so a loop that runs until
// the cursor meets the end stops there. Success moves the cursor past one sequence only: "followed
// by more" advances 3 of 4 bytes and leaves the x.
TEST(Utf8DecodeTest, DecodesWellFormedAndStopsAtEveryBadSequence) {
  // The refused forms follow from their bits. E0 80 AF would give 0x2F, which fits one byte; F0 8F
  // BF BF gives 0xFFFF, which fits three; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives
  // 0x110000. The literal "\xE4" "A\xAD" is split because A is a hex digit and would otherwise
  // join the escape before it.
  const DecodeCase cases[] = {
      {"ascii", "A", 0x41, 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"three bytes", "\xE4\xB8\xAD", 0x4E2D, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"followed by more",
       std::string("\xE4\xB8\xAD"
                   "x"),
       0x4E2D, 3},
      {"cut at the end", "\xC3", kUtf8Invalid, 1},
      {"cut inside four", "\xF0\x9F\x98", kUtf8Invalid, 3},
      {"interrupted",
       "\xE4"
       "A\xAD",
       kUtf8Invalid, 3},
      {"continuation lead",
       "\x80"
       "A",
       kUtf8Invalid, 2},
      {"never a lead C0", "\xC0\x80", kUtf8Invalid, 2},
      {"never a lead F5", "\xF5\x80\x80\x80", kUtf8Invalid, 4},
      {"over-long slash", "\xE0\x80\xAF", kUtf8Invalid, 3},
      {"over-long four", "\xF0\x8F\xBF\xBF", kUtf8Invalid, 4},
      {"surrogate", "\xED\xA0\x80", kUtf8Invalid, 3},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kUtf8Invalid, 4},
  };
  for (const DecodeCase& c : cases) {
    const char* cursor = c.bytes.data();
    const char* end = c.bytes.data() + c.bytes.size();
    EXPECT_EQ(decodeUtf8(&cursor, end), c.codePoint) << c.name;
    EXPECT_EQ(static_cast<size_t>(cursor - c.bytes.data()), c.advance) << c.name;
  }
}

// A cursor already at the end is empty input and stays put. A null cursor value is moved to the
// end, so a caller's loop still finishes, while a null end leaves the cursor as it was.
TEST(Utf8DecodeTest, EndsAndNullsAnswerInvalid) {
  const char text[] = "ab";
  const char* cursor = text + 2;
  EXPECT_EQ(decodeUtf8(&cursor, text + 2), kUtf8Invalid);
  EXPECT_EQ(cursor, text + 2);
  cursor = nullptr;
  EXPECT_EQ(decodeUtf8(&cursor, text + 2), kUtf8Invalid);
  EXPECT_EQ(cursor, text + 2);
  cursor = text;
  EXPECT_EQ(decodeUtf8(&cursor, nullptr), kUtf8Invalid);
  EXPECT_EQ(cursor, text);
  EXPECT_EQ(decodeUtf8(nullptr, text + 2), kUtf8Invalid);
}

// The answer has three kinds: 1 to 4 for a lead byte, 0 for a continuation byte, -1 for a byte
// that starts no valid sequence. C1 is of the last kind because even C1 BF is only 0x7F, and F5
// because its lowest value, 0x140000, lies beyond Unicode.
TEST(Utf8DecodeTest, SequenceLengthsOfLeadBytes) {
  const struct {
    uint8_t byte;
    int32_t length;
  } cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, -1}, {0xC1, -1}, {0xC2, 2},
               {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4},  {0xF5, -1}, {0xFF, -1}};
  for (const auto& c : cases) {
    // The byte is printed as int, since a uint8_t would be streamed as a character.
    EXPECT_EQ(utf8SequenceLength(c.byte), c.length) << int(c.byte);
    EXPECT_EQ(isUtf8Continuation(c.byte), c.length == 0) << int(c.byte);
  }
}

// ASSERT rather than EXPECT ends the sweep at the first mismatch instead of reporting up to a
// million of them.
TEST(Utf8EncodeTest, EveryCodePointRoundTripsThroughTheDecoder) {
  char out[kUtf8MaxBytes + 1];
  for (uint32_t c = 0; c <= kMaxCodePoint; ++c) {
    // Surrogates cannot make the round trip: the encoder writes them as three bytes, but the
    // decoder refuses those.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const int32_t length = encodeUtf8(c, out);
    ASSERT_EQ(length, c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4) << c;
    // With a null target the encoder only measures, and must report the length it would have
    // written.
    ASSERT_EQ(encodeUtf8(c, nullptr), length);
    const char* cursor = out;
    ASSERT_EQ(decodeUtf8(&cursor, out + length), c);
    ASSERT_EQ(cursor, out + length);
  }
}

// 0x20AC shows the bit split: its top four bits 0x2 go into E2, the next six 0x02 into 82 and the
// last six 0x2C into AC.
TEST(Utf8EncodeTest, WritesLeadByteFirstAndRefusesBeyondUnicode) {
  char out[kUtf8MaxBytes] = {1, 2, 3, 4};
  // 0x110000 is the first value past the last code point. Length 0 means refusal, and the preset 1
  // in out[0] shows that the buffer was left alone.
  EXPECT_EQ(encodeUtf8(0x110000, out), 0);
  EXPECT_EQ(out[0], 1);  // nothing written
  EXPECT_EQ(encodeUtf8(0x20AC, out), 3);
  EXPECT_EQ(std::string(out, 3), "\xE2\x82\xAC");
  // A lone surrogate unit is encoded as any 3-byte value.
  EXPECT_EQ(encodeUtf8(0xD83D, out), 3);
  EXPECT_EQ(std::string(out, 3), "\xED\xA0\xBD");
}

// The two halves of a surrogate pair count 3 bytes apiece, though the pair encodes in 4. The sum
// here is 12 where joined text needs 10, so the length is an upper bound for text with pairs.
TEST(Utf16ToUtf8Test, LengthsCountEveryUnitOnItsOwn) {
  const Units units = {'a', 0xE9, 0x4E2D, 0xD83D, 0xDE00};
  EXPECT_EQ(utf8LengthOfUtf16(units.data(), units.size() * 2), 1u + 2u + 3u + 3u + 3u);
  // byteCount is in bytes: an odd byte belongs to no unit.
  EXPECT_EQ(utf8LengthOfUtf16(units.data(), 5), 1u + 2u);
  EXPECT_EQ(utf8LengthOfUtf16(nullptr, 10), 0u);
}

// Here the count is in units, not bytes, and 5 stops before the q. The pair is joined: 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600, four bytes.
TEST(Utf16ToUtf8Test, CopiesCountedUnitsAsTerminatedText) {
  const Units units = {0x4E2D, 'a', 0xD83D, 0xDE00, 'z', 'q'};
  const std::unique_ptr<char[]> text = utf16ToUtf8String(units.data(), 5);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text.get(),
               "\xE4\xB8\xAD"
               "a\xF0\x9F\x98\x80z");
  // Null units or a zero count give a null pointer, not an empty string, so callers must test the
  // result before using it.
  EXPECT_EQ(utf16ToUtf8String(nullptr, 3), nullptr);
  EXPECT_EQ(utf16ToUtf8String(units.data(), 0), nullptr);
}

TEST(CharClassTest, WhiteSpaceIsUnicodeWhiteSpaceOfEverySixteenBitUnit) {
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    ASSERT_EQ(isWhiteSpace(u), u_hasBinaryProperty(static_cast<UChar32>(u), UCHAR_WHITE_SPACE) != 0) << u;
  }
  EXPECT_FALSE(isWhiteSpace(0x200B));  // zero width space is no white space
  // The low 16 bits of 0x10020 are a plain space; the argument must not be narrowed to a unit
  // before the test.
  EXPECT_FALSE(isWhiteSpace(0x10020));
  EXPECT_TRUE(isNewline(0x0A));
  EXPECT_TRUE(isNewline(0x0D));
  // Only LF and CR count as newlines; the Unicode line separator and NEL do not.
  EXPECT_FALSE(isNewline(0x2028));
  EXPECT_FALSE(isNewline(0x85));
}

// Rows such as 0x02AF and 0x02B0, 0x30FF and 0x3100, or 0xD7AF and 0xD7B0 straddle the edge of a
// range, so moving a bound by one fails here. The CJK units in the table are simple as well.
TEST(CharClassTest, CjkAndSimpleUnits) {
  const struct {
    uint32_t unit;
    bool cjk;
    bool simple;
  } cases[] = {
      {'A', false, true},     {0x02AF, false, true},  {0x02B0, false, false},  // spacing modifier letters
      {0x0300, false, false},                                                  // combining grave accent
      {0x0640, false, false},                                                  // Arabic tatweel
      {0x05D0, false, false}, {0x1E9E, false, true},  {0x2014, false, true},  {0x2070, false, false},
      {0x2C60, false, true},  {0xA7FF, false, true},  {0x1100, true, true},   {0x3042, true, true},
      {0x30FF, true, true},   {0x3100, false, false}, {0x4E2D, true, true},   {0x9FFF, true, true},
      {0xAC00, true, true},   {0xD7AF, true, true},   {0xD7B0, false, false}, {0xF900, true, true},
      {0xFE0F, false, false}, {0xD83D, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isCjk(c.unit), c.cjk) << std::hex << c.unit;
    EXPECT_EQ(isSimpleUnit(c.unit), c.simple) << std::hex << c.unit;
  }
  const Units latin = {'M', 'a', 'i', 'n', ' ', 0x4E2D};
  // The count itself means that no complex unit was found, and a null pointer gives the same
  // answer. A real hit is an index below the count, as 1 is for 0x0627.
  EXPECT_EQ(findFirstComplexUnit(latin.data(), latin.size()), latin.size());
  const Units arabic = {'a', 0x0627, 0x0640};
  EXPECT_EQ(findFirstComplexUnit(arabic.data(), arabic.size()), 1u);
  EXPECT_EQ(findFirstComplexUnit(nullptr, 4), 4u);
}

// The answer goes by block rather than by the character's own direction: the Hebrew letter 0xFB1D
// is expected false.
TEST(CharClassTest, RightToLeftBlocksAndLanguages) {
  const struct {
    uint32_t codePoint;
    bool rtl;
  } cases[] = {
      {0x058F, false}, {0x0590, true},  {0x05D0, true},   {0x0627, true},   {0x06FF, true},
      {0x074F, true},  {0x0750, false},  // Arabic supplement is not among the blocks
      {0x0780, true},  {0x07FF, true},  {0x085F, true},   {0x0860, false},  {0x08A0, false},
      {0xFB1D, false}, {0x10800, true}, {0x10D8F, true},  {0x10D90, false}, {0x10FFF, true},
      {0x1E800, true}, {0x1E95F, true}, {0x1E960, false}, {'A', false},
  };
  for (const auto& c : cases) EXPECT_EQ(isRtlCodePoint(c.codePoint), c.rtl) << std::hex << c.codePoint;

  for (const char* code : {"ar", "he", "mt", "am", "tig", "ps", "ur", "fa"}) EXPECT_TRUE(isInLanguageList(code));
  // Codes must match whole and in lower case: "a" is only a prefix of "ar", "ara" runs past it and
  // "AR" differs in case.
  for (const char* code : {"en", "zh", "a", "ara", "AR", "", "iw"}) EXPECT_FALSE(isInLanguageList(code)) << code;
  EXPECT_FALSE(isInLanguageList(nullptr));
}

// Digits and # become emoji only when a selector or keycap mark follows; a letter with a selector
// does not. Pairs are joined before the range test: D83F DC00 is 0x1FC00 and accepted, D83F DFFE
// is 0x1FFFE and just too high.
TEST(EmojiTest, SequencesThatGoToTheColourAtlas) {
  const struct {
    const char* name;
    Units units;
    bool emoji;
  } cases[] = {
      {"keycap one", {'1', 0xFE0F, 0x20E3}, true},
      {"keycap without selector", {'#', 0x20E3}, true},
      {"digit alone", {'1'}, false},
      {"digit with selector", {'1', 0xFE0F}, true},
      {"letter with selector", {'A', 0xFE0F}, false},
      {"grinning face", {0xD83D, 0xDE00}, true},
      {"family with joiners", {0xD83D, 0xDC68, 0x200D, 0xD83D, 0xDC69}, true},
      {"mahjong tile", {0xD83C, 0xDC04}, true},
      {"U+1F9E6 socks", {0xD83E, 0xDDE6}, true},
      {"reserved U+1FC00", {0xD83F, 0xDC00}, true},
      {"beyond U+1FFFD", {0xD83F, 0xDFFE}, false},
      {"regional indicator A", {0xD83C, 0xDDE6}, true},
      {"legacy computing block", {0xD83E, 0xDF00}, false},
      {"copyright", {0xA9}, true},
      {"red heart", {0x2764}, true},
      {"red heart with selector", {0x2764, 0xFE0F}, true},
      {"star", {0x2B50}, true},
      {"wavy dash", {0x3030}, true},
      {"circled ideograph secret", {0x3297}, true},
      {"CJK ideograph", {0x4E2D}, false},
      {"letter", {'A'}, false},
      {"lone low surrogate", {0xDE00}, false},
      {"lone high surrogate", {0xD83D}, false},
      {"high surrogate then letter", {0xD83D, 'a'}, false},
      {"reversed pair", {0xDE00, 0xD83D}, false},
      {"leading zero unit", {0, 0x2764}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isEmojiSequence(c.units.data(), c.units.size()), c.emoji) << c.name;
  EXPECT_FALSE(isEmojiSequence(nullptr, 3));
  const Units heart = {0x2764};
  EXPECT_FALSE(isEmojiSequence(heart.data(), 0));
}

// Equality with ICU ties the table to the Unicode data of the ICU linked in, so an ICU with other
// data for this property fails the sweep. The two checks after the loop cover values beyond its
// end.
TEST(EmojiTest, PictographicTableIsIcusExtendedPictographic) {
  for (uint32_t c = 0; c <= 0x1FFFD; ++c) {
    ASSERT_EQ(isExtendedPictographic(c), u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC) != 0)
        << std::hex << c;
  }
  EXPECT_FALSE(isExtendedPictographic(0x1FFFE));
  EXPECT_FALSE(isExtendedPictographic(kMaxCodePoint));
}

// The hashes are pinned, so any change to the mixing shows up here. {A, B} and {B, A} must differ
// because order is part of the key.
TEST(UnitHashTest, PinnedValuesOrderAndTheZeroMarker) {
  const struct {
    Units units;
    uint32_t hash;
  } cases[] = {
      {{}, 0x04ec889eu},
      {{'A'}, 0xea32b004u},
      {{'A', 'B'}, 0xd79d4409u},
      {{'B', 'A'}, 0x3067ccdfu},
      {{'A', 'B', 'C'}, 0x6b79ab48u},
      {{0xD83D, 0xDC68, 0x200D, 0xD83D, 0xDC69}, 0x423f9e00u},
      // A run whose mix is 0: 0 stays free for "not computed".
      {{7751, 50931}, 0x80000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(HashUtf16Units(c.units.data(), c.units.size()), c.hash);
  // A null pointer hashes as the empty run whatever the count, so nothing is read through it.
  EXPECT_EQ(HashUtf16Units(nullptr, 4), HashUtf16Units(nullptr, 0));
}

}  // namespace
}  // namespace glyph
