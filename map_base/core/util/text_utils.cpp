/*
 * Implements the text helpers on terminated strings, with no state kept between calls. The two
 * conversions leave the decoding to qtk and deal with the limit, the buffer size and the
 * terminator themselves. Both use IsHighSurrogate to avoid ending on half a pair. They return
 * buffers the caller owns, while SplitString and RemoveCarets work on the caller's own data.
 */
#include "map_base/core/util/text_utils.h"

#include <string.h>

#include "qtk/strings.h"

namespace maco {

namespace {

// Both ends are inclusive.
struct UnitRange {
  uint16_t first;
  uint16_t last;
};

constexpr UnitRange kCjkRanges[] = {
    {0x4E00, 0x9FBF},  // unified ideographs
    {0x3400, 0x4DBF},  // extension A
    {0xF900, 0xFAFF},  // compatibility ideographs
};

constexpr char16_t kCaret = u'^';
constexpr char16_t kReplacementUnit = 0xFFFD;
// UTF-8 bytes per UTF-16 unit at most, and the slack of the output buffer.
constexpr size_t kUtf8BytesPerUnit = 3;
constexpr size_t kUtf8Slack = 3;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

bool IsCJKIdeograph(uint16_t unit) {
  for (const UnitRange& range : kCjkRanges) {
    if (unit >= range.first && unit <= range.last) return true;
  }
  return false;
}

std::unique_ptr<char[]> Utf16ToUtf8Copy(const char16_t* text, int32_t maxUnits) {
  size_t units = 0;
  if (text != nullptr && maxUnits > 0) {
    while (units < static_cast<size_t>(maxUnits) && text[units] != 0) ++units;
    // A high surrogate whose partner lies beyond the limit is left out.
    if (units == static_cast<size_t>(maxUnits) && IsHighSurrogate(text[units - 1])) --units;
  }
  // Three bytes per unit is enough for pairs too: two units give four bytes where six are
  // reserved. The slack holds the terminator, so five units get 18 bytes.
  const size_t size = units * kUtf8BytesPerUnit + kUtf8Slack;
  // make_unique zero-fills the buffer, so the early return below already hands back a terminated
  // empty string.
  std::unique_ptr<char[]> out = std::make_unique<char[]>(size);
  if (units == 0) return out;
  // The converter is given no length, so the copy supplies a terminator at the limit.
  std::u16string piece(text, units);
  qtk::Utf16ToUtf8(piece.c_str(), out.get(), static_cast<int>(size));
  return out;
}

std::unique_ptr<char16_t[]> Utf8ToUtf16Copy(const char* text, int32_t maxUnits, int32_t* count) {
  const char* source = text != nullptr ? text : "";
  // The units of the whole text plus its terminator.
  const int needed = qtk::Utf8ToUtf16(source, nullptr, 0, kReplacementUnit);
  // At least one unit, so that the terminator can be stored even when nothing is converted.
  const int size = needed > 0 ? needed : 1;
  std::unique_ptr<char16_t[]> all = std::make_unique<char16_t[]>(static_cast<size_t>(size));
  const int written = qtk::Utf8ToUtf16(source, all.get(), size, kReplacementUnit);
  int32_t kept = written;
  if (maxUnits < kept) kept = maxUnits < 0 ? 0 : maxUnits;
  // Only a real cut can split a pair: keeping 3 of 4 units that end in a pair leaves its high half
  // last, so 2 remain.
  if (kept > 0 && kept < written && IsHighSurrogate(all[kept - 1])) --kept;
  all[kept] = 0;
  if (count != nullptr) *count = kept;
  return all;
}

void SplitString(std::vector<std::string>* pieces, const char* text, const char* delimiter) {
  if (pieces == nullptr) return;
  const std::string whole = text != nullptr ? text : "";
  const std::string separator = delimiter != nullptr ? delimiter : "";
  // An empty separator would be found at the same position forever, so it is handled before the
  // loop.
  if (separator.empty()) {
    pieces->push_back(whole);
    return;
  }
  size_t start = 0;
  for (size_t found = whole.find(separator); found != std::string::npos; found = whole.find(separator, start)) {
    pieces->push_back(whole.substr(start, found - start));
    start = found + separator.size();
  }
  // start may equal the size of the text, for which substr gives an empty string: ",a," ends with
  // an empty piece.
  pieces->push_back(whole.substr(start));
}

int32_t RemoveCarets(char16_t* text, int32_t* length) {
  if (text == nullptr || length == nullptr) return 0;
  int32_t read = 0;
  // Never runs ahead of read, so writing in place does not overwrite units still to be read.
  int32_t kept = 0;
  for (; read < *length && text[read] != 0; ++read) {
    if (text[read] != kCaret) text[kept++] = text[read];
  }
  *length = kept;
  // The text beyond the given length moves down with its terminator.
  while (text[read] != 0) text[kept++] = text[read++];
  text[kept] = 0;
  return *length;
}

const char* FindLastChar(const char* text, int character) {
  // Searching for 0 finds the terminator, as strrchr counts it as part of the string.
  return text != nullptr ? strrchr(text, character) : nullptr;
}

}  // namespace maco
