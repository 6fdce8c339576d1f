// Roll files of one record name in a scratch directory with an injected
// date clock: taking over earlier files, rolling by size and day, reusing
// the newest file after a restart, the count and byte bounds, fetching
// within dates and a size budget, and removing.
#include "telemetry/rlq_roll_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <fstream>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/app_scratch_dir.h"
#include "telemetry/rlq_util.h"

namespace {

constexpr uint64_t kMorning = 20260305070809ull;
constexpr uint64_t kEvening = 20260305210000ull;
constexpr uint64_t kNextDay = 20260306000001ull;

class RollFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = orvo_app::testing::MakeScratchDir("rlq_roll_file_test");
    ASSERT_FALSE(root_.empty());
    dir_ = root_ + "/grp";
  }
  void TearDown() override { ASSERT_TRUE(orvo_app::testing::RemoveScratchDir(root_)); }

  std::unique_ptr<rlq::RollFile> Make(uint64_t maxCount, uint64_t maxSize) {
    return std::make_unique<rlq::RollFile>(maxCount, maxSize, "1.1.1.1", dir_, [this] { return date_; });
  }
  void Put(const std::string& name, const std::string& content) {
    ASSERT_TRUE(rlq::makeDirectories(dir_));
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::vector<std::string> Names(const std::list<rlq::RollFileInfo>& files) {
    std::vector<std::string> names;
    for (const rlq::RollFileInfo& f : files) names.push_back(f.path.substr(f.path.rfind('/') + 1));
    return names;
  }
  // Bytes of every regular file in the directory.
  uint64_t BytesOnDisk() const {
    uint64_t total = 0;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir_.c_str()), closedir);
    while (d) {
      const struct dirent* entry = readdir(d.get());
      if (entry == nullptr) break;
      struct stat st;
      if (stat((dir_ + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        total += static_cast<uint64_t>(st.st_size);
      }
    }
    return total;
  }

  std::string root_;
  std::string dir_;
  uint64_t date_ = kMorning;
};

using NameList = std::vector<std::string>;

TEST_F(RollFileTest, ScanTakesOverEarlierFiles) {
  Put("a_20240101120000_3", "three");
  Put("a_20240101120000_1", "one");
  Put("a_20231231235959_7", "older");
  Put("a_20240101120000_9", "");  // empty: deleted
  Put("notes", "not ours");       // fewer than three pieces: left alone
  Put("x_20240102000000_mid_2", "four pieces");
  Put("x_y_z_20240103000000_q_4", "five pieces");
  ASSERT_EQ(mkdir((dir_ + "/sub_20240101000000_0").c_str(), 0755), 0);
  auto roll = Make(10, 1024);
  EXPECT_EQ(Names(roll->files()), (NameList{"a_20231231235959_7", "a_20240101120000_1", "a_20240101120000_3",
                                            "x_20240102000000_mid_2", "x_y_z_20240103000000_q_4"}));
  const rlq::RollFileInfo& five = roll->files().back();
  EXPECT_EQ(five.prefix, "");
  EXPECT_EQ(five.date, 20240103000000ull);
  EXPECT_EQ(five.number, 4u);
  EXPECT_EQ(roll->files().front().size, 5u);
  EXPECT_FALSE(rlq::fileExists(dir_ + "/a_20240101120000_9"));
  EXPECT_TRUE(rlq::fileExists(dir_ + "/notes"));
}

TEST_F(RollFileTest, LinesAreSeparatedAndRollBySize) {
  auto roll = Make(10, 11);
  bool rolled = true;
  ASSERT_EQ(roll->write("12345", &rolled), rlq::kRollWriteOk);
  EXPECT_FALSE(rolled);
  ASSERT_EQ(roll->write("67890", &rolled), rlq::kRollWriteOk);
  EXPECT_FALSE(rolled) << "5 + 1 + 5 bytes fit 11";
  const std::string first = roll->current().path;
  ASSERT_EQ(roll->write("abc", &rolled), rlq::kRollWriteOk);
  EXPECT_TRUE(rolled);
  EXPECT_EQ(Read(first), "12345\n67890") << "no line feed after the last line";
  EXPECT_EQ(Names(roll->files()), (NameList{"1.1.1.1_20260305070809_0"}));
  EXPECT_EQ(roll->current().path, dir_ + "/1.1.1.1_20260305070809_1");
  EXPECT_EQ(roll->current().size, 3u);
}

TEST_F(RollFileTest, RestartReopensTheNewestFileOfTheSameDay) {
  {
    auto roll = Make(10, 100);
    ASSERT_EQ(roll->write("one", nullptr), rlq::kRollWriteOk);
  }
  date_ = kEvening;
  {
    auto roll = Make(10, 100);
    ASSERT_EQ(roll->write("two", nullptr), rlq::kRollWriteOk);
    EXPECT_EQ(roll->current().path, dir_ + "/1.1.1.1_20260305070809_0");
    EXPECT_TRUE(roll->files().empty());
  }
  EXPECT_EQ(Read(dir_ + "/1.1.1.1_20260305070809_0"), "one\ntwo");
  date_ = kNextDay;
  auto roll = Make(10, 100);
  ASSERT_EQ(roll->write("three", nullptr), rlq::kRollWriteOk);
  EXPECT_EQ(roll->current().path, dir_ + "/1.1.1.1_20260306000001_0") << "a later day starts at number 0";
  date_ = kMorning;
  roll->closeCurrent();
  ASSERT_EQ(roll->write("four", nullptr), rlq::kRollWriteOk);
  EXPECT_NE(roll->current().path, dir_ + "/1.1.1.1_20260305070809_0")
      << "a clock gone back never reopens a listed file";
  EXPECT_EQ(Read(dir_ + "/1.1.1.1_20260305070809_0"), "one\ntwo");
}

TEST_F(RollFileTest, RestartWithoutRoomStartsANewFile) {
  {
    auto roll = Make(10, 8);
    ASSERT_EQ(roll->write("abcdef", nullptr), rlq::kRollWriteOk);
  }
  auto roll = Make(10, 8);
  ASSERT_EQ(roll->write("gh", nullptr), rlq::kRollWriteOk);
  EXPECT_EQ(roll->current().path, dir_ + "/1.1.1.1_20260305070809_1");
}

TEST_F(RollFileTest, CountAndBytesStayBounded) {
  auto roll = Make(2, 10);
  ASSERT_EQ(roll->write("aaaaaaaaa", nullptr), rlq::kRollWriteOk);
  ASSERT_EQ(roll->write("bbbbbbbbb", nullptr), rlq::kRollWriteOk);
  ASSERT_EQ(roll->write("ccccccccc", nullptr), rlq::kRollWriteOk);
  EXPECT_EQ(Names(roll->files()), (NameList{"1.1.1.1_20260305070809_1"})) << "the oldest went first";
  EXPECT_FALSE(rlq::fileExists(dir_ + "/1.1.1.1_20260305070809_0"));

  // A line longer than a file gets one alone; older files make room for it.
  ASSERT_EQ(roll->write(std::string(15, 'x'), nullptr), rlq::kRollWriteOk);
  EXPECT_LE(BytesOnDisk(), 20u);
  EXPECT_EQ(roll->current().size, 15u);
  EXPECT_EQ(roll->write(std::string(21, 'y'), nullptr), rlq::kRollLineTooLong);

  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(roll->write(std::string(1 + (i * 7) % 17, 'a' + i % 26), nullptr), rlq::kRollWriteOk) << i;
    ASSERT_LE(BytesOnDisk(), 20u) << i;
    ASSERT_LE(roll->files().size(), 1u) << "with the current file, at most two";
  }
}

TEST_F(RollFileTest, FetchWithinABudget) {
  Put("1.1.1.1_20260301000000_0", std::string(60, 'a'));
  Put("1.1.1.1_20260302000000_0", std::string(30, 'b'));
  Put("1.1.1.1_20260303000000_0", std::string(20, 'c'));
  Put("1.1.1.1_20260304000000_0", std::string(5, 'd'));
  auto roll = Make(10, 1000);
  ASSERT_EQ(roll->write("current", nullptr), rlq::kRollWriteOk);
  const struct {
    uint64_t start, end, budget;
    bool excludeCurrent;
    NameList names;
  } kTable[] = {
      {0, 0, 100, true, NameList{"1.1.1.1_20260301000000_0", "1.1.1.1_20260302000000_0"}},
      {0, 0, 90, true, NameList{"1.1.1.1_20260301000000_0"}},
      {20260302000000ull, 20260303000000ull, 0, true, NameList{"1.1.1.1_20260302000000_0", "1.1.1.1_20260303000000_0"}},
      {20260303000000ull, 0, 1000, true, NameList{"1.1.1.1_20260303000000_0", "1.1.1.1_20260304000000_0"}},
      {0, 20260301000000ull, 0, false, NameList{"1.1.1.1_20260301000000_0"}},
  };
  for (const auto& row : kTable) {
    std::list<rlq::RollFileInfo> out;
    roll->fetch(&out, row.start, row.end, row.budget, row.excludeCurrent);
    EXPECT_EQ(Names(out), row.names) << row.start << ".." << row.end << " budget " << row.budget;
  }
  EXPECT_EQ(roll->files().size(), 4u) << "fetched files stay listed";
  EXPECT_EQ(roll->current().path, dir_ + "/1.1.1.1_20260305070809_0") << "the current file was out of range";

  std::list<rlq::RollFileInfo> all;
  roll->fetch(&all, 0, 0, 0, false);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.back().path, dir_ + "/1.1.1.1_20260305070809_0");
  EXPECT_TRUE(roll->current().path.empty()) << "the fetched current file is closed";
  ASSERT_EQ(roll->write("next", nullptr), rlq::kRollWriteOk);
  EXPECT_EQ(roll->current().path, dir_ + "/1.1.1.1_20260305070809_1") << "and not reopened on the same day";
  EXPECT_EQ(Read(all.back().path), "current");
}

TEST_F(RollFileTest, RemoveOnlyListedFiles) {
  auto roll = Make(10, 5);
  ASSERT_EQ(roll->write("aaaa", nullptr), rlq::kRollWriteOk);
  ASSERT_EQ(roll->write("bbbb", nullptr), rlq::kRollWriteOk);
  const std::string listed = roll->files().front().path;
  const std::string current = roll->current().path;
  EXPECT_FALSE(roll->removeFile(current));
  EXPECT_TRUE(rlq::fileExists(current));
  EXPECT_FALSE(roll->removeFile(""));
  EXPECT_FALSE(roll->removeFile(dir_ + "/unknown"));
  EXPECT_TRUE(roll->removeFile(listed));
  EXPECT_FALSE(rlq::fileExists(listed));
  EXPECT_TRUE(roll->files().empty());
  EXPECT_FALSE(roll->removeFile(listed)) << "already gone";
}

TEST_F(RollFileTest, AFileNeverWrittenIsNotKept) {
  auto roll = Make(10, 5);
  ASSERT_EQ(roll->write("aaaa", nullptr), rlq::kRollWriteOk);
  std::list<rlq::RollFileInfo> out;
  roll->fetch(&out, 0, 0, 0, false);
  ASSERT_EQ(out.size(), 1u);
  roll.reset();
  auto again = Make(10, 5);
  EXPECT_EQ(again->files().size(), 1u);
}

}  // namespace
