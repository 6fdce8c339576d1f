/*
 * Exercises the string helpers with literal inputs and fixed expected results, moving from bounded
 * C strings through std::string helpers and UTF-16 to conversions and URL escaping. The tests
 * share no mutable state, so they can run in any order. Many results are lengths, and the key
 * distinction is whether a length is what was stored, what the full text would have needed, or the
 * room to allocate including the terminator. Buffers are often pre-filled with a marker value so
 * that a missing or stray write becomes visible.
 */
#include "qtk/strings.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// C strings

TEST(StringsCTest, FormatStringCutsAndReportsStoredLength) {
  // Four bytes hold three characters and the terminator, so the fourth letter is lost and the
  // result is 3, not the 4 the whole text would have needed.
  char four[4];
  EXPECT_EQ(qtk::FormatString(four, sizeof(four), "%s", "abcd"), 3);
  EXPECT_STREQ(four, "abc");
  char five[5];
  // An exact fit: four characters and the terminator fill all five bytes, so nothing is cut.
  EXPECT_EQ(qtk::FormatString(five, sizeof(five), "%s", "abcd"), 4);
  EXPECT_STREQ(five, "abcd");
  // Far longer than the buffer: still capped at what was stored.
  char small[8];
  // The whole text would be 16 characters (6 digits, a dash and 9 more); 7 is the buffer size less
  // the terminator.
  EXPECT_EQ(qtk::FormatString(small, sizeof(small), "%d-%s", 123456, "long tail"), 7);
  EXPECT_EQ(strlen(small), 7u);
  // FormatRaw hands back vsnprintf's answer.
  EXPECT_EQ(qtk::FormatRaw(four, sizeof(four), "%s", "abcdef"), 6);
  // A null buffer is reported as -1 even though the size passed is not zero.
  EXPECT_EQ(qtk::FormatString(nullptr, 4, "x"), -1);
}

TEST(StringsCTest, FormatTextKeepsTheWholeTextAtItsLength) {
  // Longer than any fixed buffer a caller might have used, with a NUL-free
  // tail that must not be cut or padded.
  const std::string tail(5000, 'x');
  const std::string text = qtk::FormatText("%d:%s:%c", -42, tail.c_str(), 'z');
  // The expected length is 4 + 5000 + 2 = 5006 characters.
  EXPECT_EQ(text, "-42:" + tail + ":z");
  // strlen stops at the first NUL, so equality with size() shows that neither the terminator nor
  // any padding was counted into the string.
  EXPECT_EQ(text.size(), strlen(text.c_str()));
  EXPECT_EQ(qtk::FormatText("%s", ""), "");
  EXPECT_EQ(qtk::FormatText("plain"), "plain");
}

TEST(StringsCTest, BoundedCopyAndAppend) {
  char buf[3];
  // The result is the length of the source, not of what was stored: 5 against a size of 3 tells
  // the caller that the copy was cut.
  EXPECT_EQ(qtk::StringCopy(buf, "hello", sizeof(buf)), 5);
  EXPECT_STREQ(buf, "he");

  char untouched[2] = {'x', 'y'};
  // With size 0 there is no room even for a terminator, so the buffer must stay as it was while
  // the source length is still returned.
  EXPECT_EQ(qtk::StringCopy(untouched, "abc", 0), 3);
  EXPECT_EQ(untouched[0], 'x');
  EXPECT_EQ(qtk::StringCopy(nullptr, "abc", 4), -1);
  EXPECT_EQ(qtk::StringCopy(buf, nullptr, 4), -1);

  char app[8] = "abc";
  // The result is the length the joined text would have had, 3 + 5 = 8. Since that is not below
  // the size of 8, the text was cut to seven characters and a terminator.
  EXPECT_EQ(qtk::StringAppend(app, "defgh", sizeof(app)), 8);
  EXPECT_STREQ(app, "abcdefg");
  EXPECT_EQ(qtk::StringAppend(app, "", sizeof(app)), 7);

  // No terminator within the size: nothing is written.
  char full[4] = {'a', 'b', 'c', 'd'};
  // The missing terminator makes the existing text count as the full size, so the result is 4 + 2
  // = 6. The check after it uses memcmp because a string comparison would read past the array.
  EXPECT_EQ(qtk::StringAppend(full, "xy", sizeof(full)), 6);
  EXPECT_EQ(memcmp(full, "abcd", 4), 0);
  EXPECT_EQ(qtk::StringAppend(nullptr, "x", 4), -1);

  char ret[6] = "ab";
  // The Return variants give back the destination pointer instead of a length, so they cannot tell
  // the caller about a cut.
  EXPECT_EQ(qtk::StringAppendReturn(ret, "cd", sizeof(ret)), ret);
  EXPECT_EQ(qtk::StringCopyReturn(ret, "zz", sizeof(ret)), ret);
  EXPECT_STREQ(ret, "zz");
}

TEST(StringsCTest, CompareSearchAndSuffix) {
  const char* s = "same";
  EXPECT_EQ(qtk::StringCompare(s, s), 0);
  EXPECT_LT(qtk::StringCompare("a", "b"), 0);
  EXPECT_EQ(qtk::StringCompareN("abcx", "abcy", 3), 0);
  EXPECT_STREQ(qtk::StringFind("hello world", "o w"), "o world");
  EXPECT_STREQ(qtk::StringFindChar("hello", 'l'), "llo");
  EXPECT_EQ(qtk::StringToInt("-42x"), -42);
  EXPECT_EQ(qtk::StringLength("four"), 4u);

  // Called without the namespace on purpose of coverage: plain char pointers bring in no
  // argument-dependent lookup, so this compiles only while the name is reachable unqualified.
  EXPECT_TRUE(StrEndsWith("file.dat", ".dat"));
  EXPECT_TRUE(StrEndsWith(".dat", ".dat"));
  // An empty suffix does not match here, unlike qtk::EndsWith further down, which accepts it.
  // Swapping one for the other changes this case.
  EXPECT_FALSE(StrEndsWith("file.dat", ""));
  EXPECT_FALSE(StrEndsWith("at", "dat"));
  EXPECT_FALSE(StrEndsWith(nullptr, "a"));
  EXPECT_FALSE(qtk::StrEndsWith("a", nullptr));
}

TEST(StringsCTest, HashAndSourceKey) {
  // The values fit a hash that starts at 1 and takes hash * 31 + byte for each character: "a"
  // gives 31 + 97 = 128. With signed bytes, 0xFF would count as -1 and give 30 instead of 286.
  EXPECT_EQ(qtk::StringHash(""), 1u);
  EXPECT_EQ(qtk::StringHash("a"), 128u);
  // Bytes count as unsigned.
  EXPECT_EQ(qtk::StringHash("\xff"), 31u + 255u);

  // The key text is the line number followed by at most the last directory and the file name. Both
  // slash kinds separate, and a lone leading slash is dropped.
  struct Case {
    const char* path;
    int line;
    const char* text;
  } cases[] = {
      {"src/map/view.cpp", 42, "42map/view.cpp"},
      {"C:\\work\\map\\view.h", 7, "7map\\view.h"},
      {"map/view.cpp", 1, "1map/view.cpp"},
      {"/view.cpp", 3, "3view.cpp"},
      {"view.cpp", 3, "3view.cpp"},
  };
  for (const Case& c : cases) {
    qtk::SourceKey key;
    ASSERT_TRUE(qtk::MakeSourceKey(&key, c.path, c.line));
    EXPECT_STREQ(key.text, c.text) << c.path;
    // The hash covers the finished text, line number included, so the same path at two lines gives
    // different key texts to hash.
    EXPECT_EQ(key.hash, qtk::StringHash(c.text));
    qtk::ReleaseSourceKey(&key);
    EXPECT_EQ(key.text, nullptr);
  }

  // The full key would be 5 + 300 + 1 + 300 = 606 characters. It is cut at the end to 127, keeping
  // the line number and the first 122 letters of the directory.
  std::string long_path = "dir/" + std::string(300, 'x') + "/" + std::string(300, 'y');
  qtk::SourceKey key;
  ASSERT_TRUE(qtk::MakeSourceKey(&key, long_path.c_str(), 12345));
  EXPECT_EQ(strlen(key.text), 127u);
  EXPECT_EQ(strncmp(key.text, "12345xxx", 8), 0);
  qtk::ReleaseSourceKey(&key);
}

// ---------------------------------------------------------------------------
// Standard strings

TEST(StringsStdTest, PrefixSuffixReplaceTrim) {
  EXPECT_TRUE(qtk::StartsWith("abc", "ab"));
  EXPECT_FALSE(qtk::StartsWith("a", "ab"));
  EXPECT_TRUE(qtk::EndsWith("abc", "bc"));
  EXPECT_FALSE(qtk::EndsWith("c", "bc"));
  EXPECT_TRUE(qtk::EndsWith("abc", ""));

  std::string s = "aaa";
  qtk::ReplaceAll(s, "a", "aa");  // must not rescan inserted text
  EXPECT_EQ(s, "aaaaaa");
  s = "x.y.z";
  qtk::ReplaceAll(s, ".", "");
  EXPECT_EQ(s, "xyz");
  // An empty pattern would match at every position, so it has to be a no-op.
  qtk::ReplaceAll(s, "", "!");
  EXPECT_EQ(s, "xyz");

  // The vertical tab is last, so trimming stops at once and even the newline before it stays.
  std::string t = " \t\r\n a b \n\v";
  qtk::TrimRight(t);
  EXPECT_EQ(t, " \t\r\n a b \n\v");  // vertical tab is not whitespace here
  t = " \t\r\n a b \n ";
  qtk::Trim(t);
  EXPECT_EQ(t, "a b");
  t = "  x ";
  qtk::TrimLeft(t);
  EXPECT_EQ(t, "x ");
  t = " \t ";
  qtk::Trim(t);
  EXPECT_EQ(t, "");
}

TEST(StringsStdTest, SplitString) {
  // The piece before the first separator is always added, even when empty; after that, runs of
  // separators yield no empty pieces. So ",a" gives "" and "a", while "a,,b" gives just "a" and
  // "b". Each character of the separator string separates on its own.
  struct Case {
    const char* text;
    const char* separators;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,b", ",", {"a", "b"}}, {",a", ",", {"", "a"}},           {"a,,b", ",", {"a", "b"}}, {"a,", ",", {"a"}},
      {"", ",", {""}},          {"a;b,c", ",;", {"a", "b", "c"}}, {",,,", ",", {""}},
  };
  for (const Case& c : cases) {
    // The list starts with an entry to show that pieces are appended, not put in place of what was
    // there.
    std::vector<std::string> list = {"kept"};
    qtk::SplitString(c.text, c.separators, list);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(list, expected) << "text '" << c.text << "'";
  }
}

TEST(StringsStdTest, StringPrintf) {
  EXPECT_EQ(qtk::StringPrintf("engineid-%d", 7), "engineid-7");
  EXPECT_EQ(qtk::StringPrintf(nullptr), "");
  // Longer than the first guess (format length + 20).
  std::string big(5000, 'q');
  // The first guess here is 4 + 20 = 24, while the text needs 5002 characters, so the
  // larger-buffer path must run.
  EXPECT_EQ(qtk::StringPrintf("<%s>", big.c_str()), "<" + big + ">");
}

// ---------------------------------------------------------------------------
// UTF-16

TEST(StringsUtf16Test, LengthCopyCompareFind) {
  EXPECT_EQ(qtk::Utf16Length(u"abc"), 3u);
  EXPECT_EQ(qtk::Utf16Length(nullptr), 0u);

  char16_t dst[4] = {9, 9, 9, 9};
  qtk::Utf16CopyN(dst, u"abcdef", 4);
  EXPECT_EQ(std::u16string(dst), u"abc");
  char16_t pad[5] = {9, 9, 9, 9, 9};
  // Unlike strncpy, the gap between the copied terminator and the last position is not
  // zero-filled: indexes 2 and 3 keep the 9.
  qtk::Utf16CopyN(pad, u"a", 5);
  EXPECT_EQ(pad[0], u'a');
  EXPECT_EQ(pad[1], 0);
  EXPECT_EQ(pad[2], 9);  // stops after the terminator
  EXPECT_EQ(pad[4], 0);  // but position n - 1 is always terminated
  EXPECT_EQ(qtk::Utf16CopyN(pad, u"x", 0), pad);

  const char16_t* same = u"q";
  EXPECT_EQ(qtk::Utf16Compare(same, same), 0);
  EXPECT_EQ(qtk::Utf16Compare(nullptr, u"a"), -1);
  EXPECT_EQ(qtk::Utf16Compare(u"abd", u"abc"), 1);
  // The result is the difference of the first units that differ, with the terminator counting as
  // 0: 0 - 'c' is -99 here, and 'd' - 'c' above is 1.
  EXPECT_EQ(qtk::Utf16Compare(u"ab", u"abc"), -u'c');
  EXPECT_EQ(qtk::Utf16Compare(u"abc", u"ab"), u'c');
  EXPECT_EQ(qtk::Utf16Compare(u"ab", u"ab"), 0);

  const char16_t* hay = u"abcabd";
  // The match at index 0 fails on its third unit, so the search has to resume and find the text at
  // index 3.
  EXPECT_EQ(qtk::Utf16Find(hay, u"abd"), hay + 3);
  EXPECT_EQ(qtk::Utf16Find(hay, u"abx"), nullptr);
  EXPECT_EQ(qtk::Utf16Find(hay, u""), hay);
  EXPECT_EQ(qtk::Utf16Find(hay, nullptr), hay);
  EXPECT_EQ(qtk::Utf16Find(u"ab", u"abc"), nullptr);
}

// ---------------------------------------------------------------------------
// Conversions

constexpr char kGrin[] = "\xF0\x9F\x98\x80";  // U+1F600

TEST(StringsConvertTest, Utf8ToUtf16SurrogatePairAcrossCounts) {
  // Sentinel-filled so that writes past the terminator show.
  struct Case {
    // The count includes the terminator, but the result does not. Cutting goes by unit, not by
    // character: with count 2 the high surrogate is stored alone, so a cut buffer may end in half
    // a pair.
    int count;
    int result;
    std::vector<char16_t> expected;
  } cases[] = {
      {1, 0, {0, 0x7777, 0x7777, 0x7777}},
      {2, 1, {0xD83D, 0, 0x7777, 0x7777}},
      {3, 2, {0xD83D, 0xDE00, 0, 0x7777}},
      {4, 2, {0xD83D, 0xDE00, 0, 0x7777}},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> out(4, 0x7777);
    EXPECT_EQ(qtk::Utf8ToUtf16(kGrin, out.data(), c.count, u'?'), c.result) << c.count;
    EXPECT_EQ(out, c.expected) << "count " << c.count;
  }
  // Room query: two units plus the terminator.
  EXPECT_EQ(qtk::Utf8ToUtf16(kGrin, nullptr, 0, u'?'), 3);
  std::vector<char16_t> out(4, 0x7777);
  // A count of 0 is a room query even with a real buffer, which must not be touched.
  EXPECT_EQ(qtk::Utf8ToUtf16(kGrin, out.data(), 0, u'?'), 3);
  EXPECT_EQ(out[0], 0x7777);
}

TEST(StringsConvertTest, Utf8ToUtf16Sequences) {
  char16_t out[16];
  // 1-, 2- and 3-byte sequences.
  EXPECT_EQ(qtk::Utf8ToUtf16("a\xC3\xA9\xE4\xB8\xAD", out, 16, u'?'), 3);
  EXPECT_EQ(std::u16string(out), u"a\u00E9\u4E2D");
  // 5- and 6-byte forms give the replacement unit each.
  EXPECT_EQ(qtk::Utf8ToUtf16("\xF8\x88\x80\x80\x80z\xFC\x84\x80\x80\x80\x80", out, 16, u'?'), 3);
  EXPECT_EQ(std::u16string(out), u"?z?");
  // A missing continuation byte ends the text there.
  EXPECT_EQ(qtk::Utf8ToUtf16("ab\xE4\xB8"
                             "c",
                             out, 16, u'?'),
            2);
  EXPECT_EQ(std::u16string(out), u"ab");
  // A continuation byte where a sequence should start also ends the text, so the "y" is never
  // reached.
  EXPECT_EQ(qtk::Utf8ToUtf16("x\x80y", out, 16, u'?'), 1);
  // A 5-byte lead whose bytes run into the terminator ends the text instead
  // of skipping past the end of the string.
  EXPECT_EQ(qtk::Utf8ToUtf16("q\xF8\x88", nullptr, 0, u'?'), 2);
  // Null input.
  out[0] = 0x7777;
  // Null input acts as empty text: a terminator is written, and a room query asks for one unit.
  EXPECT_EQ(qtk::Utf8ToUtf16(nullptr, out, 4, u'?'), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(qtk::Utf8ToUtf16(nullptr, nullptr, 0, u'?'), 1);
}

TEST(StringsConvertTest, Utf8DecodeAcceptsOnlyUpToThreeBytes) {
  char16_t out[8];
  EXPECT_EQ(qtk::Utf8Decode("ab\xE4\xB8\xAD", out, 8), 3);
  EXPECT_EQ(std::u16string(out), u"ab\u4E2D");
  // The four-byte sequence ends the text, whereas Utf8ToUtf16 turns the same bytes into a
  // surrogate pair.
  EXPECT_EQ(qtk::Utf8Decode("a\xF0\x9F\x98\x80z", out, 8), 1);
  EXPECT_EQ(std::u16string(out), u"a");
  EXPECT_EQ(qtk::Utf8Decode("abcdef", out, 3), 2);
  EXPECT_EQ(std::u16string(out), u"ab");
  EXPECT_EQ(qtk::Utf8Decode("abc", nullptr, 0), 4);
  EXPECT_EQ(qtk::Utf8Decode(nullptr, out, 8), 0);
}

TEST(StringsConvertTest, Utf16ToUtf8) {
  // The characters take 1, 2, 3 and 4 bytes, the last from a surrogate pair: 10 in all, or 11 with
  // the terminator that a room query includes.
  const char16_t text[] = {u'a', 0x00E9, 0x4E2D, 0xD83D, 0xDE00, 0};
  const char expected[] = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
  char out[32];
  EXPECT_EQ(qtk::Utf16ToUtf8(text, out, sizeof(out)), 10);
  EXPECT_STREQ(out, expected);
  EXPECT_EQ(qtk::Utf16ToUtf8(text, nullptr, 0), 11);

  // Cut at a whole character, always terminated: sizes 1..11 keep
  // 0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10 bytes.
  const int kept[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10};
  // At size 10 nine bytes are usable, but the last character would end at byte 10, so 6 are kept
  // and three stay unused.
  for (int size = 1; size <= 11; ++size) {
    char small[12];
    memset(small, 0x55, sizeof(small));
    int n = qtk::Utf16ToUtf8(text, small, size);
    EXPECT_EQ(n, kept[size - 1]) << size;
    EXPECT_EQ(small[n], '\0');
    EXPECT_EQ(memcmp(small, expected, n), 0);
    for (int i = size; i < 12; ++i) EXPECT_EQ(small[i], 0x55) << "size " << size;
  }

  // A lone surrogate is written as three bytes.
  const char16_t lone[] = {0xD800, u'x', 0};
  EXPECT_EQ(qtk::Utf16ToUtf8(lone, out, sizeof(out)), 4);
  EXPECT_STREQ(out, "\xED\xA0\x80x");

  out[0] = 'z';
  EXPECT_EQ(qtk::Utf16ToUtf8(u"", out, sizeof(out)), 0);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(qtk::Utf16ToUtf8(nullptr, nullptr, 0), 1);
}

TEST(StringsConvertTest, Utf16ToUtf8String) {
  std::string out = "old";
  const char16_t pair[] = {u'a', 0xD83D, 0xDE00};
  // The array has no terminator, so the count alone bounds the read. The earlier content of the
  // output is replaced.
  EXPECT_TRUE(qtk::Utf16ToUtf8String(pair, 3, &out));
  EXPECT_EQ(out, "a\xF0\x9F\x98\x80");

  struct Case {
    std::vector<char16_t> units;
    const char* text;
  } invalid[] = {
      {{0xD83D}, "\xEF\xBF\xBD"},                      // lone high surrogate
      {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // low first
      {{0xD83D, u'x'}, "\xEF\xBF\xBDx"},
  };
  for (const Case& c : invalid) {
    // False reports ill-formed input, but the output is still filled, with U+FFFD for each
    // unpaired unit. Utf16ToUtf8 above instead encodes the lone surrogate itself.
    EXPECT_FALSE(qtk::Utf16ToUtf8String(c.units.data(), c.units.size(), &out));
    EXPECT_EQ(out, c.text);
  }
  // A pair split by the count is not joined.
  EXPECT_FALSE(qtk::Utf16ToUtf8String(pair, 2, &out));
  EXPECT_EQ(out, "a\xEF\xBF\xBD");
}

TEST(StringsUrlTest, EscapeComponent) {
  std::string out;
  ASSERT_TRUE(qtk::UrlEscapeComponent("a b'", 4, &out));
  EXPECT_EQ(out, "a%20b%27");
  out.clear();
  const char kept[] = "!()*-._~AZaz09";
  ASSERT_TRUE(qtk::UrlEscapeComponent(kept, sizeof(kept) - 1, &out));
  EXPECT_EQ(out, kept);
  out = "x";
  // Output is appended after the existing "x". The byte 0xFF must be widened as unsigned to give
  // two hex digits.
  ASSERT_TRUE(qtk::UrlEscapeComponent("\xFF/\n", 3, &out));
  EXPECT_EQ(out, "x%FF%2F%0A");
  // A negative length counts as empty input: the call succeeds and adds nothing.
  ASSERT_TRUE(qtk::UrlEscapeComponent("abc", -5, &out));
  EXPECT_EQ(out, "x%FF%2F%0A");
  EXPECT_FALSE(qtk::UrlEscapeComponent("abc", 3, nullptr));
}

TEST(StringsUrlTest, DecodeComponentRevalidatesUtf8) {
  // Broken escapes stay as literal text and scanning goes on after them, so "%zz%41" gives "%zzA".
  // A plus sign is not turned into a space. Ill-formed UTF-8 comes out as its raw bytes, not as a
  // replacement character.
  struct Case {
    std::string input;
    std::string output;
  } cases[] = {
      {"%E4%B8%AD", "\xE4\xB8\xAD"},
      {"%e4%b8%ad", "\xE4\xB8\xAD"},
      {"%FF", "\xFF"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%41", "%zzA"},
      {"a%20b+c", "a b+c"},
      {"%F0%9F%98%80", kGrin},
      // Ill-formed: overlong, surrogate, above U+10FFFF, truncated.
      {"%C0%AF", "\xC0\xAF"},
      {"%ED%A0%80", "\xED\xA0\x80"},
      {"%F4%90%80%80", "\xF4\x90\x80\x80"},
      {"%E4%B8x", "\xE4\xB8x"},
      // Non-characters are kept as their bytes as well.
      {"%EF%BF%BE", "\xEF\xBF\xBE"},
      {"%EF%B7%90", "\xEF\xB7\x90"},
      // Raw (unescaped) multi-byte input passes through the same check.
      {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(qtk::UrlDecodeComponent(c.input.data(), static_cast<int>(c.input.size()), &out));
    EXPECT_EQ(out, c.output) << c.input;
  }
  // The length bounds the scan: "%4" + "1" beyond the length stays as is.
  std::string out;
  ASSERT_TRUE(qtk::UrlDecodeComponent("%41", 2, &out));
  EXPECT_EQ(out, "%4");
  out.clear();
  ASSERT_TRUE(qtk::UrlDecodeComponent("abc", -1, &out));
  EXPECT_EQ(out, "");
}

TEST(StringsUrlTest, EscapeThenDecodeRoundTripsEveryByte) {
  std::string all;
  // Bytes 1 to 255 in ascending order never form a valid multi-byte sequence, so the round trip
  // relies on the decoder keeping ill-formed bytes. It also includes the percent sign, which must
  // itself be escaped to survive.
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string escaped;
  ASSERT_TRUE(qtk::UrlEscapeComponent(all.data(), static_cast<int>(all.size()), &escaped));
  std::string decoded;
  ASSERT_TRUE(qtk::UrlDecodeComponent(escaped.data(), static_cast<int>(escaped.size()), &decoded));
  EXPECT_EQ(decoded, all);
}

}  // namespace
