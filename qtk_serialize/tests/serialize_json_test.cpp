/*
 * Pins down how the JSON reader and writer treat values: number ranges and conversions, string
 * encodings, cached output, cursor movement and damaged text. Most tests write or read a Sample
 * through the two helpers, which use a fresh writer or reader per call, while the cursor test
 * calls the writer and reader directly. Sample's fields are all optional, so a member of the wrong
 * type costs only that field and the read still succeeds; text that does not parse or has no
 * object at its root makes it fail.
 */
#include "qtk_serialize/serialize_json.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <random>
#include <string>

namespace {

// Field order matters here: i32 must come first for the indented-text check, and the 64-bit and
// floating fields need a later member because the checks look for a comma after the value.
struct Sample : Serialize::Serializable {
  SERIALIZE_RECORD(Sample)
  Serialize::Field<int32_t> i32{"i32"};
  Serialize::Field<int64_t> i64{"i64"};
  Serialize::Field<uint64_t> u64{"u64"};
  Serialize::Field<char> ch{"ch"};
  Serialize::Field<uint16_t> u16{"u16"};
  Serialize::Field<bool> flag{"flag"};
  Serialize::Field<float> f32{"f32"};
  Serialize::Field<double> f64{"f64"};
  Serialize::Field<std::string> text{"text"};
  Serialize::Field<std::u16string> wide{"wide"};
  Serialize::Array<uint32_t> ids{"ids"};
  Serialize::Array<std::string> tags{"tags"};
};

std::string SerializeJsonWrite(Serialize::Serializable* record) {
  Serialize::JsonWriter writer;
  EXPECT_TRUE(Serialize::WriteRecord(record, &writer));
  const char* text = writer.GetText(false);
  return text != nullptr ? text : "";
}

bool SerializeJsonRead(const std::string& text, Serialize::Serializable* record) {
  Serialize::JsonReader reader(text.c_str());
  return Serialize::ReadRecord(record, &reader);
}

TEST(SerializeJson, SixtyFourBitIntegersRoundTripExactly) {
  // u64 is written as the signed number with the same bits: 2^63 becomes -9223372036854775808 and
  // UINT64_MAX becomes -1, and reading turns them back.
  struct Case {
    int64_t i64;
    uint64_t u64;
    const char* i64_text;
    const char* u64_text;
  } cases[] = {
      {(int64_t{1} << 53) + 1, (uint64_t{1} << 53) + 1, "9007199254740993", "9007199254740993"},
      {INT64_MIN, UINT64_MAX, "-9223372036854775808", "-1"},
      {INT64_MAX, uint64_t{1} << 63, "9223372036854775807", "-9223372036854775808"},
      {-1, 0, "-1", "0"},
  };
  for (const Case& c : cases) {
    Sample out;
    out.i64 = c.i64;
    out.u64 = c.u64;
    const std::string json = SerializeJsonWrite(&out);
    // The comma ends the match, so -1 cannot be taken for the start of a longer number.
    EXPECT_NE(json.find(std::string("\"i64\":") + c.i64_text + ","), std::string::npos) << json;
    EXPECT_NE(json.find(std::string("\"u64\":") + c.u64_text + ","), std::string::npos) << json;
    Sample in;
    ASSERT_TRUE(SerializeJsonRead(json, &in));
    EXPECT_EQ(in.i64, c.i64);
    EXPECT_EQ(in.u64, c.u64);
  }
}

TEST(SerializeJson, ReadingConvertsAndChecksTypes) {
  Sample s;
  s.i32 = 11;
  s.text = "old";
  s.flag = true;
  ASSERT_TRUE(
      SerializeJsonRead("{\"I32\":3.9,\"F64\":3.9,\"F32\":1e300,\"CH\":300,\"u16\":-1,\"text\":5,\"flag\":1}", &s));
  EXPECT_EQ(s.i32, 3);  // case-insensitive key, truncated
  EXPECT_EQ(s.f64, 3.9);
  EXPECT_TRUE(isinf(s.f32.get()));  // out of float range: infinity
  // 300 keeps its low eight bits: 300 - 256 = 44.
  EXPECT_EQ(s.ch, static_cast<char>(300 & 0xFF));
  EXPECT_EQ(s.u16, 0xFFFF);
  EXPECT_EQ(s.text.get(), "old");  // a number is not a string
  EXPECT_TRUE(s.flag);             // a number is not a boolean

  ASSERT_TRUE(SerializeJsonRead("{\"i32\":\"12\",\"text\":\"new\",\"flag\":false}", &s));
  EXPECT_EQ(s.i32, 3);  // a string is not a number: unchanged
  EXPECT_EQ(s.text.get(), "new");
  EXPECT_FALSE(s.flag);
}

// A \u0000 escape in a key or string makes the whole text unreadable
// rather than filing a value under a shorter key or cutting a string.
TEST(SerializeJson, NulEscapeIsRefused) {
  Sample s;
  s.i32 = 7;
  s.text = "old";
  EXPECT_FALSE(SerializeJsonRead(R"({"i32\u0000x":42})", &s));
  EXPECT_FALSE(SerializeJsonRead(R"({"i32":1,"text":"a\u0000b"})", &s));
  // i32 keeps 7 although its 1 precedes the bad escape in the second text, so nothing is assigned
  // before the whole text has parsed.
  EXPECT_EQ(s.i32, 7);
  EXPECT_EQ(s.text.get(), "old");
  // Here the JSON holds two backslashes, an escaped backslash followed by plain u0000, so it is
  // accepted.
  ASSERT_TRUE(SerializeJsonRead("{\"i32\":1,\"text\":\"a\\\\u0000b\"}", &s));
  EXPECT_EQ(s.text.get(), "a\\u0000b");
}

TEST(SerializeJson, DoublesNanAndTrailingText) {
  Sample s;
  s.f64 = 0.1;
  EXPECT_NE(SerializeJsonWrite(&s).find("\"f64\":0.1,"), std::string::npos);
  s.f64 = NAN;
  EXPECT_NE(SerializeJsonWrite(&s).find("\"f64\":null,"), std::string::npos);
  s.f32 = 0.1f;
  // Floats are printed as doubles: 0.1f widened is about 0.10000000149011612.
  EXPECT_NE(SerializeJsonWrite(&s).find("\"f32\":0.10000000149011612,"), std::string::npos);

  Sample in;
  // Parsing stops at the brace that closes the root; what follows is ignored.
  EXPECT_TRUE(SerializeJsonRead("{\"i32\":7} and more {", &in));
  EXPECT_EQ(in.i32, 7);
  EXPECT_TRUE(SerializeJsonRead("{\"f64\":null}", &in));  // null is not a number
  EXPECT_EQ(in.f64, 0.0);
}

TEST(SerializeJson, WideStrings) {
  Sample s;
  s.wide = u"a\u00e9\u4e2d";
  const std::string json = SerializeJsonWrite(&s);
  EXPECT_NE(json.find("\"wide\":\"a\xC3\xA9\xE4\xB8\xAD\""), std::string::npos) << json;
  Sample in;
  ASSERT_TRUE(SerializeJsonRead(json, &in));
  EXPECT_EQ(in.wide.get(), u"a\u00e9\u4e2d");
  // Four-byte sequences end the text of a wide string.
  ASSERT_TRUE(SerializeJsonRead("{\"wide\":\"ab\xF0\x9F\x98\x80z\"}", &in));
  EXPECT_EQ(in.wide.get(), u"ab");
}

TEST(SerializeJson, WriterTextIsCachedPerRoot) {
  Sample s;
  s.i32 = 1;
  Serialize::JsonWriter writer;
  EXPECT_EQ(writer.GetText(false), nullptr);
  ASSERT_TRUE(Serialize::WriteRecord(&s, &writer));
  const char* first = writer.GetText(false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(writer.GetText(true), first);  // the stored text, whatever the flag
  s.i32 = 2;
  ASSERT_TRUE(Serialize::WriteRecord(&s, &writer));  // a new root: printed again
  const char* second = writer.GetText(true);
  ASSERT_NE(second, nullptr);
  // rfind with position 0 tests for a prefix; indented output has a tab before the name and
  // another after the colon.
  EXPECT_EQ(std::string(second).rfind("{\n\t\"i32\":\t2,\n", 0), 0u) << second;
}

TEST(SerializeJson, CursorOperationsOutsideAnyNodeFail) {
  Serialize::FieldNode f{nullptr, 0, Serialize::kFieldInt32, "x", nullptr};
  Serialize::JsonWriter writer;
  EXPECT_FALSE(writer.WriteInt32(&f, 1));
  EXPECT_FALSE(writer.WriteCString(&f, "a"));
  EXPECT_FALSE(writer.Leave());
  EXPECT_FALSE(writer.EnterIndex(&f, 0));
  EXPECT_FALSE(writer.Enter(&f, 3));
  ASSERT_TRUE(writer.Enter(&f, Serialize::kContainerObject));
  EXPECT_FALSE(writer.EnterIndex(&f, 0));         // not an array
  EXPECT_TRUE(writer.WriteCString(&f, nullptr));  // adds nothing
  Serialize::FieldNode unnamed{nullptr, 0, Serialize::kFieldInt32, nullptr, nullptr};
  EXPECT_FALSE(writer.WriteInt32(&unnamed, 1));  // an object member needs a name
  // None of the refused calls left a trace in the object.
  EXPECT_STREQ(writer.GetText(false), "{}");

  Serialize::JsonReader reader("[1,[2,3],{\"k\":4}]");
  int64_t v = 0;
  EXPECT_FALSE(reader.ReadInt64(&f, &v));
  EXPECT_FALSE(reader.EnterIndex(&f, 0));
  EXPECT_EQ(reader.ArraySize(&f), 0);
  EXPECT_FALSE(reader.Enter(&f, Serialize::kContainerObject));  // root is an array
  ASSERT_TRUE(reader.Enter(&f, Serialize::kContainerArray));
  EXPECT_EQ(reader.ArraySize(&f), 3);
  EXPECT_FALSE(reader.EnterIndex(&f, 3));
  // An index that is negative as a signed 32-bit number must be refused too.
  EXPECT_FALSE(reader.EnterIndex(&f, 0x80000000u));
  ASSERT_TRUE(reader.EnterIndex(&f, 1));
  ASSERT_TRUE(reader.EnterIndex(&f, 1));
  // A cursor on a number reads that number whatever name f carries; on an object f's name "x"
  // picks the member, which is why the read in {"k":4} fails.
  EXPECT_TRUE(reader.ReadInt64(&f, &v));
  EXPECT_EQ(v, 3);
  EXPECT_TRUE(reader.Leave());
  EXPECT_TRUE(reader.Leave());
  ASSERT_TRUE(reader.EnterIndex(&f, 2));
  EXPECT_FALSE(reader.ReadInt64(&f, &v));  // object without "x"
  ASSERT_TRUE(reader.EnterName(&f, "K"));
  EXPECT_TRUE(reader.ReadInt64(&f, &v));
  EXPECT_EQ(v, 4);
  // Going back to earlier indices after later ones still finds them.
  EXPECT_TRUE(reader.Leave());
  EXPECT_TRUE(reader.Leave());
  ASSERT_TRUE(reader.EnterIndex(&f, 0));
  EXPECT_TRUE(reader.ReadInt64(&f, &v));
  EXPECT_EQ(v, 1);
}

TEST(SerializeJson, LongArraysRead) {
  std::string json = "{\"ids\":[";
  const uint32_t n = 20000;
  for (uint32_t i = 0; i < n; ++i) json += std::to_string(i) + (i + 1 < n ? "," : "]}");
  Sample s;
  ASSERT_TRUE(SerializeJsonRead(json, &s));
  ASSERT_EQ(s.ids->size(), n);
  EXPECT_EQ(s.ids.items()[n - 1], n - 1);
}

TEST(SerializeJson, UntrustedTextNeverCrashes) {
  Sample seed;
  seed.i32 = -5;
  seed.i64 = (int64_t{1} << 60) + 3;
  seed.text = "t\"e\\x";
  seed.ids->assign({1, 2, 3});
  seed.tags->assign({"a", "b"});
  seed.wide = u"w";
  const std::string valid = SerializeJsonWrite(&seed);

  // Every truncation.
  for (size_t len = 0; len < valid.size(); ++len) {
    Sample s;
    EXPECT_FALSE(SerializeJsonRead(valid.substr(0, len), &s)) << valid.substr(0, len);
  }
  // Random byte changes: any result, no crash (the sanitizers watch).
  std::mt19937 rng(12345);
  const char alphabet[] = "{}[]\",:-0123456789.eEtrufalsn\\ x\x01\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string text = valid;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // sizeof counts the string's ending NUL, so subtracting 1 keeps NUL out of the edits; a NUL
      // would cut the text short at c_str().
      text[rng() % text.size()] = alphabet[rng() % (sizeof(alphabet) - 1)];
    }
    Sample s;
    SerializeJsonRead(text, &s);
  }
  // Wrong kinds everywhere.
  Sample s;
  EXPECT_TRUE(SerializeJsonRead(
      "{\"i32\":[1],\"i64\":{},\"text\":[],\"ids\":{\"a\":1},\"tags\":\"x\",\"wide\":7,\"flag\":null}", &s));
  // Deep nesting fails to parse.
  std::string deep = "{\"ids\":";
  // 5000 nested arrays must give a parse failure, not deep recursion.
  deep += std::string(5000, '[') + std::string(5000, ']') + "}";
  EXPECT_FALSE(SerializeJsonRead(deep, &s));
}

}  // namespace
