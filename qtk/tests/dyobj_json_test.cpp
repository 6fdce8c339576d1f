/*
 * Checks reading and writing of JSON for Dyobj trees. ParseJson and ToJson are compared with fixed
 * texts and with a second route through events, where a reader (RapidJSONReader over text,
 * DyobjReader over a tree) drives a sink that builds a tree or writes text. Where both routes
 * exist they get the same inputs, many of them random with a fixed seed, and must agree. The rest
 * covers refusals, what a failed parse or write leaves behind, and how handles share one value.
 */
#include "qtk/dyobj_json.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qtk/buffer.h"
#include "qtk/dyobj.h"

namespace {

using qtk::dyobj::Dyobj;
using qtk::dyobj::details::DyobjAllocator;

// A fresh document: a null value in its own pooling allocator.
Dyobj JsonDoc() { return Dyobj(new DyobjAllocator()); }

std::string JsonCompact(const Dyobj& v) {
  // A failed ToJson leaves its output alone, so this marker survives and makes the caller's
  // comparison fail visibly.
  std::string out = "<failed>";
  v.ToJson(out, false);
  return out;
}

// Sends the reader's events straight into the writer without building a tree. Success needs both
// sides: the reader must accept the whole text and the sink must not have met an event it could
// not write. After a failure the result is whatever was written up to then.
std::string JsonReformat(const char* text, bool* ok) {
  qtk::dyobj::DyobjJsonBuffer buffer;
  qtk::dyobj::DyobjJsonWriter writer(buffer);
  qtk::dyobj::RapidJSONSAX<qtk::dyobj::DyobjJsonWriter> sink(&writer);
  qtk::dyobj::RapidJSONReader reader(text);
  *ok = reader.Accept(sink) && sink.Ok();
  return std::string(buffer.GetString(), buffer.GetSize());
}

TEST(DyobjJsonTest, ParseGivesKindsInMemberOrder) {
  Dyobj v = JsonDoc();
  ASSERT_TRUE(v.ParseJson(R"({"a":1,"b":-1,"c":1.5,"d":true,"e":null,"f":"x"})"));
  ASSERT_EQ(v.Kind(), qtk::dyobj::kDyobjObject);
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  // The kinds are given as numbers, which pins the values of the enumeration as well. The sign
  // picks the integer kind: 1 is kind 6 and -1 is kind 5.
  const int32_t kinds[] = {6, 5, 7, 4, 0, 3};
  int i = 0;
  for (Dyobj::MemberIterator it = v.MemberBegin(); it != v.MemberEnd(); ++it, ++i) {
    // Stops the loop before an extra member could index past the two arrays; the count after the
    // loop catches a missing one.
    ASSERT_LT(i, 6);
    EXPECT_STREQ(it.Name(), names[i]);
    EXPECT_EQ(it.Value().Kind(), kinds[i]) << names[i];
  }
  EXPECT_EQ(i, 6);
  // Values are made by the document's allocator.
  EXPECT_EQ(v.GetMember("f").Allocator(), v.Allocator());
}

TEST(DyobjJsonTest, NumberKindsAndRanges) {
  // Integers without a sign are kind 6 up to 2^64 - 1, those with a minus kind 5 down to -2^63,
  // and anything beyond is a double. A point or an exponent makes a double even of a whole value:
  // -2.5E+2 is written as -250.0, whose .0 keeps the kind when read again. The integer -0 loses
  // its sign.
  struct Case {
    const char* text;
    int32_t kind;
    const char* compact;  // written back; null: only close to the text's value
  } cases[] = {
      {"0", 6, "0"},
      {"4294967295", 6, "4294967295"},
      {"4294967296", 6, "4294967296"},
      {"18446744073709551615", 6, "18446744073709551615"},
      {"18446744073709551616", 7, nullptr},
      {"-1", 5, "-1"},
      {"-0", 5, "0"},
      {"-2147483649", 5, "-2147483649"},
      {"-9223372036854775808", 5, "-9223372036854775808"},
      {"-9223372036854775809", 7, nullptr},
      {"1.0", 7, "1.0"},
      {"0.1", 7, "0.1"},
      {"1e21", 7, "1e21"},
      {"1e-7", 7, "1e-7"},
      {"-2.5E+2", 7, "-250.0"},
      {"1e308", 7, "1e308"},
      {"123456789012345678901234567890", 7, nullptr},
      {"1e-400", 7, "0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Dyobj v = JsonDoc();
    ASSERT_TRUE(v.ParseJson(c.text));
    EXPECT_EQ(v.Kind(), c.kind);
    if (c.compact != nullptr) {
      EXPECT_EQ(JsonCompact(v), c.compact);
    } else {
      // Integers beyond 64 bits become the nearest double.
      double d = 0;
      ASSERT_TRUE(v.Get(d));
      // The comparison is exact, since strtod gives the correctly rounded double for the same
      // text.
      EXPECT_EQ(d, strtod(c.text, nullptr));
    }
  }
  Dyobj v = JsonDoc();
  // Both extremes are also read through the typed getters. The magnitude of the first is 2^63, one
  // more than the largest int64_t.
  ASSERT_TRUE(v.ParseJson("[-9223372036854775808, 18446744073709551615]"));
  int64_t i64 = 0;
  uint64_t u64 = 0;
  EXPECT_TRUE(v.At(0).Get(i64));
  EXPECT_TRUE(v.At(1).Get(u64));
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(u64, std::numeric_limits<uint64_t>::max());
}

// ParseJson scans numbers itself; the event reader (RapidJSONReader into a
// DyobjSAX) goes through the reader's own number parsing. Both must accept
// the same numbers and give the same kind and value, bit for bit.
TEST(DyobjJsonTest, NumberScanAgreesWithTheEventReader) {
  // Some of these are no JSON numbers at all. The test fixes no verdict for a single text; it only
  // asks both routes for the same one.
  std::vector<std::string> texts = {
      "0",
      "-0",
      "00",
      "-",
      "+1",
      ".5",
      "1.",
      "1.e5",
      "1e",
      "1e+",
      "1E-",
      "-.5",
      "0x1",
      "1.5.2",
      "1e5e5",
      "4294967295",
      "4294967296",
      "-2147483648",
      "-2147483649",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "18446744073709551615",
      "18446744073709551616",
      "99999999999999999999",
      "-99999999999999999999",
      "10000000000000000000",
      "100000000000000000000",
      "1844674407370955161",
      "18446744073709551614",
      "9007199254740993",
      "9007199254740993.0",
      "9007199254740992e0",
      "1e308",
      "1e309",
      "0e309",
      "0e999",
      "-0e309",
      "0.0e308",
      "0.5e309",
      "0.05e310",
      "0.000000000000000000001e329",
      "10e308",
      "1.0e308",
      "123456789012345678e291",
      "0.12345678901234567890123e309",
      "1e-400",
      "-1e-99999999999999999999",
      "1e0000000000000000000000000000000000001",
      "2.2250738585072011e-308",
      "4.9e-324",
      "1.7976931348623159e308",
      "100000000000000000000e300",
      "100000000000000000000.5e289",
      "-0.0",
      "0.1e-0",
  };
  // Integers of about 309 digits: the reader's own accumulation refuses the
  // longer ones.
  for (int n = 305; n <= 312; ++n) {
    texts.push_back("1" + std::string(static_cast<size_t>(n), '0'));
    // This and the text above have n + 1 digits. At n = 308 they are 1e308 and, with 292 zeros
    // appended, the largest finite double written out in full; larger n goes beyond the range.
    texts.push_back("17976931348623157" + std::string(static_cast<size_t>(n - 16), '0'));
    // Here the exponent brings the value back: 311 nines are about 1e311, too large for a double,
    // but with e-3 the number is about 1e308 and fits.
    texts.push_back("-" + std::string(static_cast<size_t>(n), '9') + ".5e-3");
  }
  std::mt19937_64 rng(424242);
  constexpr int kRandomNumbers = 20000;
  auto digits = [&rng](int count) {
    std::string d;
    for (int i = 0; i < count; ++i) d += static_cast<char>('0' + rng() % 10);
    return d;
  };
  for (int i = 0; i < kRandomNumbers; ++i) {
    std::string t;
    if (rng() % 2) t += '-';
    // Mostly 0 to 20 digits, because 2^64 - 1 has 20 and the change from integer to double happens
    // there; a quarter of the draws go up to 39.
    const int whole = static_cast<int>(rng() % 4 == 0 ? rng() % 40 : rng() % 21);
    // The first digit is 1 to 9, as a leading zero before further digits would make the number
    // invalid.
    t += whole == 0 ? "0" : std::to_string(1 + rng() % 9) + digits(whole - 1);
    // A count of zero leaves a bare point, as in "7.", so refused forms turn up among the random
    // texts too.
    if (rng() % 2) t += "." + digits(static_cast<int>(rng() % 2 == 0 ? rng() % 20 : rng() % 3));
    if (rng() % 2) {
      t += (rng() % 2) ? "e" : "E";
      const int sign = static_cast<int>(rng() % 3);
      if (sign != 0) t += sign == 1 ? "+" : "-";
      // Exponents near the reader's limit of 308 as well as small ones.
      t += rng() % 2 ? std::to_string(rng() % 30) : std::to_string(280 + rng() % 60);
    }
    texts.push_back(t);
  }

  int accepted = 0;
  for (const std::string& t : texts) {
    SCOPED_TRACE(t.size() > 60 ? t.substr(0, 60) + "..." : t);
    // Inside an array the number ends at a bracket and not at the end of the text, and both routes
    // deliver it as element 0.
    const std::string text = "[" + t + "]";
    Dyobj scanned = JsonDoc();
    const bool scan_ok = scanned.ParseJson(text.c_str());
    Dyobj events = JsonDoc();
    qtk::dyobj::RapidJSONReader reader(text.c_str());
    qtk::dyobj::DyobjSAX builder(events);
    const bool events_ok = reader.Accept(builder);
    ASSERT_EQ(scan_ok, events_ok);
    if (!scan_ok) continue;
    ++accepted;
    const Dyobj a = scanned.At(0);
    const Dyobj b = events.At(0);
    ASSERT_EQ(a.Kind(), b.Kind());
    if (a.Kind() == qtk::dyobj::kDyobjDouble) {
      // The two start out different, so a Get that wrote nothing could not pass as a match.
      // Comparing the bytes also tells 0.0 from -0.0, which == would treat as equal.
      double x = 1;
      double y = 2;
      ASSERT_TRUE(a.Get(x));
      ASSERT_TRUE(b.Get(y));
      EXPECT_EQ(memcmp(&x, &y, sizeof(x)), 0) << x << " vs " << y;
    } else {
      EXPECT_EQ(JsonCompact(a), JsonCompact(b));
    }
  }
  // Guards against an empty success: two routes that refused everything would agree as well.
  EXPECT_GT(accepted, kRandomNumbers / 2);
}

// ParseJson takes strings without escapes straight from the text; strings
// with escapes or control bytes go through the reader. Both routes, for
// values and keys, must match the event reader's answers and texts.
TEST(DyobjJsonTest, StringScanAgreesWithTheEventReader) {
  // These are the raw characters between the quotes. A doubled backslash is an escape in the JSON
  // text, while "a\tb" holds a real tab, which JSON does not allow inside a string.
  std::vector<std::string> bodies = {
      "",        "a",        "plain text",     "\\\"",         "ab\\\\",
      "tail\\n", "\\u00e9x", "\\ud83d\\ude00", "\xc3\xa9\xff", "a\tb",
      "a\x01",   "\\x",      "\\u12",          "\\ud800",      std::string(100, 'l') + "\\t" + std::string(100, 'm'),
  };
  std::mt19937 rng(777);
  // No '0' in the alphabet: "\u0000" stays with the NUL tests.
  const char kAlphabet[] = "ab\\\"ntuUd8e9Af \x01\x1f\x7f\xc3\xa9\xff";
  for (int i = 0; i < 5000; ++i) {
    std::string body;
    const int length = static_cast<int>(rng() % 12);
    // The - 1 leaves out the terminator of the array; a NUL in the body would end the text early.
    for (int j = 0; j < length; ++j) body += kAlphabet[rng() % (sizeof(kAlphabet) - 1)];
    bodies.push_back(body);
  }
  int accepted = 0;
  for (const std::string& body : bodies) {
    // The same body is tried as an array element, as a member name and as the whole document.
    for (const std::string& text : {"[\"" + body + "\"]", "{\"" + body + "\":1}", "\"" + body + "\""}) {
      SCOPED_TRACE(text);
      Dyobj scanned = JsonDoc();
      const bool scan_ok = scanned.ParseJson(text.c_str());
      Dyobj events = JsonDoc();
      qtk::dyobj::RapidJSONReader reader(text.c_str());
      qtk::dyobj::DyobjSAX builder(events);
      ASSERT_EQ(scan_ok, reader.Accept(builder));
      if (!scan_ok) continue;
      ++accepted;
      EXPECT_EQ(JsonCompact(scanned), JsonCompact(events));
    }
  }
  EXPECT_GT(accepted, 1000);
}

TEST(DyobjJsonTest, CompactRoundTrips) {
  const char* texts[] = {
      "[1,[2,{\"k\":[]}]]",
      "{\"a\":{\"b\":{\"c\":[true,false,null]}},\"d\":\"\",\"e\":{}}",
      "\"just a string\"",
      "5",
      "true",
      "null",
      "[]",
      "{\"dup\":1,\"dup\":2}",
  };
  // The texts carry no spaces, so writing must give back the input itself. That includes member
  // order and a repeated name: both dup members are kept.
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Dyobj v = JsonDoc();
    ASSERT_TRUE(v.ParseJson(text));
    EXPECT_EQ(JsonCompact(v), text);
  }
  // Whitespace around and inside is accepted and dropped.
  Dyobj v = JsonDoc();
  ASSERT_TRUE(v.ParseJson(" \t\r\n{ \"a\" : [ 1 , 2 ] }\n "));
  EXPECT_EQ(JsonCompact(v), "{\"a\":[1,2]}");
}

TEST(DyobjJsonTest, PrettyWriterLayout) {
  Dyobj v = JsonDoc();
  ASSERT_TRUE(v.ParseJson("{\"a\":[1,2],\"o\":{},\"l\":[],\"n\":{\"k\":null}}"));
  std::string out;
  ASSERT_TRUE(v.ToJson(out, true));
  // The indent is four spaces per level, empty containers stay on one line, and no newline follows
  // the last brace.
  EXPECT_EQ(out,
            "{\n"
            "    \"a\": [\n"
            "        1,\n"
            "        2\n"
            "    ],\n"
            "    \"o\": {},\n"
            "    \"l\": [],\n"
            "    \"n\": {\n"
            "        \"k\": null\n"
            "    }\n"
            "}");
}

TEST(DyobjJsonTest, StringEscapingAndNullText) {
  DyobjAllocator* alloc = new DyobjAllocator();
  Dyobj v(alloc);
  // A null text is still a value of string kind, yet it is written as null and not as an empty
  // string.
  v.SetMember("null_text", static_cast<const char*>(nullptr));
  v.SetMember("tab", "a\tb");
  v.SetMember("ctl", std::string("\x01\x1f\x7f", 3));
  v.SetMember("named", "\b\f\n\r");
  v.SetMember("quote", "\"\\/");
  v.SetMember("utf8", "\xc3\xa9\xe4\xb8\xad");
  v.SetMember("bad_utf8", "\xff\xfe");
  v.SetMember("key\"\n", int64_t{1});
  EXPECT_EQ(JsonCompact(v),
            "{\"null_text\":null,\"tab\":\"a\\tb\",\"ctl\":\"\\u0001\\u001F\x7f\","
            "\"named\":\"\\b\\f\\n\\r\",\"quote\":\"\\\"\\\\/\",\"utf8\":\"\xc3\xa9\xe4\xb8\xad\","
            "\"bad_utf8\":\"\xff\xfe\",\"key\\\"\\n\":1}");

  // Escapes decode on the way in, surrogate pairs to UTF-8; the written text
  // parses back to the same strings.
  Dyobj p = JsonDoc();
  ASSERT_TRUE(p.ParseJson(R"(["\u00e9\ud83d\ude00\/", "a\u0001b"])"));
  std::string s;
  ASSERT_TRUE(p.At(0).GetString(s));
  // The pair d83d de00 combines to U+1F600, which is F0 9F 98 80 in UTF-8. The escaped slash is
  // read as a plain one and is written back without its backslash.
  EXPECT_EQ(s, "\xc3\xa9\xf0\x9f\x98\x80/");
  EXPECT_EQ(JsonCompact(p), "[\"\xc3\xa9\xf0\x9f\x98\x80/\",\"a\\u0001b\"]");
}

// ToJson writes texts itself; the walk through the event sink writes them
// with the RapidJSON writer's own String. Every byte value, alone and inside
// runs, in keys and in values, comes out the same both ways.
TEST(DyobjJsonTest, TextsAreWrittenAsTheWriterWritesStrings) {
  std::vector<std::string> texts = {"", "plain", std::string(300, 'x') + "\"" + std::string(5, 'y')};
  // Starts at 1 because the texts are handed over as C strings, where a NUL would end them.
  for (int c = 1; c < 256; ++c) {
    const char b = static_cast<char>(c);
    texts.push_back(std::string(1, b));
    texts.push_back(std::string("ab") + b + "cd" + b + b);
  }
  Dyobj v = JsonDoc();
  for (size_t i = 0; i < texts.size(); ++i) {
    // The appended index gives each key a known name, such as plain#1, by which it is looked up
    // further down.
    v.SetMember((texts[i] + "#" + std::to_string(i)).c_str(), texts[i].c_str());
  }
  for (bool pretty : {false, true}) {
    SCOPED_TRACE(pretty ? "indented" : "compact");
    std::string direct;
    ASSERT_TRUE(v.ToJson(direct, pretty));
    qtk::dyobj::DyobjJsonBuffer buffer;
    // Walks the same tree that ToJson has just written, so a difference can only come from the
    // writing.
    qtk::dyobj::DyobjReader reader(v);
    bool ok = false;
    if (pretty) {
      qtk::dyobj::DyobjJsonPrettyWriter writer(buffer);
      qtk::dyobj::RapidJSONSAX<qtk::dyobj::DyobjJsonPrettyWriter> sink(&writer);
      ok = reader.Accept(sink) && sink.Ok();
    } else {
      qtk::dyobj::DyobjJsonWriter writer(buffer);
      qtk::dyobj::RapidJSONSAX<qtk::dyobj::DyobjJsonWriter> sink(&writer);
      ok = reader.Accept(sink) && sink.Ok();
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(direct, std::string(buffer.GetString(), buffer.GetSize()));
  }
  // And the text reads back to the same strings.
  Dyobj back = JsonDoc();
  ASSERT_TRUE(back.ParseJson(JsonCompact(v).c_str()));
  std::string s;
  ASSERT_TRUE(back.GetMember("plain#1").GetString(s));
  EXPECT_EQ(s, "plain");
  // Three texts come first and each byte adds two, so byte c stands alone at index 1 + 2c and in a
  // run at 2 + 2c. For 0x1f the run is at 64.
  const std::string control = texts[2 + 2 * 0x1f];  // "ab", 0x1f, "cd", 0x1f twice
  ASSERT_EQ(control, std::string("ab\x1f") + "cd\x1f\x1f");
  ASSERT_TRUE(back.GetMember((control + "#" + std::to_string(2 + 2 * 0x1f)).c_str()).GetString(s));
  EXPECT_EQ(s, control);
}

// Texts are stored NUL-terminated, so a string or key holding \u0000 cannot
// be kept whole: the parse fails rather than storing a shorter text or a
// different key. The event reader hands on lengths and keeps such strings.
TEST(DyobjJsonTest, NulEscapeIsRefusedNeverCut) {
  const char* texts[] = {
      R"(["\u0000"])",   R"(["a\u0000b"])",          R"("\u0000")",       R"({"foo\u0000bar":42})",
      R"({"\u0000":1})", R"({"k":{"x\u0000":[1]}})", R"([1,"\u0000",2])",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Dyobj v = JsonDoc();
    // The failed parse may leave a partial tree. The checks below look in it for a name cut at the
    // NUL, such as foo, and for an empty string or key, which is what cutting at a leading NUL
    // would leave.
    EXPECT_FALSE(v.ParseJson(text));
    EXPECT_FALSE(v.HasMember("foo"));
    EXPECT_FALSE(v.GetMember("k").HasMember("x"));
    std::string out;
    ASSERT_TRUE(v.ToJson(out, false));
    EXPECT_EQ(out.find("\"\""), std::string::npos) << out;  // no emptied string or key
  }
  // The escape of a backslash followed by u0000 is ordinary text.
  Dyobj v = JsonDoc();
  ASSERT_TRUE(v.ParseJson(R"({"k\\u0000":"\\u0000"})"));
  EXPECT_EQ(v.GetMember("k\\u0000").Kind(), qtk::dyobj::kDyobjString);

  bool ok = false;
  // On this route no tree is built, so the NUL travels with its length and is escaped again on the
  // way out.
  EXPECT_EQ(JsonReformat(R"(["a\u0000b",{"foo\u0000bar":42}])", &ok), R"(["a\u0000b",{"foo\u0000bar":42}])");
  EXPECT_TRUE(ok);
  // The event builder cannot refuse: it drops a member whose key it could
  // not keep whole.
  Dyobj built = JsonDoc();
  qtk::dyobj::RapidJSONReader reader(R"({"foo\u0000bar":42,"ok":1})");
  qtk::dyobj::DyobjSAX builder(built);
  EXPECT_TRUE(reader.Accept(builder));
  EXPECT_EQ(JsonCompact(built), R"({"ok":1})");
}

// Every finite double, written by ToJson or printed with 17 significant
// digits, parses to the bits strtod gives; write then parse is the identity.
TEST(DyobjJsonTest, DoublesAreCorrectlyRoundedAndRoundTrip) {
  // The two texts near 2.47e-324 lie just below and just above half the smallest double, so the
  // first rounds to 0 and the second to 5e-324. Deciding that takes more than the first 17 digits.
  std::vector<std::string> texts = {
      "0.1000000000000000055511151231257827021181583404541015625",
      "2.4703282292062327208828439643411068618252990130716238221279284125033775e-324",
      "2.4703282292062328e-324",
      "7.2057594037927933e16",
      "1.00000000000000011102230246251565e0",
      "-0.0",
      "1e-320",
  };
  std::vector<double> values = {
      0.0,
      -0.0,
      0.1,
      1e23,
      5e-324,
      -5e-324,
      2.2250738585072009e-308,
      2.2250738585072014e-308,
      1.7976931348623157e308,
      -1.7976931348623157e308,
      9007199254740993.0,
      0.3,
      2.0 / 3.0,
      123456.789e-300,
      4.35,
      1e21,
      1e22,
  };
  std::mt19937_64 rng(20260117);
  constexpr size_t kRandomDoubles = 60000;
  while (values.size() < kRandomDoubles) {
    // Random bit patterns spread evenly over the exponents, tiny and huge values included.
    // Infinities and NaN are drawn again because JSON has no form for them.
    const uint64_t bits = rng();
    double d;
    memcpy(&d, &bits, sizeof(d));
    if (std::isfinite(d)) values.push_back(d);
  }
  // Every precision from 1 to 17 digits: short texts take the parser's fast
  // path where it is exact, long ones the full conversion.
  constexpr int kMaxDigits = 17;
  int digits = 0;
  for (double d : values) {
    // "-0" is the integer zero; the signed zero is "-0.0" above.
    if (d == 0) continue;
    char buf[64];
    // Seventeen significant digits are enough to identify any double.
    snprintf(buf, sizeof(buf), "%.17g", d);
    texts.push_back(buf);
    snprintf(buf, sizeof(buf), "%.*g", 1 + digits, d);
    texts.push_back(buf);
    // Scales the value to lie between 2^digits and 2^(digits + 1), then prints that many decimals,
    // which gives plain notation without an exponent. With digits = 3, 0.3 becomes 9.6 and is
    // printed as 9.600.
    snprintf(buf, sizeof(buf), "%.*f", digits, std::ldexp(d, -std::ilogb(d) + digits));
    texts.push_back(buf);
    digits = (digits + 1) % kMaxDigits;
  }

  // Arrays of a few hundred values: At walks the list from its start.
  constexpr size_t kBatch = 400;
  int mismatches = 0;
  for (size_t first = 0; first < texts.size(); first += kBatch) {
    const size_t count = std::min(kBatch, texts.size() - first);
    std::string printed = "[";
    for (size_t i = 0; i < count; ++i) printed += (i == 0 ? "" : ",") + texts[first + i];
    printed += "]";
    Dyobj doc = JsonDoc();
    ASSERT_TRUE(doc.ParseJson(printed.c_str()));
    ASSERT_EQ(doc.Size(), static_cast<int32_t>(count));
    for (size_t i = 0; i < count; ++i) {
      const double expected = strtod(texts[first + i].c_str(), nullptr);
      double got = 1;
      ASSERT_TRUE(doc.At(static_cast<uint32_t>(i)).Get(got));
      // The counter is raised only when the bits differ, so each mismatch counts toward the final
      // check but only the first four are reported.
      if (memcmp(&got, &expected, sizeof(got)) != 0 && ++mismatches < 5) {
        ADD_FAILURE() << texts[first + i] << " parsed to " << got;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);

  // The values themselves, written by ToJson (compact and indented) and read
  // back.
  mismatches = 0;
  for (bool pretty : {false, true}) {
    for (size_t first = 0; first < values.size(); first += kBatch) {
      const size_t count = std::min(kBatch, values.size() - first);
      Dyobj written = JsonDoc();
      // The list includes -0.0, which has to come back with its sign; the byte comparison below
      // would notice if it were lost.
      for (size_t i = 0; i < count; ++i) written.Append(values[first + i]);
      std::string out;
      ASSERT_TRUE(written.ToJson(out, pretty));
      Dyobj again = JsonDoc();
      ASSERT_TRUE(again.ParseJson(out.c_str()));
      ASSERT_EQ(again.Size(), static_cast<int32_t>(count));
      for (size_t i = 0; i < count; ++i) {
        double got = 1;
        ASSERT_TRUE(again.At(static_cast<uint32_t>(i)).Get(got));
        if (memcmp(&got, &values[first + i], sizeof(got)) != 0 && ++mismatches < 5) {
          ADD_FAILURE() << "wrote " << values[first + i] << " read " << got;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(DyobjJsonTest, BlobsAreWrittenAsBase64) {
  DyobjAllocator* alloc = new DyobjAllocator();
  Dyobj v(alloc);
  v.Append(qtk::Buffer("abc", 3));
  v.Append(qtk::Buffer("ab", 2));
  v.Append(qtk::Buffer("\xff", 1));
  v.Append(qtk::Buffer());
  Dyobj no_record(alloc);
  // A blob kind set without any data is written like an empty buffer, as an empty string.
  no_record.SetKind(qtk::dyobj::kDyobjBlob);
  v.Append(no_record);
  // The single byte FF splits into 63 and 48, that is / and w, followed by two padding signs.
  EXPECT_EQ(JsonCompact(v), "[\"YWJj\",\"YWI=\",\"/w==\",\"\",\"\"]");

  std::vector<uint8_t> big(100000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  Dyobj b(qtk::Buffer(big.data(), big.size()), new DyobjAllocator());
  std::string out;
  ASSERT_TRUE(b.ToJson(out, false));
  // Each started group of three bytes gives four characters, plus the two quotes: 100000 bytes
  // make 33334 groups and 133338 characters.
  EXPECT_EQ(out.size(), 4 * ((big.size() + 2) / 3) + 2);
}

TEST(DyobjJsonTest, NonFiniteDoublesFailTheWrite) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double d : values) {
    Dyobj v = JsonDoc();
    v["ok"].Set(int64_t{1});
    v["deep"]["list"].Append(int64_t{2});
    // The bad value sits deep in the tree behind values that can be written, so the failure comes
    // after output has begun. The caller's string must still keep its old content.
    v["deep"]["list"].Append(d);
    v["after"].Set("x");
    for (bool pretty : {false, true}) {
      std::string out = "unchanged";
      EXPECT_FALSE(v.ToJson(out, pretty));
      EXPECT_EQ(out, "unchanged");
    }
  }
}

TEST(DyobjJsonTest, InvalidTextFails) {
  // Besides broken structure this covers common extensions that are refused: comments, single
  // quotes, NaN and Infinity, hex numbers and a byte order mark. 1e400 fails because it is too
  // large for a double, whereas 1e-400 is accepted elsewhere as 0.0.
  const char* texts[] = {
      "",
      " \n\t ",
      "[1,]",
      "{\"a\":1,}",
      "[1] x",
      "[1][2]",
      "nul",
      "tru",
      "{'a':1}",
      "/*c*/1",
      "// c\n1",
      "NaN",
      "Infinity",
      "-Infinity",
      "01",
      "1.",
      ".5",
      "1e",
      "-",
      "+1",
      "\"abc",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\\ud800\"",
      "\"a\tb\"",
      "{\"a\"}",
      "{\"a\":}",
      "{1:2}",
      "[",
      "]",
      "{",
      "}",
      "[1 2]",
      "1e400",
      "-1e400",
      "0x10",
      "\xef\xbb\xbf{}",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Dyobj v = JsonDoc();
    EXPECT_FALSE(v.ParseJson(text));
  }
  Dyobj v = JsonDoc();
  v.Set("previous");
  // A null text fails too, and it does not keep the old value: the string set before is gone and
  // the kind is null.
  EXPECT_FALSE(v.ParseJson(nullptr));
  EXPECT_EQ(v.Kind(), qtk::dyobj::kDyobjNull);
}

TEST(DyobjJsonTest, FailedParseKeepsWhatWasBuilt) {
  Dyobj v = JsonDoc();
  // The text breaks off after a comma with two containers still open. The tree built so far stays
  // valid and is written with its brackets closed.
  EXPECT_FALSE(v.ParseJson("{\"a\":[1,2,{\"b\":\"c\"},"));
  EXPECT_EQ(JsonCompact(v), "{\"a\":[1,2,{\"b\":\"c\"}]}");

  // Through a handle bound to a member, the member keeps the root of the
  // parse, valid or not, and never an inner container.
  Dyobj holder = JsonDoc();
  holder["before"].Set(int64_t{1});
  holder["x"].Set("old");
  holder["after"].Set(int64_t{2});
  // This handle refers to the value inside holder and is no copy, so parsing through it shows up
  // between the two neighbours.
  Dyobj x = holder["x"];
  EXPECT_FALSE(x.ParseJson("{\"a\":{\"b\":[1,"));
  // What stays in x is the outermost object of the broken text, not the inner array that was being
  // filled when it ended.
  EXPECT_EQ(JsonCompact(holder), "{\"before\":1,\"x\":{\"a\":{\"b\":[1]}},\"after\":2}");
  EXPECT_TRUE(holder["x"].ParseJson("[[1],{\"k\":[true]}]"));
  EXPECT_EQ(JsonCompact(holder), "{\"before\":1,\"x\":[[1],{\"k\":[true]}],\"after\":2}");
  Dyobj element = holder["x"].At(0);
  EXPECT_TRUE(element.ParseJson("{\"e\":{}}"));
  EXPECT_EQ(JsonCompact(holder), "{\"before\":1,\"x\":[{\"e\":{}},{\"k\":[true]}],\"after\":2}");
}

TEST(DyobjJsonTest, ScalarRootsReplaceInPlace) {
  Dyobj v = JsonDoc();
  // A second handle to the same value. Each parse below has to change that value in place; if v
  // were merely pointed at a new one, shared would keep the old kind.
  Dyobj shared = v;
  ASSERT_TRUE(v.ParseJson("\"s\""));
  EXPECT_EQ(shared.Kind(), qtk::dyobj::kDyobjString);
  ASSERT_TRUE(v.ParseJson("5"));
  EXPECT_EQ(shared.Kind(), qtk::dyobj::kDyobjUint64);
  ASSERT_TRUE(v.ParseJson(" true "));
  EXPECT_EQ(shared.Kind(), qtk::dyobj::kDyobjBool);
  ASSERT_TRUE(v.ParseJson("null"));
  EXPECT_EQ(shared.Kind(), qtk::dyobj::kDyobjNull);
  ASSERT_TRUE(v.ParseJson("{\"a\":[1]}"));
  EXPECT_EQ(shared.Size(), 1);
  ASSERT_TRUE(v.ParseJson("[0.5]"));  // the old object is dropped first
  EXPECT_EQ(JsonCompact(shared), "[0.5]");
}

TEST(DyobjJsonTest, ParseObjectTakesOnlyObjects) {
  // Valid JSON of another kind is refused like broken text. In the last case the root is already
  // an object when the text ends, but the failed parse still decides.
  const struct {
    const char* text;
    bool object;
  } kCases[] = {
      {"{}", true}, {"{\"a\":1}", true}, {"", false},        {"[1,2]", false},
      {"7", false}, {"\"a\"", false},    {"{\"a\":", false},
  };
  for (const auto& c : kCases) {
    Dyobj root = JsonDoc();
    EXPECT_EQ(qtk::dyobj::ParseObject(c.text, &root), c.object) << c.text;
  }
}

TEST(DyobjJsonTest, ReadMemberKeepsTheValueUnlessItReads) {
  Dyobj root = JsonDoc();
  ASSERT_TRUE(qtk::dyobj::ParseObject("{\"n\":7,\"f\":2.5,\"b\":true,\"s\":\"x\",\"o\":{},\"z\":null}", &root));
  // The starting values differ from the document's, so a read that did nothing would show. 2.5 is
  // exact in a float and can be compared directly.
  int32_t n = -1;
  float f = -1;
  bool b = false;
  qtk::dyobj::ReadMember(root, "n", &n);
  qtk::dyobj::ReadMember(root, "f", &f);
  qtk::dyobj::ReadMember(root, "b", &b);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(f, 2.5f);
  EXPECT_TRUE(b);
  // Missing members and members of a kind Get does not read leave the value.
  for (const char* name : {"missing", "s", "o", "z"}) {
    int32_t kept = 42;
    qtk::dyobj::ReadMember(root, name, &kept);
    EXPECT_EQ(kept, 42) << name;
  }
}

TEST(DyobjJsonTest, EmptyMemberNamesAreMembers) {
  Dyobj v = JsonDoc();
  ASSERT_TRUE(v.ParseJson("{\"\":1,\"a\":{\"\":{\"\":[]}},\"b\":2}"));
  EXPECT_EQ(v.Size(), 3);
  // An empty name is looked up like any other and is not taken for a missing one.
  EXPECT_EQ(v.GetMember("").getInt(), 1);
  EXPECT_EQ(JsonCompact(v), "{\"\":1,\"a\":{\"\":{\"\":[]}},\"b\":2}");
}

TEST(DyobjJsonTest, NestingIsLimited) {
  const int limit = qtk::dyobj::kDyobjJsonMaxDepth;
  // The limit itself is accepted and one level more is refused. The third depth would use up a
  // great deal of stack if nesting were followed without a limit.
  for (int depth : {limit, limit + 1, 100000}) {
    SCOPED_TRACE(depth);
    const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    std::string objects;
    // Nests one object per level: a depth of 2 gives {"k":{"k":1}}.
    for (int i = 0; i < depth; ++i) objects += "{\"k\":";
    objects += "1" + std::string(depth, '}');
    for (const std::string& text : {arrays, objects}) {
      Dyobj v = JsonDoc();
      EXPECT_EQ(v.ParseJson(text.c_str()), depth <= limit);
      if (depth <= limit) {
        EXPECT_EQ(JsonCompact(v), text);
      }
    }
    bool ok = true;
    // No tree is built here, which shows that the event reader keeps to the same limit.
    JsonReformat(arrays.c_str(), &ok);
    EXPECT_EQ(ok, depth <= limit);
  }
  // Unclosed deep text fails the same way.
  Dyobj v = JsonDoc();
  EXPECT_FALSE(v.ParseJson(std::string(1000000, '[').c_str()));
}

TEST(DyobjJsonTest, ReadersAndSinksCombine) {
  const char* text = "{\"a\":[1,-2,3.5,\"s\",null,true],\"b\":{\"c\":{}}}";
  bool ok = false;
  EXPECT_EQ(JsonReformat(text, &ok), text);
  EXPECT_TRUE(ok);
  JsonReformat("[1,", &ok);
  EXPECT_FALSE(ok);

  // A tree copied into a new document, blobs and texts included.
  DyobjAllocator* alloc = new DyobjAllocator();
  Dyobj source(alloc);
  ASSERT_TRUE(source.ParseJson(text));
  source.SetMember("blob", qtk::Buffer("ab", 2));
  source.SetMember("none", static_cast<const char*>(nullptr));
  Dyobj copy = JsonDoc();
  qtk::dyobj::DyobjReader reader(source);
  qtk::dyobj::DyobjSAX builder(copy);
  EXPECT_TRUE(reader.Accept(builder));
  EXPECT_NE(copy.Allocator(), source.Allocator());
  EXPECT_EQ(copy.GetMember("blob").Kind(), qtk::dyobj::kDyobjBlob);
  // The copy keeps the string kind of a null text, although its JSON form is null and would not
  // show the difference.
  EXPECT_EQ(copy.GetMember("none").Kind(), qtk::dyobj::kDyobjString);
  EXPECT_EQ(JsonCompact(copy), JsonCompact(source));
  // Clears the source after the copy. The copy's four members, a, b, blob and none, must remain.
  source.SetKind(qtk::dyobj::kDyobjNull);
  EXPECT_EQ(copy.Size(), 4);  // nothing shared

  // A scalar blob root copies too.
  Dyobj blob_root(qtk::Buffer("xyz", 3), new DyobjAllocator());
  Dyobj blob_copy = JsonDoc();
  qtk::dyobj::DyobjReader blob_reader(blob_root);
  qtk::dyobj::DyobjSAX blob_builder(blob_copy);
  blob_reader.Accept(blob_builder);
  EXPECT_EQ(JsonCompact(blob_copy), "\"eHl6\"");
}

TEST(DyobjJsonTest, UnbalancedEventsFailTheWriter) {
  qtk::dyobj::DyobjJsonBuffer buffer;
  qtk::dyobj::DyobjJsonWriter writer(buffer);
  qtk::dyobj::RapidJSONSAX<qtk::dyobj::DyobjJsonWriter> sink(&writer);
  // An end without a matching start fails the sink, and the failure is lasting: a correct event
  // afterwards neither clears it nor writes anything.
  sink.EndArray();
  EXPECT_FALSE(sink.Ok());
  sink.StartArray(0);  // ignored after the failure
  EXPECT_FALSE(sink.Ok());
  EXPECT_EQ(buffer.GetSize(), 0u);
}

// Every prefix and many byte mutations of a document: never a crash, and
// whatever parses writes back as JSON that parses again.
TEST(DyobjJsonTest, DamagedTextNeverCrashes) {
  const std::string doc =
      "{\"id\":18446744073709551615,\"neg\":-9223372036854775808,\"f\":-1.25e-3,"
      "\"s\":\"\\u00e9\\ud83d\\ude00\\n\",\"l\":[[],{},[null,true,false]],\"o\":{\"\":{\"x\":[1e10]}}}";
  std::mt19937 rng(1234);
  std::vector<std::string> inputs;
  // The range includes both the empty text and the whole document, so one input is known to be
  // valid.
  for (size_t n = 0; n <= doc.size(); ++n) inputs.push_back(doc.substr(0, n));
  const char kBytes[] = "{}[]\",:\\u0123456789eE+-.tfnl \x01\xff";
  for (int i = 0; i < 3000; ++i) {
    std::string t = doc;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      // Needs a text that is not empty, since the remainder by a size of zero is undefined. That
      // is why an edit that erases everything is followed by putting in an x.
      const size_t at = rng() % t.size();
      switch (rng() % 3) {
        case 0:
          t[at] = kBytes[rng() % (sizeof(kBytes) - 1)];
          break;
        case 1:
          // erase stops at the end of the string, so a count that reaches past it is allowed.
          t.erase(at, 1 + rng() % 4);
          break;
        default:
          t.insert(at, 1, kBytes[rng() % (sizeof(kBytes) - 1)]);
          break;
      }
      if (t.empty()) t = "x";
    }
    inputs.push_back(t);
  }
  int parsed = 0;
  for (const std::string& text : inputs) {
    Dyobj v = JsonDoc();
    // A refusal is a good answer for damaged text; only what was accepted has to survive the round
    // trip.
    if (!v.ParseJson(text.c_str())) continue;
    ++parsed;
    std::string out;
    ASSERT_TRUE(v.ToJson(out, false)) << text;
    Dyobj again = JsonDoc();
    ASSERT_TRUE(again.ParseJson(out.c_str())) << out;
    EXPECT_EQ(again.Kind(), v.Kind());
    EXPECT_EQ(again.Size(), v.Size());
  }
  // The undamaged document accounts for one success, so at least one altered text must have parsed
  // too.
  EXPECT_GT(parsed, 1);
}

}  // namespace
