/*
 * Checks the dumper that writes glyph pixels to TGA files, either to a path given by the caller or
 * under a generated name in the dump folder. The dump folder can be set once per process, so the
 * fixture sets a temporary one for the whole suite and empties only its subfolder before each
 * test. Since generated names hold a time stamp, tests list the folder and match the name against
 * a pattern before reading the file back. Failures are observed through captured log lines and
 * through files that do not appear.
 */
#include "glyph/text/glyph_dump.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "qtk/file.h"
#include "qtk/tests/host_log_capture.h"

namespace glyph {
namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened reads as empty, the same as an empty one, so tests assert the size
// before they step past the header.
Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(file);
  return bytes;
}

// The order is whatever readdir gives, so callers with several names must sort. A folder that does
// not exist gives an empty list.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// The process's dump folder: a temporary folder, set by the first test that
// needs it (the first folder set stays for the process).
class GlyphDumpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/glyph_dump_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    UtilsPriv::setDumpFolder(root_.c_str());
  }
  static void TearDownTestSuite() { qtk::RemoveDirectory(root_.c_str(), true); }
  void SetUp() override {
    // Built from the folder in force rather than from root_, so the path is the one the dumper
    // uses even if a folder was set earlier in the process.
    dumps_ = UtilsPriv::dumpFolder() + "/" + kGlyphDumpFolder;
    // Files left by an earlier test would upset the counts of entries. The folder itself goes too,
    // so saving has to create it.
    qtk::RemoveDirectory(dumps_.c_str(), true);
  }

  static std::string root_;
  std::string dumps_;
};
std::string GlyphDumpTest::root_;

// 18 header bytes and 4 pixels of 3 bytes make 30. Coverage is repeated into three equal channels,
// and the bottom row 30 40 comes before 10 20.
TEST_F(GlyphDumpTest, TwoByTwoCoverageIsAThirtyByteTgaBottomRowFirst) {
  const Bytes pixels = {10, 20, 30, 40};  // top row 10 20, bottom row 30 40
  const std::string path = root_ + "/two.tga";
  UtilsPriv::dumpBufferToFile(pixels.data(), 2, 2, kPixelModeCoverage, path.c_str());
  const Bytes file = ReadFile(path);
  ASSERT_EQ(file.size(), 30u);
  // Bytes 12 to 15 are width and height, two bytes for each, and byte 16 is the 24 bits per pixel.
  const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + kTgaHeaderBytes), header);
  EXPECT_EQ(Bytes(file.begin() + kTgaHeaderBytes, file.end()), Bytes({30, 30, 30, 40, 40, 40, 10, 10, 10, 20, 20, 20}));
}

// Alpha is dropped, whether it stands first or last, and the three colour bytes keep their order.
TEST_F(GlyphDumpTest, ColourModesKeepTheirColourBytesAndSizesAreLowByteFirst) {
  const struct {
    PixelMode mode;
    Bytes pixel;
    Bytes written;
  } cases[] = {
      {kPixelModeArgb, {9, 1, 2, 3}, {1, 2, 3}},
      {kPixelModeRgba, {1, 2, 3, 9}, {1, 2, 3}},
      {kPixelModeRgb, {1, 2, 3}, {1, 2, 3}},
  };
  const std::string path = root_ + "/colour.tga";
  for (const auto& c : cases) {
    UtilsPriv::dumpBufferToFile(c.pixel.data(), 1, 1, c.mode, path.c_str());
    const Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), 21u) << c.mode;  // a larger file before is replaced
    EXPECT_EQ(Bytes(file.begin() + kTgaHeaderBytes, file.end()), c.written) << c.mode;
  }
  // 300 does not fit one byte: it is stored as 44 and then 1, since 1 x 256 + 44 = 300.
  const Bytes wide(300, 1);
  UtilsPriv::dumpBufferToFile(wide.data(), 300, 1, kPixelModeCoverage, path.c_str());
  const Bytes file = ReadFile(path);
  ASSERT_EQ(file.size(), 18u + 900u);
  EXPECT_EQ(file[12], 300 & 0xFF);
  EXPECT_EQ(file[13], 300 >> 8);
}

TEST_F(GlyphDumpTest, FailuresAreLoggedAndWriteNothing) {
  qtk_test::HostLogCapture log;
  const Bytes pixel = {1};
  // Writing to a given path does not create its parent folders, so the open fails.
  const std::string missing = root_ + "/no/such/folder/x.tga";
  UtilsPriv::dumpBufferToFile(pixel.data(), 1, 1, kPixelModeCoverage, missing.c_str());
  EXPECT_TRUE(log.has("fopen " + missing + " failed: "));
  EXPECT_TRUE(log.sinkHas("fopen " + missing + " failed: "));

  const std::string path = root_ + "/refused.tga";
  // An unknown mode, a zero width and null pixels must be refused before the file is opened, or an
  // empty file would be left at the path.
  UtilsPriv::dumpBufferToFile(pixel.data(), 1, 1, static_cast<PixelMode>(5), path.c_str());
  UtilsPriv::dumpBufferToFile(pixel.data(), 0, 1, kPixelModeCoverage, path.c_str());
  UtilsPriv::dumpBufferToFile(nullptr, 1, 1, kPixelModeCoverage, path.c_str());
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  log.clear();
  UtilsPriv::saveGlyphCharacter("n", nullptr, 2, 2, kPixelModeCoverage, "a");
  // "(nil)" is how glibc prints a null pointer, so this text depends on the C library.
  EXPECT_TRUE(log.has("save Bitmap is empty buf (nil) width 2 height 2 mode 0 !"));
  UtilsPriv::saveGlyphCharacter(nullptr, pixel.data(), 1, 1, kPixelModeCoverage, "a");
  UtilsPriv::saveGlyphCharacter("n", pixel.data(), 0, 1, kPixelModeCoverage, "a");
  UtilsPriv::saveGlyphCharacter(static_cast<const GlyphBitmap*>(nullptr), "n", "a");
  GlyphBitmap empty;
  UtilsPriv::saveGlyphCharacter(&empty, "n", "a");
  EXPECT_TRUE(Entries(dumps_).empty());

  // A file where the dump folder should be: the folder cannot be made.
  FILE* blocker = fopen(dumps_.c_str(), "wb");
  // Opening for writing fails on a folder, so this also shows that the refused saves above did not
  // create one.
  ASSERT_NE(blocker, nullptr);
  fclose(blocker);
  log.clear();
  UtilsPriv::saveGlyphCharacter("n", pixel.data(), 1, 1, kPixelModeCoverage, "a");
  EXPECT_TRUE(log.has("mkdir failed: " + dumps_ + " !"));
  // The blocker is a plain file, so the test unlinks it itself instead of leaving it to the folder
  // removal in SetUp.
  unlink(dumps_.c_str());
}

// The name is the key, the text's bytes in hex, then date, time and a last part of one to three
// digits. "../A/" becomes 2e2e2f412f, which holds no separator.
TEST_F(GlyphDumpTest, SavedNamesCarryTheTextInHexAndATimeStamp) {
  qtk_test::HostLogCapture log;
  const Bytes pixels = {1, 2, 3, 4, 5, 6};
  // The text can hold anything a label holds: "../" and '/' never reach
  // the file name as path characters.
  UtilsPriv::saveGlyphCharacter("7-1-0-0-3", pixels.data(), 3, 2, kPixelModeCoverage, "../A/");
  std::vector<std::string> names = Entries(dumps_);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(7-1-0-0-3-2e2e2f412f-\d{8}-\d{6}-\d{1,3}\.tga)"))) << names[0];
  EXPECT_EQ(ReadFile(dumps_ + "/" + names[0]).size(), 18u + 6u * 3u);
  EXPECT_TRUE(log.has("filePath = " + dumps_ + "/" + names[0]));

  qtk::RemoveDirectory(dumps_.c_str(), true);
  GlyphBitmap bitmap;
  ASSERT_TRUE(bitmap.setData(pixels.data(), 6, 2, 1, kPixelModeRgb));
  // A slash in the key is replaced by an underscore, and null text counts as empty. The two keys
  // differ, so the saves get separate files even with the same time stamp.
  UtilsPriv::saveGlyphCharacter(&bitmap, "[1x2_3x4x0_0x0_2x1]", "");
  UtilsPriv::saveGlyphCharacter(&bitmap, "a/b", nullptr);
  names = Entries(dumps_);
  ASSERT_EQ(names.size(), 2u);
  // Sorting makes the order certain: '[' comes before 'a' in ASCII.
  std::sort(names.begin(), names.end());
  // No text: no second dash-separated part.
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\[1x2_3x4x0_0x0_2x1\]-\d{8}-\d{6}-\d{1,3}\.tga)"))) << names[0];
  EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(a_b-\d{8}-\d{6}-\d{1,3}\.tga)"))) << names[1];
  EXPECT_EQ(ReadFile(dumps_ + "/" + names[0]).size(), 18u + 2u * 3u);
}

// The cut counts bytes of text, and each byte takes two hex digits, 78 for an x. The 200 bytes
// must stay above kDumpTextBytes for the cut to happen. The stamp is passed in, so the whole name
// can be compared.
TEST_F(GlyphDumpTest, LongTextsAreCutInTheName) {
  const std::string text(200, 'x');
  std::string hex;
  for (int32_t i = 0; i < kDumpTextBytes; ++i) hex += "78";
  EXPECT_EQ(UtilsPriv::dumpFileName("k", text.c_str(), "T"), "k-" + hex + "-T.tga");
  EXPECT_EQ(UtilsPriv::dumpFileName("k", "\xE4\xB8\xAD", "T"), "k-e4b8ad-T.tga");
}

// The fixture has already set a folder, so even a usable path is refused here and the earlier one
// stays in force.
TEST_F(GlyphDumpTest, TheFirstNonEmptyFolderStays) {
  const std::string folder = UtilsPriv::dumpFolder();
  EXPECT_FALSE(folder.empty());
  EXPECT_FALSE(UtilsPriv::setDumpFolder(""));
  EXPECT_FALSE(UtilsPriv::setDumpFolder(nullptr));
  EXPECT_FALSE(UtilsPriv::setDumpFolder("/somewhere/else"));
  EXPECT_EQ(UtilsPriv::dumpFolder(), folder);
}

}  // namespace
}  // namespace glyph
