// Which texts each JSON decoder accepts: Dyobj::ParseJson (RapidJSON's
// strict grammar) and Serialize::JsonParse (cJSON, behind JsonDocument and
// JsonReader). The answers are pinned so that changes to either parser keep
// them; texts holding the escape \u0000 are left to the string tests.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtk/dyobj.h"
#include "qtk/dyobj_json.h"
#include "qtk_serialize/json_tree.h"

namespace {

struct AcceptCase {
  std::string text;
  bool dyobj;  // Dyobj::ParseJson accepts it
  bool tree;   // Serialize::JsonParse accepts it
};

// Builds `depth` copies of `open`, then `inner`, then `depth` copies of `close`, so Nested(2, "[",
// "", "]") gives "[[]]". With an object opener such as {"k": the inner text must be a value, or
// the text would fail for its syntax and not for its depth.
std::string Nested(int depth, const char* open, const char* inner, const char* close) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

std::vector<AcceptCase> AcceptTable() {
  // Taken from the header, so the rows at the limit and one past it follow a change of the
  // constant. The tree column of those rows is fixed at true, and the row nested kTreeDepth deep
  // expects ParseJson to refuse, so both hold only while this limit stays below 1000.
  const int dyobj_depth = qtk::dyobj::kDyobjJsonMaxDepth;
  // A literal that has to agree with the limit cJSON was built with: the rows below expect 1000
  // levels to parse and 1001 to fail.
  constexpr int kTreeDepth = 1000;  // cJSON's nesting limit
  std::vector<AcceptCase> cases = {
      // Plain values and whitespace.
      {"{}", true, true},
      {"[]", true, true},
      {"0", true, true},
      {"\"s\"", true, true},
      {"true", true, true},
      {"null", true, true},
      {" \t\r\n[1]\n ", true, true},
      {"", false, false},
      {"   ", false, false},
      {"\xef\xbb\xbf{}", false, true},
      // Structure errors and trailing material.
      {"[1,]", false, false},
      {"{\"a\":1,}", false, false},
      {"[,1]", false, false},
      {"[1 2]", false, false},
      {"{\"a\" 1}", false, false},
      {"{\"a\"}", false, false},
      {"{1:2}", false, false},
      {"{'a':1}", false, false},
      {"[1] x", false, true},
      {"[1][2]", false, true},
      {"[", false, false},
      {"]", false, false},
      {"{\"a\":[}", false, false},
      {"/*c*/1", false, false},
      {"// c\n1", false, false},
      // Literals.
      {"nul", false, false},
      {"tru", false, false},
      {"True", false, false},
      {"NaN", false, false},
      {"Infinity", false, false},
      {"-Infinity", false, false},
      // Numbers.
      {"01", false, true},
      {"-01", false, true},
      {"1.", false, true},
      {".5", false, false},
      {"1e", false, true},
      {"1e+", false, true},
      {"-", false, false},
      {"+1", false, false},
      {"0x10", false, true},
      {"-0", true, true},
      {"-0.0e-0", true, true},
      {"18446744073709551615", true, true},
      {"18446744073709551616", true, true},
      {"-9223372036854775809", true, true},
      {"123456789012345678901234567890", true, true},
      {"1" + std::string(400, '0'), false, true},
      {"0." + std::string(400, '0') + "1", true, true},
      {"1e308", true, true},
      {"1.7976931348623157e308", true, true},
      {"1.7976931348623159e308", true, true},
      {"1e309", false, true},
      {"1e400", false, true},
      {"-1e400", false, true},
      {"1e-400", true, true},
      {"4.9e-324", true, true},
      {"2.4703282292062327e-324", true, true},
      {"1e99999999999999999999", false, true},
      {"1e-99999999999999999999", true, true},
      // Strings and escapes.
      {"\"abc", false, false},
      {"\"\\x\"", false, false},
      {"\"\\u12\"", false, false},
      {"\"\\u12G4\"", false, true},
      {"\"\\U0041\"", false, false},
      {"\"a\tb\"", false, true},
      {"\"a\nb\"", false, true},
      {"\"\x01\"", false, true},
      {"\"\\u0041\\u00e9\\u4e2d\"", true, true},
      {"\"\\ud83d\\ude00\"", true, true},
      // Lone and broken surrogates.
      {"\"\\ud800\"", false, false},
      {"\"\\ud800x\"", false, false},
      {"\"\\ud800\\u0041\"", false, false},
      {"\"\\udc00\"", true, false},
      {"\"\\udfff\\ud800\"", false, false},
      {"\"\\ud83d\\ud83d\"", false, false},
      // Invalid UTF-8 bytes pass through both (no encoding check).
      {"\"\xff\xfe\"", true, true},
      {"\"\xc3\"", true, true},
      {"\"\xed\xa0\x80\"", true, true},
      {"\"\xc0\xaf\"", true, true},
      {"{\"\xff\":1}", true, true},
      // Nesting at and beyond each parser's limit.
      {Nested(dyobj_depth, "[", "", "]"), true, true},
      {Nested(dyobj_depth + 1, "[", "", "]"), false, true},
      {Nested(dyobj_depth, "{\"k\":", "1", "}"), true, true},
      {Nested(dyobj_depth + 1, "{\"k\":", "1", "}"), false, true},
      {Nested(kTreeDepth, "[", "", "]"), false, true},
      {Nested(kTreeDepth + 1, "[", "", "]"), false, false},
      {std::string(100000, '['), false, false},
      // Duplicate and empty keys.
      {"{\"a\":1,\"a\":2}", true, true},
      {"{\"\":{\"\":[]}}", true, true},
  };
  return cases;
}

// Runs each row through both decoders and compares only acceptance; the decoded values are not
// looked at here.
TEST(JsonAcceptTable, DecodersKeepTheirAnswers) {
  for (const AcceptCase& c : AcceptTable()) {
    // The longest row has 100000 characters, so a failure message shows the first 80 and an
    // ellipsis.
    SCOPED_TRACE(c.text.size() > 80 ? c.text.substr(0, 80) + "..." : c.text);
    // A new value for each row keeps the result of one text from reaching the next.
    qtk::dyobj::Dyobj value(new qtk::dyobj::details::DyobjAllocator());
    // Both decoders get a C string, so a row's text ends at its first zero byte. EXPECT lets the
    // loop go on after a mismatch, so one run lists every row whose answer changed.
    EXPECT_EQ(value.ParseJson(c.text.c_str()), c.dyobj);
    cJSON* tree = Serialize::JsonParse(c.text.c_str());
    EXPECT_EQ(tree != nullptr, c.tree);
    // cJSON_Delete ignores null, so refused rows need no branch, and a text accepted against
    // expectation is still freed.
    cJSON_Delete(tree);
  }
}

}  // namespace
