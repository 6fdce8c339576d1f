// Reading record files back: lines in order, damaged lines counted, empty
// and CRLF lines, the size cap, and a roll file's own output.
#include "telemetry/rlq_record_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/tests/app_scratch_dir.h"
#include "telemetry/rlq_roll_file.h"

namespace {

std::string Line(const std::string& text) {
  std::string line;
  EXPECT_TRUE(rlq::obfuscateRecord(text, &line));
  return line;
}

TEST(RlqRecordReaderTest, LinesComeBackInOrder) {
  const std::string content = Line("first line") + "\n\n" + Line("second line") + "\r\n" + "garbage%" + "\n" +
                              Line("third line").substr(3) + "\n" + Line("last line");
  rlq::RecordLines lines;
  rlq::parseRecordLines(content, &lines);
  EXPECT_EQ(lines.texts, (std::vector<std::string>{"first line", "second line", "last line"}));
  EXPECT_EQ(lines.failed, 2u);
  rlq::RecordLines none;
  rlq::parseRecordLines("", &none);
  rlq::parseRecordLines("\n\n", &none);
  EXPECT_TRUE(none.texts.empty());
  EXPECT_EQ(none.failed, 0u);
}

TEST(RlqRecordReaderTest, ReadsWhatARollFileWrote) {
  const std::string dir = orvo_app::testing::MakeScratchDir("rlq_reader_test");
  ASSERT_FALSE(dir.empty());
  std::string path;
  {
    rlq::RollFile roll(10, 1 << 20, "1.1.1.1", dir + "/grp", [] { return 20260305070809ull; });
    for (int i = 0; i < 20; ++i) ASSERT_EQ(roll.write(Line("record " + std::to_string(i)), nullptr), 0);
    path = roll.current().path;
  }
  rlq::RecordLines lines;
  ASSERT_TRUE(rlq::readRecordFile(path, 1 << 20, &lines));
  ASSERT_EQ(lines.texts.size(), 20u);
  EXPECT_EQ(lines.texts[19], "record 19");
  EXPECT_EQ(lines.failed, 0u);
  rlq::RecordLines capped;
  EXPECT_FALSE(rlq::readRecordFile(path, 10, &capped)) << "longer than the cap";
  EXPECT_TRUE(capped.texts.empty());
  EXPECT_FALSE(rlq::readRecordFile(dir + "/missing", 1 << 20, &capped));
  EXPECT_FALSE(rlq::readRecordFile(dir, 1 << 20, &capped)) << "a directory";
  EXPECT_TRUE(orvo_app::testing::RemoveScratchDir(dir));
}

}  // namespace
