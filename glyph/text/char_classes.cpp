#include "glyph/text/char_classes.h"

#include <string.h>

#include "qtk/strings.h"

namespace glyph {

namespace {

constexpr uint32_t kCombiningKeycap = 0x20E3;
constexpr uint32_t kMaxUnit = 0xFFFF;
constexpr size_t kLongestLogTextUnits = (static_cast<size_t>(INT32_MAX) - 1) / 3;

struct RtlBlock {
  uint32_t first;
  uint32_t last;
};

// The right-to-left blocks, inclusive bounds.
constexpr RtlBlock kRtlBlocks[] = {
    {0x0600, 0x06FF},   {0x0590, 0x05FF},   {0x0700, 0x074F},   {0x0780, 0x07BF},   {0x10800, 0x1083F},
    {0x10A00, 0x10A5F}, {0x10900, 0x1091F}, {0x07C0, 0x07FF},   {0x10920, 0x1093F}, {0x10B00, 0x10B3F},
    {0x10840, 0x1085F}, {0x10B60, 0x10B7F}, {0x10B40, 0x10B5F}, {0x10A60, 0x10A7F}, {0x10C00, 0x10C4F},
    {0x0800, 0x083F},   {0x0840, 0x085F},   {0x109A0, 0x109FF}, {0x10980, 0x1099F}, {0x10AC0, 0x10AFF},
    {0x1E800, 0x1E8DF}, {0x10880, 0x108AF}, {0x10A80, 0x10A9F}, {0x10860, 0x1087F}, {0x10B80, 0x10BAF},
    {0x108E0, 0x108FF}, {0x1E900, 0x1E95F}, {0x10D00, 0x10D3F}, {0x10F00, 0x10F2F}, {0x10F30, 0x10F6F},
    {0x10C80, 0x10CFF}, {0x10FE0, 0x10FFF}, {0x10FB0, 0x10FDF}, {0x10E80, 0x10EBF}, {0x10F70, 0x10FAF},
    {0x10D40, 0x10D8F},
};
static_assert(sizeof(kRtlBlocks) / sizeof(kRtlBlocks[0]) == 36, "36 right-to-left blocks");

// Bounds of the blocks, so that most code points are answered without a
// walk over them: every block lies in [first, bmpLast] or in
// [supplementaryFirst, last].
struct RtlBounds {
  uint32_t first;
  uint32_t bmpLast;
  uint32_t supplementaryFirst;
  uint32_t last;
};

constexpr RtlBounds RtlBoundsOf() {
  RtlBounds b{0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0};
  for (const RtlBlock& block : kRtlBlocks) {
    if (block.first < b.first) b.first = block.first;
    if (block.last > b.last) b.last = block.last;
    if (block.last <= kMaxUnit && block.last > b.bmpLast) b.bmpLast = block.last;
    if (block.first > kMaxUnit && block.first < b.supplementaryFirst) b.supplementaryFirst = block.first;
  }
  return b;
}
constexpr RtlBounds kRtlBounds = RtlBoundsOf();

// Whether [first, last] is covered by the blocks, without a gap.
constexpr bool RtlBlocksCover(uint32_t first, uint32_t last) {
  uint32_t next = first;
  for (bool grew = true; grew && next <= last;) {
    grew = false;
    for (const RtlBlock& block : kRtlBlocks) {
      if (block.first <= next && block.last >= next) {
        next = block.last + 1;
        grew = true;
      }
    }
  }
  return next > last;
}
// Hebrew to Syriac and Thaana to Mandaic: answered without the walk.
constexpr uint32_t kRtlRunFirst = 0x0590;
constexpr uint32_t kRtlRunLast = 0x074F;
constexpr uint32_t kRtlSecondRunFirst = 0x0780;
constexpr uint32_t kRtlSecondRunLast = 0x085F;
// Whether no block meets [first, last].
constexpr bool RtlBlocksMiss(uint32_t first, uint32_t last) {
  for (const RtlBlock& block : kRtlBlocks) {
    if (block.first <= last && block.last >= first) return false;
  }
  return true;
}
static_assert(RtlBlocksCover(kRtlRunFirst, kRtlRunLast) && RtlBlocksCover(kRtlSecondRunFirst, kRtlSecondRunLast),
              "the two runs of right-to-left blocks below U+0860");
static_assert(kRtlBounds.first == kRtlRunFirst && kRtlBounds.bmpLast == kRtlSecondRunLast &&
                  RtlBlocksMiss(kRtlRunLast + 1, kRtlSecondRunFirst - 1),
              "no other right-to-left block below U+10000");
constexpr bool RtlBlockSpansThePlanes() {
  for (const RtlBlock& block : kRtlBlocks) {
    if (block.first <= kMaxUnit && block.last > kMaxUnit) return true;
  }
  return false;
}
static_assert(!RtlBlockSpansThePlanes(), "no right-to-left block spans U+FFFF and U+10000");

// The first unit of the CJK ranges (Hangul Jamo).
constexpr uint32_t kCjkFirst = 0x1100;
// Simple units begin with every unit below this one (Latin up to the IPA
// extensions).
constexpr uint32_t kFirstNonLatinUnit = 0x02B0;

// Amharic's ISO 639-1 code is "am".
constexpr const char* kRtlLanguages[] = {"ar", "he", "mt", "am", "tig", "ps", "ur", "fa"};

// The lead byte of an n-byte sequence keeps 7 - n bits of the value.
constexpr uint32_t LeadValueMask(int32_t length) { return (1u << (7 - length)) - 1u; }

// The smallest value of an n-byte sequence (smaller values are over-long).
uint32_t MinimumOfLength(int32_t length) {
  switch (length) {
    case 2:
      return 0x80;
    case 3:
      return 0x800;
    default:
      return 0x10000;
  }
}

// The sequence length and continuation tests, inline for the decoder.
inline int32_t SequenceLengthOf(uint8_t byte) {
  if (byte < 0x80) return 1;
  if (byte < 0xC0) return 0;
  if (byte < 0xC2) return -1;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  if (byte < 0xF5) return 4;
  return -1;
}
inline bool IsContinuation(uint8_t byte) { return (byte & 0xC0u) == 0x80u; }

// The lead byte under *cursor and its sequence length; false when there is
// no byte to read (the cursor, when there is one, moved to the end).
inline bool LeadAt(const char** cursor, const char* end, uint8_t* lead, int32_t* length) {
  if (cursor == nullptr || end == nullptr) return false;
  if (*cursor == nullptr || *cursor >= end) {
    *cursor = end;
    return false;
  }
  *lead = static_cast<uint8_t>(**cursor);
  *length = SequenceLengthOf(*lead);
  return true;
}

}  // namespace

int32_t utf8SequenceLength(uint8_t byte) { return SequenceLengthOf(byte); }

bool isUtf8Continuation(uint8_t byte) { return IsContinuation(byte); }

uint32_t decodeUtf8(const char** cursor, const char* end) {
  uint8_t lead = 0;
  int32_t length = 0;
  if (!LeadAt(cursor, end, &lead, &length)) return kUtf8Invalid;
  const char* at = *cursor;
  if (length <= 0) {
    *cursor = end;
    return kUtf8Invalid;
  }
  if (length == 1) {
    *cursor = at + 1;
    return lead;
  }
  uint32_t value = lead & LeadValueMask(length);
  for (int32_t i = 1; i < length; ++i) {
    if (at + i >= end || !IsContinuation(static_cast<uint8_t>(at[i]))) {
      *cursor = end;
      return kUtf8Invalid;
    }
    value = (value << 6) | (static_cast<uint8_t>(at[i]) & 0x3Fu);
  }
  // Well-formed UTF-8 has exactly one form per code point: over-long forms,
  // surrogates and values above U+10FFFF are not text.
  if (value < MinimumOfLength(length) || isSurrogateUnit(value) || value > kMaxCodePoint) {
    *cursor = end;
    return kUtf8Invalid;
  }
  *cursor = at + length;
  return value;
}

uint32_t decodeUtf8Replacing(const char** cursor, const char* end) {
  uint8_t lead = 0;
  int32_t length = 0;
  if (!LeadAt(cursor, end, &lead, &length)) return kUtf8Invalid;
  const char* at = *cursor;
  if (length == 1) {
    *cursor = at + 1;
    return lead;
  }
  if (length <= 0) {
    *cursor = at + 1;
    return kReplacementCharacter;
  }
  // The second byte's range excludes over-long forms (E0, F0), surrogates
  // (ED) and values above U+10FFFF (F4); later bytes are any continuation.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  uint32_t value = lead & LeadValueMask(length);
  for (int32_t i = 1; i < length; ++i) {
    const uint8_t byte = at + i < end ? static_cast<uint8_t>(at[i]) : 0;
    const bool inRange = at + i < end && (i == 1 ? (byte >= low && byte <= high) : IsContinuation(byte));
    if (!inRange) {
      *cursor = at + i;
      return kReplacementCharacter;
    }
    value = (value << 6) | (byte & 0x3Fu);
  }
  *cursor = at + length;
  return value;
}

int32_t encodeUtf8(uint32_t codePoint, char* out) {
  if (codePoint < 0x80) {
    if (out != nullptr) out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint > kMaxCodePoint) return 0;
  const int32_t length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
  if (out != nullptr) {
    uint32_t rest = codePoint;
    for (int32_t i = length - 1; i > 0; --i) {
      out[i] = static_cast<char>(0x80u | (rest & 0x3Fu));
      rest >>= 6;
    }
    const uint32_t marker = (0xFF00u >> length) & 0xFFu;
    out[0] = static_cast<char>(marker | rest);
  }
  return length;
}

size_t utf8LengthOfUtf16(const uint16_t* units, size_t byteCount) {
  if (units == nullptr) return 0;
  size_t total = 0;
  for (size_t i = 0; i < byteCount / 2; ++i) total += static_cast<size_t>(encodeUtf8(units[i], nullptr));
  return total;
}

std::unique_ptr<char[]> utf16ToUtf8String(const uint16_t* units, size_t count) {
  if (units == nullptr || count == 0) return nullptr;
  // Log texts longer than the converter's int sizes can hold are cut.
  if (count > kLongestLogTextUnits) count = kLongestLogTextUnits;
  // The base library converts terminated text: a terminated copy first.
  std::unique_ptr<char16_t[]> terminated = std::make_unique<char16_t[]>(count + 1);
  for (size_t i = 0; i < count; ++i) terminated[i] = static_cast<char16_t>(units[i]);
  terminated[count] = 0;
  const size_t bytes = count * 3 + 1;
  std::unique_ptr<char[]> text = std::make_unique<char[]>(bytes);
  text[0] = '\0';
  qtk::Utf16ToUtf8(terminated.get(), text.get(), static_cast<int>(bytes));
  return text;
}

bool isWhiteSpace(uint32_t unit) {
  if (unit > kMaxUnit) return false;
  if ((unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0) return true;
  if (unit < 0x1680) return false;
  return unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
         unit == 0x205F || unit == 0x3000;
}

bool isNewline(uint32_t unit) { return unit == 0x0A || unit == 0x0D; }

bool isCjk(uint32_t unit) {
  if (unit < kCjkFirst) return false;
  return (unit >= 0x1100 && unit <= 0x11FF) || (unit >= 0x3040 && unit <= 0x30FF) ||
         (unit >= 0x3130 && unit <= 0x318F) || (unit >= 0x31F0 && unit <= 0x31FF) ||
         (unit >= 0x3400 && unit <= 0x4DBF) || (unit >= 0x4E00 && unit <= 0x9FFF) ||
         (unit >= 0xAC00 && unit <= 0xD7AF) || (unit >= 0xF900 && unit <= 0xFAFF);
}

bool isSimpleUnit(uint32_t unit) {
  return unit < kFirstNonLatinUnit || (unit >= 0x1E00 && unit <= 0x1EFF) || (unit >= 0x2000 && unit <= 0x206F) ||
         (unit >= 0x2C60 && unit <= 0x2C7F) || (unit >= 0xA720 && unit <= 0xA7FF) || isCjk(unit);
}

size_t findFirstComplexUnit(const uint16_t* units, size_t count) {
  if (units == nullptr) return count;
  size_t i = 0;
  // Latin up to the IPA extensions first: simple without the other ranges.
  while (i < count && units[i] < kFirstNonLatinUnit) ++i;
  for (; i < count; ++i) {
    if (!isSimpleUnit(units[i])) return i;
  }
  return count;
}

bool isRtlCodePoint(uint32_t codePoint) {
  if (codePoint < kRtlBounds.first) return false;
  if (codePoint <= kRtlRunLast) return true;
  if (codePoint < kRtlSecondRunFirst) return false;
  if (codePoint <= kRtlSecondRunLast) return true;
  if (codePoint < kRtlBounds.supplementaryFirst || codePoint > kRtlBounds.last) return false;
  for (const RtlBlock& block : kRtlBlocks) {
    if (codePoint >= block.first && codePoint <= block.last) return true;
  }
  return false;
}

bool isInLanguageList(const char* languageCode) {
  if (languageCode == nullptr) return false;
  for (const char* code : kRtlLanguages) {
    if (strcmp(code, languageCode) == 0) return true;
  }
  return false;
}

bool isEmojiSequence(const uint16_t* units, size_t count) {
  if (units == nullptr || count == 0) return false;
  if (count >= 2 && units[count - 1] == kCombiningKeycap) return true;
  if (units[0] == 0) return false;
  uint32_t codePoint = units[0];
  if (count >= 2 && isSurrogateUnit(codePoint)) {
    const uint32_t low = units[1];
    if (!isHighSurrogateUnit(codePoint) || !isLowSurrogateUnit(low)) return false;
    codePoint = codePointOfSurrogates(codePoint, low);
  }
  // A keycap base or similar character followed by a modifier.
  if (count >= 2 && codePoint >= 0x21 && codePoint <= 0x40) return true;
  if ((codePoint >= 0x1F000 && codePoint <= 0x1F9E5) || (codePoint >= 0x1F9E7 && codePoint <= 0x1F9FF)) return true;
  if (codePoint > 0x1FFFD) return false;
  return isExtendedPictographic(codePoint);
}

}  // namespace glyph
