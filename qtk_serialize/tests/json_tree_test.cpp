/*
 * Exercises the tree helpers by parsing texts or creating nodes, walking them by key or index, and
 * comparing the integers and the printed text that come back. Many numbers lie beyond 2^53, where
 * a double can no longer hold each integer, so a value that passed through a double shows up as a
 * wrong digit. Each test builds its own trees and frees them from the root with cJSON_Delete; no
 * state is shared between tests.
 */
#include "qtk_serialize/json_tree.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <string>

namespace {

// Copies the printed text into a std::string and frees the original, so callers can compare
// without owning anything. A null result becomes "<null>", which differs from the "null" printed
// for a JSON null.
std::string JsonTreePrinted(const cJSON* node, bool formatted = false) {
  char* text = Serialize::JsonPrint(node, formatted);
  std::string result = text != nullptr ? text : "<null>";
  Serialize::JsonFreeText(text);
  return result;
}

// As a double, 2^53 + 1 rounds to 9007199254740992. The row without a fraction must therefore keep
// its last digit 3, while the one ending in ".0" is expected to lose it.
TEST(JsonTreeParse, IntegersAreExactAndOthersTruncateWithSaturation) {
  struct Case {
    const char* text;
    int64_t integer;
  } cases[] = {
      {"9007199254740993", (int64_t{1} << 53) + 1},
      {"-9007199254740993", -(int64_t{1} << 53) - 1},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775806", INT64_MAX - 1},
      {"18446744073709551615", INT64_MAX},  // beyond 64 bits: saturated
      {"-99999999999999999999", INT64_MIN},
      {"-0", 0},
      {"007", 7},
      {"3.9", 3},
      {"-3.9", -3},
      {"1.5e3", 1500},
      {"1E2", 100},
      {"2e-1", 0},
      {"1e400", INT64_MAX},
      {"-1e400", INT64_MIN},
      {"9007199254740993.0", int64_t{1} << 53},  // a fraction: from the double
      {"true", 1},
      {"false", 0},
      {"null", 0},
      {"\"12\"", 0},
  };
  for (const Case& c : cases) {
    cJSON* node = Serialize::JsonParse(c.text);
    // JsonInt64 would be handed a null node otherwise, so a failed parse ends the test here and
    // names the text.
    ASSERT_NE(node, nullptr) << c.text;
    EXPECT_EQ(Serialize::JsonInt64(node), c.integer) << c.text;
    cJSON_Delete(node);
  }
}

TEST(JsonTreeParse, NumbersAreMatchedAcrossStringsKeysAndNesting) {
  // Keys and strings holding digits, minus signs and escaped quotes must not
  // shift the pairing of number tokens and nodes.
  const char* text =
      "{\"a\\\"1-2\": 9007199254740993, \"b-2\": [-1, 2e2, \"x-9\\\\\", 9223372036854775807,"
      " {\"3\": -9223372036854775807}], \"\\u0031\": [[1234567890123456789]],"
      " \"t\": true, \"n\": null} trailing 123456789012345678";
  // The digits after the closing brace belong to no node: the parse must succeed and leave them
  // out of the pairing.
  cJSON* root = Serialize::JsonParse(text);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Serialize::JsonInt64(Serialize::JsonMember(root, "a\"1-2")), (int64_t{1} << 53) + 1);
  cJSON* b = Serialize::JsonMember(root, "B-2");  // case-insensitive
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Serialize::JsonInt64(cJSON_GetArrayItem(b, 0)), -1);
  EXPECT_EQ(Serialize::JsonInt64(cJSON_GetArrayItem(b, 1)), 200);
  // Index 2 is the string "x-9\\", whose last quote follows an escaped backslash and so ends it.
  // Counting its 9 as a number, or reading on past that quote, would give this node the wrong
  // integer.
  EXPECT_EQ(Serialize::JsonInt64(cJSON_GetArrayItem(b, 3)), INT64_MAX);
  // This is one above INT64_MIN; as a double it would round to -2^63 and read back as INT64_MIN.
  EXPECT_EQ(Serialize::JsonInt64(Serialize::JsonMember(cJSON_GetArrayItem(b, 4), "3")), -INT64_MAX);
  cJSON* one = Serialize::JsonMember(root, "1");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(Serialize::JsonInt64(cJSON_GetArrayItem(cJSON_GetArrayItem(one, 0), 0)), 1234567890123456789);
  EXPECT_EQ(JsonTreePrinted(root),
            "{\"a\\\"1-2\":9007199254740993,\"b-2\":[-1,200,\"x-9\\\\\",9223372036854775807,"
            "{\"3\":-9223372036854775807}],\"1\":[[1234567890123456789]],\"t\":true,\"n\":null}");
  cJSON_Delete(root);

  // A top-level number stops where the value ends.
  root = Serialize::JsonParse("12345678901234567-5");
  ASSERT_NE(root, nullptr);
  // Between 2^53 and 2^54 doubles hold only even integers, so this odd value also proves that the
  // digits were read exactly up to the second minus sign.
  EXPECT_EQ(Serialize::JsonInt64(root), 12345678901234567);
  cJSON_Delete(root);
}

TEST(JsonTreeParse, BadTextGivesNull) {
  // One level past the limit of 1000 and properly closed, so depth is the only reason to refuse
  // it; ok_depth is the same shape one level shallower.
  std::string deep(1001, '[');
  deep += std::string(1001, ']');
  std::string ok_depth(1000, '[');
  ok_depth += std::string(1000, ']');
  // In "[01x]" and "[1.x]" the x is what fails, since neither a comma nor a bracket follows the
  // number. A leading zero alone is accepted, as "007" shows above.
  for (const std::string& text :
       {std::string(""), std::string("{"), std::string("{\"a\":"), std::string("[1,"), std::string("\"abc"),
        std::string("{\"a\":1,}"), std::string("-"), std::string("[01x]"), std::string("[1.x]"),
        std::string("{\"a\":\"\\"), std::string("tru"), deep}) {
    cJSON* node = Serialize::JsonParse(text.c_str());
    EXPECT_EQ(node, nullptr) << text.substr(0, 20);
    cJSON_Delete(node);
  }
  EXPECT_EQ(Serialize::JsonParse(nullptr), nullptr);
  cJSON* node = Serialize::JsonParse(ok_depth.c_str());
  EXPECT_NE(node, nullptr);
  cJSON_Delete(node);
}

// Strings are C strings: a \u0000 escape would cut a string or turn a key
// into another key, so the whole text is refused. An escaped backslash
// before "u0000" is plain text.
TEST(JsonTreeParse, NulEscapeIsRefused) {
  // Raw literals pass the backslashes on unchanged, so the parser itself meets the escape: in a
  // value, in a key, at the top level and nested.
  for (const char* text : {R"(["\u0000"])", R"({"foo\u0000bar":42})", R"({"a":"x\u0000"})", R"("\u0000")",
                           R"({"a":["ok",{"\u0000":1}]})"}) {
    cJSON* node = Serialize::JsonParse(text);
    EXPECT_EQ(node, nullptr) << text;
    cJSON_Delete(node);
  }
  cJSON* node = Serialize::JsonParse(R"({"k\\u0000":"\\u0000","n":"\u0001"})");
  ASSERT_NE(node, nullptr);
  const cJSON* member = Serialize::JsonMember(node, "k\\u0000");
  ASSERT_NE(member, nullptr);
  EXPECT_STREQ(member->valuestring, "\\u0000");
  EXPECT_STREQ(Serialize::JsonMember(node, "n")->valuestring, "\x01");
  cJSON_Delete(node);
}

TEST(JsonTreeParse, EveryTruncationOfAValidTextIsHandled) {
  const std::string text =
      "{\"id\": -9007199254740993, \"s\": \"a\\u00e9\\\"b\", \"arr\": [1, 2.5e-3, {\"k\": [true, null]}]}";
  // The bound includes the full length, so the last round parses the whole text; each shorter
  // prefix lacks the closing brace and must give null.
  for (size_t len = 0; len <= text.size(); ++len) {
    const std::string cut = text.substr(0, len);
    cJSON* node = Serialize::JsonParse(cut.c_str());
    if (len == text.size()) {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(Serialize::JsonInt64(Serialize::JsonMember(node, "id")), -(int64_t{1} << 53) - 1);
    } else {
      EXPECT_EQ(node, nullptr) << cut;
    }
    cJSON_Delete(node);
  }
}

TEST(JsonTreePrint, NumberRules) {
  // Short text is kept where it reads back exactly (0.1, not 0.10000000000000001). Whole values in
  // the 64-bit range print as integers, which drops the sign of -0.0, while 1e19 lies outside it
  // and keeps an exponent.
  struct Case {
    double value;
    const char* printed;
  } doubles[] = {
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {3.0, "3"},
      {-0.0, "0"},
      {1e18, "1000000000000000000"},
      {9223372036854775808.0, "9223372036854775807"},  // 2^63: the saturated integer
      {-9223372036854775808.0, "-9223372036854775808"},
      {1e19, "1e+19"},
      {1.0 / 3.0, "0.33333333333333331"},  // needs 17 digits to read back
      {1e-300, "1e-300"},                  // a tiny value is not printed as 0
      {1.0000000000000002, "1.0000000000000002"},
      {NAN, "null"},
      {INFINITY, "null"},
      {-INFINITY, "null"},
  };
  for (const Case& c : doubles) {
    cJSON* node = cJSON_CreateNumber(c.value);
    EXPECT_EQ(JsonTreePrinted(node), c.printed) << c.value;
    cJSON_Delete(node);
  }
  // INT64_MAX and INT64_MAX - 1 both round to 2^63 as doubles, so only the stored integer can tell
  // them apart.
  const int64_t integers[] = {0, -1, (int64_t{1} << 53) + 1, INT64_MAX, INT64_MIN, INT64_MAX - 1};
  for (int64_t v : integers) {
    cJSON* node = Serialize::JsonCreateInt64(v);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Serialize::JsonInt64(node), v);
    EXPECT_EQ(JsonTreePrinted(node), std::to_string(v));
    cJSON* copy = cJSON_Duplicate(node, 1);  // the exact integer travels with copies
    EXPECT_EQ(Serialize::JsonInt64(copy), v);
    cJSON_Delete(copy);
    // Changing the number through cJSON falls back to the double.
    cJSON_SetNumberHelper(node, 5.0);
    EXPECT_EQ(Serialize::JsonInt64(node), 5);
    cJSON_Delete(node);
  }
  // Casting NaN or an out-of-range double to int64_t is undefined in C++, so the helper has to
  // settle these itself: 0 for NaN, the nearest limit for -1e300.
  EXPECT_EQ(Serialize::JsonTruncateToInt64(NAN), 0);
  EXPECT_EQ(Serialize::JsonTruncateToInt64(-1e300), INT64_MIN);
}

TEST(JsonTreePrint, StringsAndLayout) {
  cJSON* root = Serialize::JsonParse("{\"k\":\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u001f\\u0001\\u00e9\",\"a\":[1,{}]}");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(JsonTreePrinted(root), "{\"k\":\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u001f\\u0001\xC3\xA9\",\"a\":[1,{}]}");
  // Pins the indented layout exactly: a tab after each colon, array elements on one line, and an
  // empty object that still breaks before its brace.
  EXPECT_EQ(JsonTreePrinted(root, true),
            "{\n\t\"k\":\t\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u001f\\u0001\xC3\xA9\",\n\t\"a\":\t[1, {\n\t\t}]\n}");
  cJSON_Delete(root);
  EXPECT_EQ(Serialize::JsonPrint(nullptr, false), nullptr);
}

TEST(JsonTreeMembers, LookupIgnoresAsciiCaseAndAddAppends) {
  cJSON* obj = cJSON_CreateObject();
  ASSERT_TRUE(Serialize::JsonAdd(obj, "Key", Serialize::JsonCreateInt64(1)));
  ASSERT_TRUE(Serialize::JsonAdd(obj, "key", Serialize::JsonCreateInt64(2)));
  EXPECT_EQ(Serialize::JsonInt64(Serialize::JsonMember(obj, "KEY")), 1);  // first match
  // A prefix of a key is no match; the whole name has to agree.
  EXPECT_EQ(Serialize::JsonMember(obj, "ke"), nullptr);
  EXPECT_EQ(Serialize::JsonMember(obj, nullptr), nullptr);
  EXPECT_EQ(JsonTreePrinted(obj), "{\"Key\":1,\"key\":2}");

  // A refused JsonAdd leaves the node with the caller, which is why this one can be offered twice
  // and then still go into the array.
  cJSON* item = cJSON_CreateTrue();
  EXPECT_FALSE(Serialize::JsonAdd(obj, nullptr, item));  // an object needs a key
  cJSON* number = Serialize::JsonCreateInt64(3);
  EXPECT_FALSE(Serialize::JsonAdd(number, "x", item));  // a scalar holds nothing
  cJSON_Delete(number);
  cJSON* arr = cJSON_CreateArray();
  EXPECT_TRUE(Serialize::JsonAdd(arr, nullptr, item));
  EXPECT_TRUE(Serialize::JsonAdd(obj, "arr", arr));
  EXPECT_EQ(JsonTreePrinted(obj), "{\"Key\":1,\"key\":2,\"arr\":[true]}");
  // Frees the array and `item` too, since a successful JsonAdd handed them to the tree; deleting
  // either separately would free it twice.
  cJSON_Delete(obj);
}

}  // namespace
