/*
 * Pins down the exact output of the text, number and id helpers declared in smart_map_text.h,
 * mostly through small tables of inputs and expected results. The JSON and query builders are
 * compared character by character, and where a host would parse the text, rapidjson parses it here
 * as well. A click fragment is no object by itself: it starts with a comma and has to be inserted
 * into the map state object. The helpers that write through reference arguments are tested with
 * preset values, so an output that was left unwritten or overwritten shows up.
 */
#include "map_modules/business/smartmap/smart_map_text.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "map_modules/business/smartmap/smart_map_text_constants.h"
#include "qtk/checksum.h"

namespace veld {
namespace {

// The text goes through c_str(), so parsing ends at the first NUL. The function reports validity
// and says nothing about the members.
bool parsesAsJson(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  return !document.HasParseError();
}

TEST(SmartMapTextTest, HostJsonTextsAreWrittenByTheWriter) {
  EXPECT_EQ("{\"mapMode\":1,\"mapTime\":2,\"mapState\":3}", makeMapStateJson(1, 2, 3, false));
  // The last argument adds the service member. The numbers include a negative one and the int32
  // maximum, so neither sign nor width may be lost.
  EXPECT_EQ("{\"mapMode\":-1,\"mapTime\":0,\"mapState\":2147483647,\"service\":\"ozk\"}",
            makeMapStateJson(-1, 0, 2147483647, true));
  EXPECT_EQ("{\"mapActive\":0}", makeMapActiveJson(0));

  // A JSON value is embedded as it is; anything else becomes a string, so
  // the host always receives JSON.
  EXPECT_EQ("{\"customJson\":{\"a\":[1,2]}}", wrapCustomJson("{\"a\":[1,2]}"));
  EXPECT_EQ("{\"customJson\":\"}\\\"x\"}", wrapCustomJson("}\"x"));
  // Each half is valid JSON, but the two together are not one value, so the text has to become a
  // string.
  EXPECT_EQ("{\"customJson\":\"{} {}\"}", wrapCustomJson("{} {}"));
  EXPECT_EQ("{\"customJson\":\"\"}", wrapCustomJson(""));
  // The brackets are never closed, so this is not JSON. The depth of 100000 also checks that
  // judging the text copes with extreme nesting.
  EXPECT_TRUE(parsesAsJson(wrapCustomJson(std::string(100000, '['))));
}

TEST(SmartMapTextTest, ClickFragmentEscapesItsTextsAndCompletesTheStateObject) {
  // JSON has no NaN, so z is written as 0.0 to keep the fragment parsable.
  const std::string fragment = makeClickFragment("A\"1", "f\\c", 1.5, -2.0, NAN, 1);
  EXPECT_EQ(",\"click_id\":\"A\\\"1\",\"fc\":\"f\\\\c\",\"x\":1.5,\"y\":-2.0,\"z\":0.0,\"type\":1", fragment);
  std::string state = makeMapStateJson(1, 2, 3, false);
  // Position size() - 1 is just before the closing brace, so the fragment's leading comma
  // continues the member list.
  state.insert(state.size() - 1, fragment);
  rapidjson::Document document;
  document.Parse(state.c_str());
  ASSERT_FALSE(document.HasParseError()) << state;
  EXPECT_STREQ("A\"1", document["click_id"].GetString());
  EXPECT_EQ(3, document["mapState"].GetInt());
}

TEST(SmartMapTextTest, CategoryQueryEncodesTheCategoryId) {
  EXPECT_EQ("type=1&category_id=hotel&scene_id=42", makeCategoryQuery("hotel", 42));
  // Left unencoded, the "&scene_id=9" inside the category would read as a second scene_id
  // parameter. The UTF-8 bytes are encoded one by one.
  EXPECT_EQ("type=1&category_id=a%26scene_id%3D9%20%E9%85%92&scene_id=-7",
            makeCategoryQuery("a&scene_id=9 \xE9\x85\x92", -7));
  EXPECT_EQ("type=1&category_id=&scene_id=9223372036854775807", makeCategoryQuery("", INT64_MAX));
}

TEST(SmartMapTextTest, SplitJoinAndReplace) {
  struct SplitCase {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
  };
  const SplitCase cases[] = {
      {"a,,b,", ",", {"a", "b"}},
      {",a", ",", {"a"}},
      {"abc", ",", {"abc"}},
      {",,,", ",", {}},
      {"", ",", {}},
      {"a,b", "", {}},
      {"a::b:c", "::", {"a", "b:c"}},
  };
  for (const SplitCase& c : cases) {
    // The preset element shows that pieces are appended, while the returned count covers just the
    // new ones: "a,,b," gives 2 although out then holds 3.
    std::vector<std::string> out = {"kept"};
    EXPECT_EQ(c.pieces.size(), splitNonEmpty(out, c.text, c.separator)) << c.text;
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(expected, out) << c.text;
  }
  EXPECT_EQ("a,b", joinWithComma("a", "b"));

  struct ReplaceCase {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* result;
  };
  // Matching runs from left to right without rescanning what was inserted: "x" to "xx" ends after
  // one step, and "aaa" with "aa" to "b" leaves "ba". An empty pattern changes nothing.
  const ReplaceCase replaces[] = {
      {"x", "x", "xx", "xx"},  {"axbxc", "x", "", "abc"},       {"aaa", "aa", "b", "ba"},
      {"abc", "", "z", "abc"}, {"${a}${a}", "${a}", "1", "11"}, {"abab", "ab", "ba", "baba"},
  };
  for (const ReplaceCase& r : replaces) {
    std::string text = r.text;
    EXPECT_EQ(r.result, replaceAll(text, r.pattern, r.replacement)) << r.text;
    // The argument itself is edited as well as returned.
    EXPECT_EQ(r.result, text);
  }
}

TEST(SmartMapTextTest, UrlEncodingAndDecoding) {
  // The explicit length of 18 keeps the trailing NUL, which a plain literal conversion would drop;
  // it has to come out as %00.
  EXPECT_EQ("a-b_c.d~e!*()%2F%3F%25%20%00", urlEncode(std::string("a-b_c.d~e!*()/?% \0", 18)));
  EXPECT_EQ("%E4%BD%A0", urlEncode("\xE4\xBD\xA0"));

  struct DecodeCase {
    std::string text;
    std::u16string result;
  };
  const DecodeCase cases[] = {
      {"a%20b", u"a b"},
      {"%E4%BD%A0%f0%9f%98%80", u"\u4F60\U0001F600"},  // lower-case digits and a surrogate pair
      {"100%", u"100%"},                               // "%" without digits stays
      {"%4", u"%4"},
      {"%zz%41", u"%zzA"},
      {"%FF", u"\uFFFD"},           // invalid lead
      {"%C0%AF", u"\uFFFD\uFFFD"},  // overlong form
      {"%E4%BD", u"\uFFFD"},        // truncated: one replacement for the start
      {"%E4%BDx", u"\uFFFDx"},
      {"%ED%A0%80", u"\uFFFD\uFFFD\uFFFD"},           // a surrogate coded in UTF-8
      {"%F4%90%80%80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(c.result, urlDecodeToUtf16(c.text)) << c.text;
  EXPECT_EQ(u"x/y z", urlDecodeToUtf16(urlEncode("x/y z")));
}

TEST(SmartMapTextTest, Base64VariantDecodesWithTheStandardAlphabet) {
  // The alphabet is RFC 4648's: the encoder of the base library agrees.
  std::vector<uint8_t> all(256);
  // One byte of each value: 256 bytes encode to 344 characters including padding, which fits the
  // buffer of 400.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  char encoded[400];
  ASSERT_GT(qtk::Base64Encode(all.data(), all.size(), encoded, sizeof(encoded)), 0);
  EXPECT_EQ(all, decodeVariantBase64(encoded));

  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"TWFu", {'M', 'a', 'n'}},
      {"TWE", {'M', 'a'}},         // final group of 3: 2 bytes
      {"TQ", {'M'}},               // final group of 2: 1 byte
      {"TWFuT", {'M', 'a', 'n'}},  // a lone last character gives nothing
      {"TQ==TWFu", {'M'}},         // stops at "="
      {"TW Fu", {'M'}},            // stops at a character outside the alphabet
      {"+/+/", {0xFB, 0xFF, 0xBF}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, decodeVariantBase64(c.text)) << c.text;
}

TEST(SmartMapTextTest, PackedValuesDirectionsAndWeights) {
  struct PackedCase {
    int32_t packed;
    float first;
    float second;
  };
  // The value splits into quotient and remainder by 1000. Quotients 0 to 17 are replaced from a
  // table (5123 gives 899 and 123), others stand for themselves (18001 gives 18 and 1). Division
  // truncates toward zero, so -1500 gives -1 and -500, while -999 has quotient 0 and gives 40.
  const PackedCase packed[] = {
      {5123, 899.0f, 123.0f}, {18001, 18.0f, 1.0f},    {0, 40.0f, 0.0f},       {17999, 295.0f, 999.0f},
      {12000, 166.0f, 0.0f},  {-1500, -1.0f, -500.0f}, {-999, 40.0f, -999.0f}, {INT32_MIN, -2147483.0f, -648.0f},
  };
  for (const PackedCase& c : packed) {
    // Neither output is expected to be -7, so a value left unwritten fails the checks.
    float first = -7.0f;
    float second = -7.0f;
    EXPECT_EQ(c.first, decodePackedValue(c.packed, first, second)) << c.packed;
    EXPECT_EQ(c.first, first) << c.packed;
    EXPECT_EQ(c.second, second) << c.packed;
  }

  struct DirectionCase {
    float x;
    float y;
    int32_t code;
  };
  // Values outside 0 to 1 are clamped: (-3, 7) acts as (0, 1) and gives 3. The middle column has a
  // code just at y 0 and 1, so (0.5, 0.7) gives -1.
  const DirectionCase directions[] = {
      {-1e9f, -1e9f, 0}, {-1e9f, 0.5f, 4},  // one unset value clamps to 0
      {0.0f, 0.5f, 4},   {1.0f, 0.5f, 8},  {0.5f, 1.0f, 2}, {0.5f, 0.0f, 6},  {0.2f, 0.9f, 3},
      {0.8f, 0.9f, 1},   {0.8f, 0.1f, 7},  {0.2f, 0.1f, 5}, {0.5f, 0.5f, -1}, {0.5f, 0.7f, -1},
      {-3.0f, 7.0f, 3},  {2.0f, 0.5f, 8},  {NAN, NAN, 5},
  };
  for (const DirectionCase& d : directions) {
    EXPECT_EQ(d.code, anchorToDirection(d.x, d.y)) << d.x << "," << d.y;
  }

  const int32_t weights[] = {300, 100, 200, 300, 400, 500, 600, 700, 700, 800, 900};
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(weights[i], weightForIndex(i));
  // An index outside the table, on either side, gets the weight 700.
  EXPECT_EQ(700, weightForIndex(11));
  EXPECT_EQ(700, weightForIndex(-1));
  EXPECT_EQ(700, weightForIndex(INT32_MIN));
}

TEST(SmartMapTextTest, SecondsAccumulateOnlyForValuesInRange) {
  float total = 1.0f;
  float last = 500.0f;
  accumulateSeconds(total, last, 250.0f);
  EXPECT_FLOAT_EQ(1.5f, total);
  EXPECT_EQ(250.0f, last);
  // A rejected value must leave last alone too, or the next accepted value would be measured
  // against a bad one.
  for (float outside : {0.0f, -1.0f, 999999.0f, NAN}) {
    accumulateSeconds(total, last, outside);
    EXPECT_FLOAT_EQ(1.5f, total);
    EXPECT_EQ(250.0f, last);
  }
  EXPECT_NE(nextSmartId(), nextSmartId());
  EXPECT_GE(nextSmartId(), kSmartIdOffset);
}

}  // namespace
}  // namespace veld
