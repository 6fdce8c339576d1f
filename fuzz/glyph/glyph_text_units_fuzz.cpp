// Text as the glyph engine receives it from labels and the host: the bytes
// are read once as UTF-8 through the glyph decoder and once as UTF-16 units
// through the default character iterator and the character classes.
// Whatever the bytes, the decoder answers only well-formed code points whose
// encoding is exactly the bytes it consumed, and stops at the end; the
// iterator's boundaries rise from 0 to the unit count; every character's
// tests, hash and log text stay within its units.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "glyph/text/break_iterators.h"
#include "glyph/text/char_classes.h"
#include "glyph/text/unit_hash.h"

namespace {

constexpr size_t kFuzzGlyphTextMaxBytes = 64 * 1024;

void DecodeAll(const uint8_t* data, size_t size) {
  const char* begin = reinterpret_cast<const char*>(data);
  const char* end = begin + size;
  const char* cursor = begin;
  while (cursor < end) {
    const char* before = cursor;
    const uint32_t c = glyph::decodeUtf8(&cursor, end);
    if (c == glyph::kUtf8Invalid) {
      if (cursor != end) __builtin_trap();
      break;
    }
    if (c > glyph::kMaxCodePoint || glyph::isSurrogateUnit(c) || cursor <= before) __builtin_trap();
    char again[glyph::kUtf8MaxBytes];
    const int32_t length = glyph::encodeUtf8(c, again);
    if (length != cursor - before || memcmp(again, before, static_cast<size_t>(length)) != 0) __builtin_trap();
  }
}

void WalkUnits(const uint8_t* data, size_t size) {
  std::vector<uint16_t> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  if (units.empty()) return;
  glyph::DefaultBreakIterator iterator;
  iterator.setText(units.data(), units.size());
  int32_t from = iterator.first();
  if (from != 0) __builtin_trap();
  for (int32_t to = iterator.next(); to != -1; to = iterator.next()) {
    if (to <= from || static_cast<size_t>(to) > units.size()) __builtin_trap();
    const uint16_t* character = units.data() + from;
    const size_t count = static_cast<size_t>(to - from);
    glyph::isEmojiSequence(character, count);
    glyph::isRtlCodePoint(character[0]);
    glyph::isCjk(character[0]);
    if (glyph::HashUtf16Units(character, count) == 0) __builtin_trap();
    if (glyph::utf8LengthOfUtf16(character, count * 2) > count * 3) __builtin_trap();
    from = to;
  }
  if (static_cast<size_t>(from) != units.size() || iterator.next() != -1) __builtin_trap();
  const size_t complex = glyph::findFirstComplexUnit(units.data(), units.size());
  if (complex > units.size()) __builtin_trap();
  const std::unique_ptr<char[]> text = glyph::utf16ToUtf8String(units.data(), units.size());
  if (text == nullptr || strlen(text.get()) > units.size() * 3) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzGlyphTextMaxBytes) return 0;
  DecodeAll(data, size);
  WalkUnits(data, size);
  return 0;
}
