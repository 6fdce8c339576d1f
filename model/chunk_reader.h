// The checked chunk reader shared by the model container and the skeleton
// model file. Both files are built from the same framing: little-endian
// values, chunks that start with a u32 tag and a u32 length counting the
// 8 header bytes, fields read in groups while the chunk has bytes left, the
// next chunk at the length rounded up to 4, strings as a u32 byte count and
// the bytes. Every read is checked against the chunk and the buffer: a
// field that runs past either fails the read instead of being followed.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace md {

// Bytes of a chunk's tag and length; a chunk shorter than this is invalid
// (it would not move the reader on).
inline constexpr uint32_t kChunkHeaderBytes = 8;
// Chunks start at multiples of this many bytes from the previous start.
inline constexpr size_t kChunkAlignment = 4;

// A bounded little-endian reader over [data, data + length).
class ChunkBytes {
 public:
  ChunkBytes(const uint8_t* data, size_t length) : data_(data), length_(length) {}

  bool U32(size_t at, uint32_t* out) const {
    if (!Fits(at, 4)) return false;
    *out = static_cast<uint32_t>(data_[at]) | static_cast<uint32_t>(data_[at + 1]) << 8 |
           static_cast<uint32_t>(data_[at + 2]) << 16 | static_cast<uint32_t>(data_[at + 3]) << 24;
    return true;
  }
  bool F32(size_t at, float* out) const {
    uint32_t bits = 0;
    if (!U32(at, &bits)) return false;
    memcpy(out, &bits, sizeof bits);
    return true;
  }
  bool Fits(size_t at, size_t count) const { return at <= length_ && count <= length_ - at; }
  const uint8_t* At(size_t at) const { return data_ + at; }
  size_t Length() const { return length_; }

 private:
  const uint8_t* data_;
  size_t length_;
};

// Reads the groups of one chunk: `consumed` counts from the chunk's start;
// a group is read only while it is below the chunk's length, and every
// field must end within the chunk (whose length ChunkAt checked against the
// buffer).
struct ChunkCursor {
  const ChunkBytes& reader;
  size_t start;
  size_t length;
  size_t consumed = kChunkHeaderBytes;

  bool More() const { return consumed < length; }
  // Bytes of the chunk not read yet.
  size_t Left() const { return consumed <= length ? length - consumed : 0; }
  bool Fits(size_t count) const { return consumed <= length && count <= length - consumed; }
  bool U32(uint32_t* out) {
    if (!Fits(4) || !reader.U32(start + consumed, out)) return false;
    consumed += 4;
    return true;
  }
  bool I32(int32_t* out) {
    uint32_t word = 0;
    if (!U32(&word)) return false;
    *out = static_cast<int32_t>(word);
    return true;
  }
  bool U16(uint16_t* out) {
    if (!Fits(2) || !reader.Fits(start + consumed, 2)) return false;
    const uint8_t* p = reader.At(start + consumed);
    *out = static_cast<uint16_t>(p[0] | p[1] << 8);
    consumed += 2;
    return true;
  }
  bool F32(float* out) {
    if (!Fits(4) || !reader.F32(start + consumed, out)) return false;
    consumed += 4;
    return true;
  }
  bool F32s(float* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (!F32(&out[i])) return false;
    }
    return true;
  }
  bool Byte(uint8_t* out) {
    if (!Fits(1) || !reader.Fits(start + consumed, 1)) return false;
    *out = *reader.At(start + consumed);
    consumed += 1;
    return true;
  }
  bool Bytes(size_t count, std::vector<uint8_t>* out) {
    if (!Fits(count) || !reader.Fits(start + consumed, count)) return false;
    if (out != nullptr) out->assign(reader.At(start + consumed), reader.At(start + consumed) + count);
    consumed += count;
    return true;
  }
  // A count of 0 leaves `out` as it was (it keeps its default).
  bool String(std::string* out) {
    uint32_t count = 0;
    if (!U32(&count)) return false;
    if (!Fits(count) || !reader.Fits(start + consumed, count)) return false;
    if (count != 0) out->assign(reinterpret_cast<const char*>(reader.At(start + consumed)), count);
    consumed += count;
    return true;
  }
  // A signed element count read from the chunk: false when it is negative
  // or when `count` elements of at least `min_bytes` each cannot fit in the
  // bytes the chunk has left (refused before anything is allocated).
  bool Count(size_t min_bytes, size_t* out) {
    int32_t count = 0;
    if (!I32(&count) || count < 0) return false;
    if (min_bytes != 0 && static_cast<size_t>(count) > Left() / min_bytes) return false;
    *out = static_cast<size_t>(count);
    return true;
  }
};

// The chunk header at `at`: false when it does not fit, its length is
// under the header's 8 bytes or the chunk reaches past the buffer.
inline bool ChunkAt(const ChunkBytes& reader, size_t at, uint32_t* tag, uint32_t* length) {
  if (!reader.U32(at, tag) || !reader.U32(at + 4, length)) return false;
  return *length >= kChunkHeaderBytes && reader.Fits(at, *length);
}

inline size_t RoundUpChunk(size_t value) { return (value + kChunkAlignment - 1) / kChunkAlignment * kChunkAlignment; }

}  // namespace md
