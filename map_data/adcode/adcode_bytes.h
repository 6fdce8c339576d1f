// Little-endian reads from outside bytes. Every read checks its whole range
// against the buffer in 64 bits first and reports a miss instead of reading.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "map_data/adcode/le_bytes.h"
#include "qtk/strings.h"

namespace adcode {

struct ByteSpan {
  const uint8_t* data = nullptr;
  size_t size = 0;

  // Whether [offset, offset + length) lies inside the span.
  bool has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
  uint8_t u8(uint64_t offset) const { return data[offset]; }
  uint16_t u16(uint64_t offset) const { return readLe16(data + offset); }
  uint32_t u24(uint64_t offset) const { return readLeN(data + offset, 3); }
  uint32_t u32(uint64_t offset) const { return readLe32(data + offset); }
  int32_t i32(uint64_t offset) const { return static_cast<int32_t>(u32(offset)); }
  int16_t i16(uint64_t offset) const { return static_cast<int16_t>(u16(offset)); }
};

// A NUL-terminated UTF-16LE text inside a span: its start and its length in
// code units (the NUL not counted).
struct Utf16Ref {
  uint64_t offset = 0;
  uint32_t units = 0;
  bool present = false;
};

// Finds the NUL-terminated UTF-16LE text at `offset`; false when its
// terminator does not lie inside the span. `next` is the offset after the NUL.
inline bool findUtf16(const ByteSpan& span, uint64_t offset, Utf16Ref* text, uint64_t* next) {
  uint64_t at = offset;
  while (span.has(at, 2)) {
    if (span.u16(at) == 0) {
      text->offset = offset;
      text->units = static_cast<uint32_t>((at - offset) / 2);
      text->present = true;
      *next = at + 2;
      return true;
    }
    at += 2;
  }
  return false;
}

// A copy of a text found by findUtf16 (empty when absent).
inline std::u16string copyUtf16(const ByteSpan& span, const Utf16Ref& text) {
  std::u16string out;
  if (!text.present) return out;
  out.resize(text.units);
  for (uint32_t i = 0; i < text.units; ++i) out[i] = static_cast<char16_t>(span.u16(text.offset + 2ull * i));
  return out;
}

// UTF-8 form of a UTF-16 text.
inline std::string utf8Of(const std::u16string& text) {
  std::string out;
  qtk::Utf16ToUtf8String(text.data(), text.size(), &out);
  return out;
}

}  // namespace adcode
