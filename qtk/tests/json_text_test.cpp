// The strict JSON text check: one value with white space around it, every
// object's keys distinct, no raw control or NUL bytes in strings, a bounded
// depth; each refusal names its offset and cause.
#include "qtk/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonTextTest, OneValueWithDistinctKeysPassesAndAnythingElseIsRefused) {
  const struct {
    // A std::string, not a C string, so that rows can hold NUL bytes. The 13-byte row is 10 bytes
    // of JSON, a NUL at offset 10 and two more bytes.
    std::string text;
    bool json;
    // Offsets count bytes from 0: six bytes precede the first NUL in the row with 33 of them,
    // hence "offset 6".
    const char* reason;  // a part of the reason
  } kTable[] = {
      {"{\"code\":\"1\"}", true, ""},
      {" \t\r\n[1, 2.5e3, -0, true, false, null, \"\\u00e9\"] \n", true, ""},
      {"{\"a\":{\"a\":1},\"b\":[{\"a\":1},{\"a\":2}]}", true, ""},  // the same key in different objects
      {"\"text\"", true, ""},
      {"12", true, ""},
      {std::string("{\"code") + std::string(33, '\0') + "\":\"1\"}", false, "offset 6"},
      {"{\"code\":\"1\"}garbage", false, "offset 12: bytes after the value"},
      {std::string("{\"code\":1}\0{}", 13), false, "offset 10: bytes after the value"},
      {"{\"code\":1}{\"code\":1}", false, "bytes after the value"},
      {"{\"code\":1,\"code\":2}", false, "the key \"code\" is given twice"},
      {"{\"a\":{\"b\":1,\"b\":1}}", false, "the key \"b\" is given twice"},
      {"{\"a\":\"tab\there\"}", false, "offset"},
      {"{\"a\":NaN}", false, "offset 5"},
      {"{\"a\":1,}", false, "offset"},
      {"{'a':1}", false, "offset 1"},
      {"\xff\xfe", false, "offset 0"},
      {"{\"a\":\"\xc3\"}", false, "offset"},
      {"", false, "no text"},
      {"   ", false, "offset"},
  };
  for (const auto& row : kTable) {
    std::string reason;
    EXPECT_EQ(row.json, qtk::CheckJsonText(row.text, &reason)) << row.text;
    // An empty expected part is found in any reason, so for accepted rows the next check is the
    // one that counts.
    EXPECT_NE(std::string::npos, reason.find(row.reason)) << row.text << ": " << reason;
    if (row.json) EXPECT_TRUE(reason.empty()) << reason;
  }
}

TEST(JsonTextTest, ATerminatingNulIsTakenOnlyWhenAllowedAndOnlyAsTheLastByte) {
  // The explicit length keeps the NUL: 7 bytes of JSON plus one terminator. The 9-byte text below
  // has two, and the first of them is not the last byte, so it is refused even with the rule on.
  const std::string terminated("{\"a\":1}\0", 8);
  const auto* bytes = reinterpret_cast<const uint8_t*>(terminated.data());
  qtk::JsonTextRules rules;
  EXPECT_FALSE(qtk::CheckJsonText(bytes, terminated.size(), rules, nullptr));
  rules.terminatorAllowed = true;
  EXPECT_TRUE(qtk::CheckJsonText(bytes, terminated.size(), rules, nullptr));
  const std::string twice("{\"a\":1}\0\0", 9);
  EXPECT_FALSE(qtk::CheckJsonText(reinterpret_cast<const uint8_t*>(twice.data()), twice.size(), rules, nullptr));
  // A null pointer with a non-zero length must be refused without being read.
  EXPECT_FALSE(qtk::CheckJsonText(nullptr, 4, rules, nullptr));
}

TEST(JsonTextTest, NestingIsBounded) {
  // A depth of 3 gives "[[[]]]", so the text is valid JSON and only its depth can cause a refusal.
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(qtk::CheckJsonText(nested(qtk::kJsonTextMaxDepth)));
  std::string reason;
  EXPECT_FALSE(qtk::CheckJsonText(nested(qtk::kJsonTextMaxDepth + 1), &reason));
  EXPECT_NE(std::string::npos, reason.find("nested too deep")) << reason;
  // A very long run of openings must come back as a plain refusal, without using up the stack.
  EXPECT_FALSE(qtk::CheckJsonText(std::string(100000, '{')));
}

}  // namespace
