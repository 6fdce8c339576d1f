// The service's shared helpers: directories and marker files, time texts and
// date numbers, level names, the splitter, the UTF-16 formatter and its
// UTF-8 conversion.
#include "telemetry/rlq_util.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "app/tests/app_scratch_dir.h"
#include "telemetry/rlq_wide_format.h"

namespace {

std::u16string Format(size_t capacity, const char16_t* format, ...) {
  std::vector<char16_t> out(capacity + 1, u'#');
  va_list args;
  va_start(args, format);
  const size_t n = rlq::wideFormatV(out.data(), capacity, format, args);
  va_end(args);
  if (capacity == 0) return std::u16string();
  EXPECT_EQ(out[n], 0) << "the output ends in a NUL";
  return std::u16string(out.data(), n);
}

std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

constexpr size_t kRoom = 128;

TEST(RlqUtilTest, LevelNamesAreExact) {
  const struct {
    uint32_t bit;
    const char* name;
  } kTable[] = {{1, "d"}, {2, "i"}, {4, "w"}, {8, "e"}, {16, "f"}, {32, "p"}, {64, "t"}, {128, "pt"}};
  for (const auto& row : kTable) {
    EXPECT_STREQ(rlq::levelName(row.bit), row.name);
    EXPECT_EQ(rlq::levelFromName(row.name), row.bit);
  }
  EXPECT_STREQ(rlq::levelName(0), "d");
  EXPECT_STREQ(rlq::levelName(3), "d");
  EXPECT_STREQ(rlq::levelName(256), "d");
  EXPECT_EQ(rlq::levelFromName("E"), 0u);
  EXPECT_EQ(rlq::levelFromName(""), 0u);
  EXPECT_EQ(rlq::levelFromName("ee"), 0u);
  for (const char* key : {"i", "w", "e", "f"}) EXPECT_TRUE(rlq::isLevelKey(key)) << key;
  for (const char* key : {"d", "p", "t", "pt", "I", "", "all"}) EXPECT_FALSE(rlq::isLevelKey(key)) << key;
}

TEST(RlqUtilTest, PnLevelNames) {
  for (int32_t n = 1; n <= 9; ++n) {
    const std::string name = "P" + std::to_string(n);
    EXPECT_EQ(rlq::pnLevelName(n), name);
    EXPECT_EQ(rlq::pnLevelFromName(name), n);
  }
  EXPECT_STREQ(rlq::pnLevelName(0), "");
  EXPECT_STREQ(rlq::pnLevelName(10), "");
  EXPECT_STREQ(rlq::pnLevelName(-1), "");
  for (const char* name : {"P0", "P10", "p1", "Q1", "", "P"}) EXPECT_EQ(rlq::pnLevelFromName(name), 0) << name;
}

TEST(RlqUtilTest, SplitKeepsEmptyPieces) {
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    char separator;
    V pieces;
  } kTable[] = {
      {"a,,b", ',', V{"a", "", "b"}},
      {"a,b,", ',', V{"a", "b", ""}},
      {",", ',', V{"", ""}},
      {"abc", ',', V{"abc"}},
      {"", ',', V{}},
      {"a|b", '\0', V{}},
      {"x|y|z", '|', V{"x", "y", "z"}},
  };
  for (const auto& row : kTable) EXPECT_EQ(rlq::splitString(row.text, row.separator), row.pieces) << row.text;
}

TEST(RlqUtilTest, RecordNamesStayInsideTheRecordDirectory) {
  for (const char* name : {"i", "i/storage", "paas.main", "paas.main/log", "P3", "P3/storage", "a-b_c.9", "storage"}) {
    EXPECT_TRUE(rlq::isValidRecordName(name)) << name;
  }
  for (const char* name : {"", ".", "..", "../x", "a/../b", "a..b", "/abs", "a/b", "a/storage/log", "/storage",
                           "a/Storage", "a b", "a\\b", "\xe4\xb8\xad", "a/storage/"}) {
    EXPECT_FALSE(rlq::isValidRecordName(name)) << name;
  }
}

TEST(RlqUtilTest, ParentDirectory) {
  EXPECT_EQ(rlq::parentDirectory("/a/b/c"), "/a/b");
  EXPECT_EQ(rlq::parentDirectory("a\\b"), "a");
  EXPECT_EQ(rlq::parentDirectory("/a"), "");
  EXPECT_EQ(rlq::parentDirectory("name"), "");
}

TEST(RlqUtilTest, DirectoriesAndMarkerFiles) {
  const std::string dir = orvo_app::testing::MakeScratchDir("rlq_util_test");
  ASSERT_FALSE(dir.empty());
  const std::string deep = dir + "/one/two/three";
  EXPECT_TRUE(rlq::makeDirectories(deep));
  struct stat st;
  ASSERT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_TRUE(rlq::makeDirectories(deep)) << "an existing directory is fine";

  const std::string marker = dir + "/one/marker.data";
  EXPECT_FALSE(rlq::fileExists(marker));
  ASSERT_TRUE(rlq::createEmptyFile(marker, ""));
  EXPECT_TRUE(rlq::fileExists(marker));
  ASSERT_EQ(stat(marker.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 1) << "an empty text gives one line feed";
  ASSERT_TRUE(rlq::createEmptyFile(marker, "abc"));
  ASSERT_EQ(stat(marker.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4) << "the file is truncated, then holds the text and a line feed";

  EXPECT_FALSE(rlq::makeDirectories(marker + "/below")) << "a file on the way is left alone";
  EXPECT_FALSE(rlq::createEmptyFile(dir + "/missing/x", "")) << "no parent directory";
  EXPECT_TRUE(orvo_app::testing::RemoveScratchDir(dir));
}

TEST(RlqUtilTest, TimesAreLocal) {
  struct tm tm = {};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;  // March
  tm.tm_mday = 5;
  tm.tm_hour = 7;
  tm.tm_min = 8;
  tm.tm_sec = 9;
  tm.tm_isdst = -1;
  const time_t t = mktime(&tm);
  ASSERT_NE(t, static_cast<time_t>(-1));
  EXPECT_EQ(rlq::dateNumberOf(t), 20260305070809ull);
  const int64_t us = static_cast<int64_t>(t) * 1000000 + 42;
  EXPECT_STREQ(rlq::formatRecordTime(us), "2026-03-05 07:08:09.000042");
  EXPECT_EQ(rlq::formatCompactTime(us), "20260305070809");
  EXPECT_STREQ(rlq::formatRecordTime(us - 43), "2026-03-05 07:08:08.999999") << "microseconds never negative";
  // The date of the last second is kept between calls: each call still
  // gives its own second and microseconds, also back and forth.
  const int64_t second = static_cast<int64_t>(t) * 1000000;
  const struct {
    int64_t us;
    const char* text;
  } kSameAndOtherSeconds[] = {
      {second + 7, "2026-03-05 07:08:09.000007"},        {second + 999999, "2026-03-05 07:08:09.999999"},
      {second + 1000000, "2026-03-05 07:08:10.000000"},  {second + 123456, "2026-03-05 07:08:09.123456"},
      {second + 60000001, "2026-03-05 07:09:09.000001"}, {second - 1000000, "2026-03-05 07:08:08.000000"},
  };
  for (const auto& row : kSameAndOtherSeconds) EXPECT_STREQ(rlq::formatRecordTime(row.us), row.text) << row.us;
  EXPECT_GT(rlq::nowDateNumber(), 20260000000000ull);
}

TEST(RlqWideFormatTest, IntegersFollowPrintf) {
  const struct {
    const char16_t* format;
    long long value;
    bool wide;
    const char* expected;
  } kTable[] = {
      {u"%5d", -42, false, "  -42"},
      {u"%-5d|", -42, false, "-42  |"},
      {u"%05d", -42, false, "-0042"},
      {u"%+d", 7, false, "+7"},
      {u"% d", 7, false, " 7"},
      {u"%.4d", 7, false, "0007"},
      {u"%#x", 255, false, "0xff"},
      {u"%#X", 255, false, "0XFF"},
      {u"%x", 255, false, "ff"},
      {u"%#o", 8, false, "010"},
      {u"%o", 8, false, "10"},
      {u"%u", -1, false, "4294967295"},
      {u"%hd", 65535, false, "-1"},
      {u"%hu", 65537, false, "1"},
      {u"%d", 0, false, "0"},
      {u"%.0d", 0, false, "0"},
      {u"%i", -2147483647 - 1, false, "-2147483648"},
      {u"%lld", -9223372036854775807LL - 1, true, "-9223372036854775808"},
      {u"%llx", 0x123456789abcLL, true, "123456789abc"},
      {u"%ld", 5, false, "5"},
  };
  for (const auto& row : kTable) {
    const std::u16string out =
        row.wide ? Format(kRoom, row.format, row.value) : Format(kRoom, row.format, static_cast<int>(row.value));
    EXPECT_EQ(Ascii(out), row.expected) << Ascii(row.format);
  }
}

TEST(RlqWideFormatTest, StarWidthAndPrecision) {
  EXPECT_EQ(Ascii(Format(kRoom, u"%*d|", 4, 1)), "   1|");
  EXPECT_EQ(Ascii(Format(kRoom, u"%*d|", -4, 1)), "1   |") << "a negative width left-justifies";
  EXPECT_EQ(Ascii(Format(kRoom, u"%.*d", 3, 1)), "001");
  EXPECT_EQ(Ascii(Format(kRoom, u"%.*s", -1, u"abc")), "") << "a negative precision means 0";
  EXPECT_EQ(Ascii(Format(kRoom, u"%.s", u"abc")), "");
}

TEST(RlqWideFormatTest, TextsPointersAndAddresses) {
  EXPECT_EQ(Ascii(Format(kRoom, u"%s", static_cast<const char16_t*>(nullptr))), "null");
  EXPECT_EQ(Ascii(Format(kRoom, u"%.2s", u"abc")), "ab");
  EXPECT_EQ(Ascii(Format(kRoom, u"[%5s][%-5s]", u"ab", u"cd")), "[   ab][cd   ]");
  EXPECT_EQ(Ascii(Format(kRoom, u"%c%3c", 'x', 'y')), "x  y");
  EXPECT_EQ(Ascii(Format(kRoom, u"%p", reinterpret_cast<void*>(0x1234))), "0x001234");
  EXPECT_EQ(Ascii(Format(kRoom, u"%p", reinterpret_cast<void*>(0x123456789))), "0x123456789");
  EXPECT_EQ(Ascii(Format(kRoom, u"%12p", reinterpret_cast<void*>(0x1234))), "      0x1234");
  const unsigned char inet[] = {192, 168, 0, 1};
  const unsigned char mac[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  EXPECT_EQ(Ascii(Format(kRoom, u"%a", inet)), "192.168.0.1");
  EXPECT_EQ(Ascii(Format(kRoom, u"%lA", mac)), "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(Ascii(Format(kRoom, u"%la", mac)), "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(Ascii(Format(kRoom, u"%13a|", inet)), "  192.168.0.1|");
  EXPECT_EQ(Ascii(Format(kRoom, u"%a", static_cast<const unsigned char*>(nullptr))), "null");
  const std::u16string wide = Format(kRoom, u"%s!", u"\u4e2d\u6587");
  EXPECT_EQ(wide, std::u16string(u"\u4e2d\u6587!"));
}

TEST(RlqWideFormatTest, FloatsPercentAndUnknownConversions) {
  EXPECT_EQ(Ascii(Format(kRoom, u"%f", 1.5)), "1.500000");
  EXPECT_EQ(Ascii(Format(kRoom, u"%.2f", -3.14159)), "-3.14");
  EXPECT_EQ(Ascii(Format(kRoom, u"%+.1f", 2.0)), "+2.0");
  EXPECT_EQ(Ascii(Format(kRoom, u"%8.2f|", -1.0)), "   -1.00|") << "padding goes before the sign";
  EXPECT_EQ(Ascii(Format(kRoom, u"%-8.2f|", 1.0)), "1.00    |");
  EXPECT_EQ(Ascii(Format(kRoom, u"100%%")), "100%");
  EXPECT_EQ(Ascii(Format(kRoom, u"%q%d", 3)), "%q3") << "an unknown conversion takes no argument";
  EXPECT_EQ(Ascii(Format(kRoom, u"abc%")), "abc");
  EXPECT_EQ(Ascii(Format(kRoom, u"abc%-5")), "abc");
}

TEST(RlqWideFormatTest, NIsNotAConversion) {
  int written = -7;
  EXPECT_EQ(Ascii(Format(kRoom, u"ab%n%d", 5, &written)), "ab%n5");
  EXPECT_EQ(Ascii(Format(kRoom, u"ab%ln|")), "ab%n|");
  EXPECT_EQ(written, -7) << "nothing is written through an argument";
}

TEST(RlqWideFormatTest, CapacityBoundsTheOutput) {
  EXPECT_EQ(Ascii(Format(4, u"%d", 123456)), "123");
  EXPECT_EQ(Ascii(Format(1, u"%d", 1)), "");
  EXPECT_EQ(Ascii(Format(3, u"%-10s|", u"a")), "a ");
  EXPECT_EQ(Ascii(Format(6, u"%1000000d", 1)), "     ");
  EXPECT_EQ(Ascii(Format(5, u"%s", u"abcdefgh")), "abcd");
  char16_t untouched[2] = {u'#', u'#'};
  EXPECT_EQ(rlq::wideFormat(untouched, 0, u"abc"), 0u);
  EXPECT_EQ(untouched[0], u'#') << "capacity 0 writes nothing";
  EXPECT_EQ(rlq::wideFormat(untouched, 2, nullptr), 0u);
  EXPECT_EQ(untouched[0], 0);
}

TEST(RlqWideFormatTest, Utf16ToUtf8) {
  const char16_t smile[] = {0xD83D, 0xDE00, 0};
  char out[16];
  EXPECT_EQ(rlq::utf16ToUtf8(smile, nullptr, 0), 5);
  ASSERT_EQ(rlq::utf16ToUtf8(smile, out, sizeof(out)), 4);
  EXPECT_EQ(std::string(out), "\xF0\x9F\x98\x80");

  const char16_t mixed[] = {u'A', 0x00E9, 0x4E2D, 0};
  EXPECT_EQ(rlq::utf16ToUtf8(mixed, out, 0), 7);
  ASSERT_EQ(rlq::utf16ToUtf8(mixed, out, sizeof(out)), 6);
  EXPECT_EQ(std::string(out), "A\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(rlq::utf16ToUtf8(mixed, out, 4), 3) << "a character is written only whole, with room for the NUL";
  EXPECT_EQ(std::string(out), "A\xC3\xA9");
  EXPECT_EQ(rlq::utf16ToUtf8(mixed, out, 1), 0);
  EXPECT_EQ(out[0], '\0');

  const char16_t lone[] = {0xDE00, 0xD83D, u'x', 0};
  ASSERT_EQ(rlq::utf16ToUtf8(lone, out, sizeof(out)), 7);
  EXPECT_EQ(std::string(out), "\xEF\xBF\xBD\xEF\xBF\xBDx") << "a lone or reversed surrogate is U+FFFD";
  EXPECT_EQ(rlq::utf16ToUtf8(nullptr, out, sizeof(out)), 0);
  EXPECT_EQ(rlq::utf16ToUtf8(nullptr, nullptr, 0), 1);
}

}  // namespace
