// A small writer of vector-tile bytes for the reader's tests: fields by
// number and wire type, packed varints, zig-zag values and geometry
// commands.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace mvt_test {

using Bytes = std::string;

// Emits seven bits a byte, lowest group first, with 0x80 set on every byte but the last: 300
// becomes 0xac 0x02. Zero skips the loop and still gives one byte, and a value with its top bit
// set gives ten.
inline void Varint(Bytes* out, uint64_t v) {
  while (v >= 0x80) {
    out->push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out->push_back(static_cast<char>(v));
}
// The field number is widened to 64 bits before the shift, so a large one keeps its top bits.
// Field 3 with wire type 2 gives the single byte 0x1a.
inline void Key(Bytes* out, uint32_t field, uint32_t wire) { Varint(out, (static_cast<uint64_t>(field) << 3) | wire); }
inline void VarintField(Bytes* out, uint32_t field, uint64_t v) {
  Key(out, field, 0);
  Varint(out, v);
}
inline void BytesField(Bytes* out, uint32_t field, const Bytes& bytes) {
  Key(out, field, 2);
  Varint(out, bytes.size());
  out->append(bytes);
}
inline void Fixed32Field(Bytes* out, uint32_t field, float f) {
  Key(out, field, 5);
  uint32_t raw = 0;
  // Copies the bit pattern, where a cast would convert the number.
  memcpy(&raw, &f, sizeof raw);
  // The shifts put the lowest byte first whatever the host's byte order: 1.5f is 0x3fc00000 and is
  // written 00 00 c0 3f.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((raw >> (8 * i)) & 0xff));
}
// The right shift spreads the sign, so a negative value has its doubled bits flipped: 3 gives 6
// and -3 gives 5. Small deltas of either sign thus stay short as varints.
inline uint32_t ZigZag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
// The count sits above the three bits of the id: Command(2, 3) is 26. It is not checked against
// the parameters that follow, so a test can claim more points than it writes.
inline uint32_t Command(uint32_t id, uint32_t count) { return (count << 3) | id; }
inline Bytes Packed(const std::vector<uint32_t>& values) {
  Bytes out;
  for (uint32_t v : values) Varint(&out, v);
  return out;
}

// A feature: id (none when negative), type, tags and geometry.
inline Bytes Feature(int64_t id, uint32_t type, const std::vector<uint32_t>& tags,
                     const std::vector<uint32_t>& geometry) {
  Bytes out;
  if (id >= 0) VarintField(&out, 1, static_cast<uint64_t>(id));
  // Without tags the field is left out altogether, while the geometry field below is written even
  // when it is empty.
  if (!tags.empty()) BytesField(&out, 2, Packed(tags));
  VarintField(&out, 3, type);
  BytesField(&out, 4, Packed(geometry));
  return out;
}

// A layer: name, features, keys, values (already encoded), and the extent
// and version when not negative.
inline Bytes Layer(const std::string& name, const std::vector<Bytes>& features, const std::vector<std::string>& keys,
                   const std::vector<Bytes>& values, int64_t extent = -1, int64_t version = -1) {
  Bytes out;
  BytesField(&out, 1, name);
  for (const Bytes& f : features) BytesField(&out, 2, f);
  for (const std::string& k : keys) BytesField(&out, 3, k);
  for (const Bytes& v : values) BytesField(&out, 4, v);
  // Zero counts as a given value and is written, which is how a test gets a layer of extent 0.
  if (extent >= 0) VarintField(&out, 5, static_cast<uint64_t>(extent));
  if (version >= 0) VarintField(&out, 15, static_cast<uint64_t>(version));
  return out;
}

inline Bytes Tile(const std::vector<Bytes>& layers) {
  Bytes out;
  for (const Bytes& l : layers) BytesField(&out, 3, l);
  return out;
}

inline Bytes StringValue(const std::string& s) {
  Bytes out;
  BytesField(&out, 1, s);
  return out;
}
inline Bytes VarintValue(uint32_t field, uint64_t v) {
  Bytes out;
  VarintField(&out, field, v);
  return out;
}
inline Bytes FloatValue(float f) {
  Bytes out;
  Fixed32Field(&out, 2, f);
  return out;
}

}  // namespace mvt_test
