// Test-side writer of style-rule files: protobuf wire bytes of card rules
// and of the file's other rule lists.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace orvo_common {
namespace testing {

inline void putVarint(std::string* out, uint64_t v) {
  while (v >= 0x80) {
    out->push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out->push_back(static_cast<char>(v));
}

inline void putVarintField(std::string* out, uint32_t field, uint64_t v) {
  putVarint(out, uint64_t{field} << 3);
  putVarint(out, v);
}

inline void putBytesField(std::string* out, uint32_t field, const std::string& bytes) {
  putVarint(out, (uint64_t{field} << 3) | 2);
  putVarint(out, bytes.size());
  out->append(bytes);
}

// A rule of mainKey, subKey and ttag (a negative key is written as its
// 64-bit sign extension, as protobuf writes int32).
inline std::string ruleBytes(int32_t mainKey, int32_t subKey, uint32_t ttag) {
  std::string rule;
  putVarintField(&rule, 1, static_cast<uint64_t>(static_cast<int64_t>(mainKey)));
  putVarintField(&rule, 2, static_cast<uint64_t>(static_cast<int64_t>(subKey)));
  putVarintField(&rule, 3, ttag);
  return rule;
}

struct CardRuleSpec {
  int32_t mainKey;
  int32_t subKey;
  uint32_t ttag;
};

// A file of the card rules, with a line rule (field 2) before them.
inline std::vector<uint8_t> styleRuleFileBytes(const std::vector<CardRuleSpec>& cards) {
  std::string file;
  putBytesField(&file, 2, ruleBytes(1, 1, 99));
  for (const CardRuleSpec& c : cards) putBytesField(&file, 1, ruleBytes(c.mainKey, c.subKey, c.ttag));
  return std::vector<uint8_t>(file.begin(), file.end());
}

}  // namespace testing
}  // namespace orvo_common
