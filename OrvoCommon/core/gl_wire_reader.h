// A bounded cursor over the bytes of one message in the protocol-buffer
// wire format, as the SDK's style rule file and its vector tiles store
// them. Every read checks the bytes left: a read past the end, a varint of
// more than ten bytes, a key with field number 0 or a length longer than
// the rest fails (false).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvo_common {

// The wire types of a field key.
inline constexpr uint32_t kWireVarint = 0;
inline constexpr uint32_t kWireFixed64 = 1;
inline constexpr uint32_t kWireBytes = 2;
inline constexpr uint32_t kWireFixed32 = 5;

class WireReader {
 public:
  WireReader(const uint8_t* data, size_t length) : p_(data), end_(data + length) {}

  bool done() const { return p_ >= end_; }
  size_t left() const { return static_cast<size_t>(end_ - p_); }

  bool Varint(uint64_t* out) {
    if (p_ < end_ && *p_ < 0x80) {  // one byte: most tags, counts and deltas
      *out = *p_++;
      return true;
    }
    uint64_t value = 0;
    for (int i = 0; i < kMaxVarintBytes; ++i) {
      if (p_ >= end_) return false;
      const uint8_t byte = *p_++;
      value |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
      if ((byte & 0x80) == 0) {
        *out = value;
        return true;
      }
    }
    return false;
  }

  // The field number and wire type of the next key.
  bool Key(uint32_t* field, uint32_t* wire) {
    uint64_t key = 0;
    if (!Varint(&key) || (key >> 3) == 0 || (key >> 3) > UINT32_MAX) return false;
    *field = static_cast<uint32_t>(key >> 3);
    *wire = static_cast<uint32_t>(key & 7);
    return true;
  }

  // A length-delimited field: `out` covers its bytes.
  bool Bytes(WireReader* out) {
    uint64_t length = 0;
    if (!Varint(&length) || length > left()) return false;
    *out = WireReader(p_, static_cast<size_t>(length));
    p_ += length;
    return true;
  }

  // `bytes` bytes, little-endian.
  bool Fixed(size_t bytes, uint64_t* out) {
    if (bytes > left()) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(p_[i]) << (8 * i);
    p_ += bytes;
    *out = value;
    return true;
  }

  // Passes over a field's value of wire type `wire`; false for a type
  // without a known length.
  bool Skip(uint32_t wire) {
    uint64_t ignored = 0;
    WireReader inner(nullptr, 0);
    switch (wire) {
      case kWireVarint:
        return Varint(&ignored);
      case kWireFixed64:
        return Fixed(8, &ignored);
      case kWireBytes:
        return Bytes(&inner);
      case kWireFixed32:
        return Fixed(4, &ignored);
      default:
        return false;
    }
  }

  // The rest as packed varints, appended to `out` (low 32 bits of each).
  bool PackedU32(std::vector<uint32_t>* out) {
    // Each varint takes at least one byte: the count is bounded by the bytes.
    const size_t start = out->size();
    out->resize(start + left());
    uint32_t* next = out->data() + start;
    while (p_ < end_) {
      if (*p_ < 0x80) {
        *next++ = *p_++;
        continue;
      }
      uint64_t value = 0;
      if (!Varint(&value)) return false;
      *next++ = static_cast<uint32_t>(value);
    }
    out->resize(static_cast<size_t>(next - out->data()));
    return true;
  }

  std::string Text() const { return std::string(reinterpret_cast<const char*>(p_), left()); }
  std::string_view View() const { return std::string_view(reinterpret_cast<const char*>(p_), left()); }

 private:
  static constexpr int kMaxVarintBytes = 10;

  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace orvo_common
