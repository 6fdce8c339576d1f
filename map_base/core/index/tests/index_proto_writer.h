// A small protobuf writer for the index data of the tests and the fuzz
// corpus: varints, fixed32 floats and length-delimited fields, enough to
// build IndexProtocol messages by hand (also broken ones).
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace indextest {

class ProtoWriter {
 public:
  ProtoWriter& Varint(uint32_t tag, uint64_t value) {
    Key(tag, 0);
    Raw(value);
    return *this;
  }
  ProtoWriter& Float(uint32_t tag, float value) {
    Key(tag, 5);
    uint32_t bits = 0;
    memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    return *this;
  }
  ProtoWriter& Bytes(uint32_t tag, const std::string& value) {
    Key(tag, 2);
    Raw(value.size());
    bytes_ += value;
    return *this;
  }
  ProtoWriter& Message(uint32_t tag, const ProtoWriter& inner) { return Bytes(tag, inner.str()); }
  const std::string& str() const { return bytes_; }

 private:
  void Key(uint32_t tag, uint32_t wire) { Raw((static_cast<uint64_t>(tag) << 3) | wire); }
  void Raw(uint64_t value) {
    while (value >= 0x80) {
      bytes_.push_back(static_cast<char>((value & 0x7F) | 0x80));
      value >>= 7;
    }
    bytes_.push_back(static_cast<char>(value));
  }
  std::string bytes_;
};

// A tile index block (tags 1-5 always written).
inline ProtoWriter TileBlock(int32_t rows, int32_t columns, uint64_t key) {
  ProtoWriter block;
  block.Varint(1, 0).Varint(2, 0).Varint(3, static_cast<uint32_t>(rows)).Varint(4, static_cast<uint32_t>(columns));
  block.Varint(5, key);
  return block;
}

// A layer with tags 1 and 2.
inline ProtoWriter Layer() {
  ProtoWriter layer;
  layer.Varint(1, 0).Varint(2, 0);
  return layer;
}

// The root message around layers.
inline std::string Root(const std::vector<ProtoWriter>& layers) {
  ProtoWriter root;
  root.Varint(1, 1).Varint(2, 1);
  for (const ProtoWriter& layer : layers) root.Message(3, layer);
  return root.str();
}

// Interleaves the bits of the longitude (even) and latitude (odd) words.
inline uint64_t Morton(uint32_t longitude, uint32_t latitude) {
  uint64_t code = 0;
  for (int i = 0; i < 32; ++i) {
    code |= static_cast<uint64_t>((longitude >> i) & 1u) << (2 * i);
    code |= static_cast<uint64_t>((latitude >> i) & 1u) << (2 * i + 1);
  }
  return code;
}

}  // namespace indextest
