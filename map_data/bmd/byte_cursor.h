// Little-endian reading and writing of the tile format's numbers. The reader
// side never reads past its end: every read checks the bytes left first and
// a failed read leaves the cursor failed.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <string_view>

namespace bmd {

class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  size_t offset() const { return offset_; }
  size_t left() const { return ok_ ? size_ - offset_ : 0; }
  const uint8_t* here() const { return data_ + offset_; }

  // True when `n` more bytes can be read.
  bool Has(size_t n) const { return ok_ && offset_ <= size_ && n <= size_ - offset_; }

  uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    const uint32_t bits = U32();
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
  }
  // The next `n` bytes, or null (and the cursor failed) when fewer are left.
  const uint8_t* Bytes(size_t n) {
    if (!Has(n)) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_ + offset_;
    offset_ += n;
    return p;
  }
  std::string_view Str8() { return Str(U8()); }
  std::string_view Str16() { return Str(U16()); }
  void Fail() { ok_ = false; }

 private:
  std::string_view Str(size_t n) {
    const uint8_t* p = ok_ ? Bytes(n) : nullptr;
    return p ? std::string_view(reinterpret_cast<const char*>(p), n) : std::string_view();
  }
  uint64_t Take(size_t n) {
    if (!Has(n)) {
      ok_ = false;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(data_[offset_ + i]) << (8 * i);
    offset_ += n;
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  explicit ByteWriter(std::string* out) : out_(out) {}
  void U8(uint8_t v) { out_->push_back(static_cast<char>(v)); }
  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof(bits));
    U32(bits);
  }
  void Bytes(std::string_view b) { out_->append(b.data(), b.size()); }
  size_t size() const { return out_->size(); }
  // Overwrites 4 bytes at `at` (a length written once the body is known).
  void PatchU32(size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) (*out_)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

 private:
  void Put(uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) out_->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::string* out_;
};

}  // namespace bmd
