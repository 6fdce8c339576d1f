// Wire bytes of parking status answers for the tests and the fuzz seeds.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace parking_test {

inline void Varint(std::string* out, uint64_t value) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

inline void Bytes(std::string* out, uint32_t tag, const std::string& bytes) {
  Varint(out, (static_cast<uint64_t>(tag) << 3) | 2);
  Varint(out, bytes.size());
  out->append(bytes);
}

inline void Number(std::string* out, uint32_t tag, uint64_t value) {
  Varint(out, static_cast<uint64_t>(tag) << 3);
  Varint(out, value);
}

struct Style {
  uint64_t style_key = 0;
  std::vector<std::string> ids;
  bool with_value = true;
  // Pairs with both texts (false: a pair missing its second text).
  int pairs = 0;
  bool complete_pairs = true;
};

inline std::string EncodeStyle(const Style& style) {
  std::string out;
  // Ids first: the decoder must not depend on field order.
  for (const std::string& id : style.ids) Bytes(&out, 3, id);
  Number(&out, 1, style.style_key);
  if (style.with_value) Number(&out, 2, 5);
  for (int i = 0; i < style.pairs; ++i) {
    std::string pair;
    Bytes(&pair, 1, "a");
    if (style.complete_pairs) Bytes(&pair, 2, "b");
    Bytes(&out, 4, pair);
  }
  return out;
}

inline std::string EncodeResponse(const std::vector<Style>& styles, bool with_heads = true) {
  std::string out;
  if (with_heads) {
    Bytes(&out, 1, "ok");
    Bytes(&out, 2, "v1");
  }
  for (const Style& style : styles) Bytes(&out, 3, EncodeStyle(style));
  return out;
}

}  // namespace parking_test
