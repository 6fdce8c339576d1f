// Test support: version answers written in protobuf wire form by hand, so
// that tests can also write what no encoder would (too many entries, a text
// over its bound, cut messages).
#pragma once

#include <stdint.h>

#include <string>

namespace global_version_test {

inline void Varint(uint64_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

inline void Field(uint32_t number, uint64_t value, std::string* out) {
  if (value == 0) return;
  Varint(number << 3, out);
  Varint(value, out);
}

inline void Bytes(uint32_t number, const std::string& bytes, std::string* out) {
  Varint((number << 3) | 2, out);
  Varint(bytes.size(), out);
  out->append(bytes);
}

// One versions entry of the answer.
inline std::string Entry(int32_t dataType, uint64_t version, uint32_t layerId = 0, uint32_t subLayerId = 0) {
  std::string item;
  // int32 is written sign-extended to 64 bits.
  Field(1, static_cast<uint64_t>(static_cast<int64_t>(dataType)), &item);
  Field(2, version, &item);
  Field(3, layerId, &item);
  Field(4, subLayerId, &item);
  std::string out;
  Bytes(1, item, &out);
  return out;
}

inline std::string LaneVersion(const std::string& text) {
  std::string out;
  Bytes(2, text, &out);
  return out;
}

}  // namespace global_version_test
