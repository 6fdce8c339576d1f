/*
 * Drives RollFiles on a temporary directory with an injected clock, so day changes, expiry and a
 * clock set back need no waiting. The helpers rebuild the names the class should choose from a
 * local time and a number, and the tests compare them with currentPath, with list, which covers
 * closed files only, and with the bytes on disk.
 */
#include "storage/roll_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"

namespace roll_files_test {

using orvo_app::IRollFiles;
using orvo_app::RollFiles;

// Struct tm counts years from 1900 and months from 0, so December 2026 becomes 126 and 11. With
// tm_isdst at -1 mktime works out daylight saving itself, and the hour asked for is the hour that
// dateText prints.
time_t localTime(int year, int month, int day, int hour = 12) {
  struct tm parts {};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_isdst = -1;
  return mktime(&parts);
}

std::string dateText(time_t seconds) {
  struct tm parts {};
  localtime_r(&seconds, &parts);
  char text[32];
  strftime(text, sizeof(text), "%Y%m%d%H%M%S", &parts);
  return text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Replaces earlier content. The stream closes on return, so the bytes are in the file before a
// RollFiles object looks at it.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Uses lstat, so a symbolic link counts by itself whatever it points to.
bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

class RollFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path abs would yield "/logs" and the tests would write at the file system's
    // root, so setup stops here.
    ASSERT_FALSE(dir_.path().empty());
    now_ = localTime(2026, 12, 1, 10);
  }

  // The clock reads now_ through the fixture at each call: assigning now_ moves time for an object
  // already made, and the object must not outlive the fixture.
  std::unique_ptr<RollFiles> make(IRollFiles::Rule rule) {
    if (rule.prefix.empty()) rule.prefix = "log";
    return std::unique_ptr<RollFiles>(
        new RollFiles(orvo_app::TraceInfo{7, 3}, dir_.path(), "logs", rule, [this] { return now_; }));
  }

  // For 1 December 2026 at 10:00 and number 0 this gives "logs/log_20261201100000_0".
  std::string name(time_t when, int number) const {
    return "logs/log_" + dateText(when) + "_" + std::to_string(number);
  }
  std::string abs(const std::string& path) const { return dir_.path() + "/" + path; }

  // The listed paths, oldest first; the objects are released here.
  static std::vector<std::string> listed(RollFiles& roll) {
    orvo_app::FilesVar files;
    roll.list(files);
    std::vector<std::string> paths;
    for (orvo_app::IFile* file : files) {
      paths.push_back(file->getPath());
      delete file;
    }
    return paths;
  }

  qtk_test::TempDir dir_{"roll-files"};
  time_t now_ = 0;
};

TEST_F(RollFilesTest, NumbersRunWithinADayAndRestartTheNextDay) {
  IRollFiles::Rule rule;
  // Each four-byte append fills a file exactly, so the next one has to open another. The clock
  // stands still between the first two, so only the number keeps their names apart.
  rule.maxFileSize = 4;
  const time_t day1 = now_;
  auto roll = make(rule);
  int err = -1;
  EXPECT_EQ(roll->append("abcd", &err), orvo_app::kRollOk);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(roll->currentPath(), name(day1, 0));
  EXPECT_TRUE(listed(*roll).empty()) << "the open file is never listed";
  EXPECT_EQ(roll->append("efgh", nullptr), orvo_app::kRollOk);
  EXPECT_EQ(roll->currentPath(), name(day1, 1));
  now_ = localTime(2026, 12, 2, 9);
  EXPECT_EQ(roll->append("ijkl", nullptr), orvo_app::kRollOk);
  EXPECT_EQ(roll->currentPath(), name(now_, 0));
  EXPECT_EQ(listed(*roll), (std::vector<std::string>{name(day1, 0), name(day1, 1)}));
  EXPECT_EQ(readFile(abs(name(day1, 0))), "abcd");
  EXPECT_EQ(readFile(abs(name(day1, 1))), "efgh");
  EXPECT_EQ(readFile(abs(name(now_, 0))), "ijkl");
  // Ends the first object before the second looks at the directory. The file that was open until
  // now then counts as closed, which makes three, and the next number of that day is 1.
  roll.reset();
  // A new object takes over all three and continues the day's numbering.
  auto again = make(rule);
  EXPECT_EQ(listed(*again).size(), 3u);
  EXPECT_EQ(again->append("mnop", nullptr), orvo_app::kRollOk);
  EXPECT_EQ(again->currentPath(), name(now_, 1));
}

TEST_F(RollFilesTest, CountAndSizeCapsDeleteTheOldestFiles) {
  struct Case {
    const char* label;
    size_t maxFiles;
    size_t maxSize;
    size_t kept;  // newest closed files left after six 4-byte appends
  };
  // Zero means no cap. Each append makes a four-byte file and the sixth stays open, so a size of
  // 12 holds the open file and two closed ones, while 10 holds only one, as 4 + 4 + 4 would exceed
  // it. In the last case the count of 2 leaves one closed file although the size would allow two.
  const Case cases[] = {
      {"three files in all: the open one and two closed", 3, 0, 2},
      {"size 12: the open file and two closed", 0, 12, 2},
      {"size 10: the open file and one closed", 0, 10, 1},
      {"both: the tighter wins", 2, 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qtk_test::TempDir scratch("roll-caps");
    IRollFiles::Rule rule;
    rule.prefix = "log";
    rule.maxFileSize = 4;
    rule.maxFiles = c.maxFiles;
    rule.maxSize = c.maxSize;
    time_t clock = now_;
    RollFiles roll(orvo_app::TraceInfo{7, 3}, scratch.path(), "logs", rule, [&clock] { return clock; });
    std::vector<std::string> made;
    for (int i = 0; i < 6; ++i) {
      clock += 1;  // a new second per file
      ASSERT_EQ(roll.append(std::string(4, static_cast<char>('a' + i)), nullptr), orvo_app::kRollOk);
      made.push_back(roll.currentPath());
    }
    // The last path is the open file, which list leaves out, so the expected files are the newest
    // entries before it.
    const std::vector<std::string> closed(made.begin(), made.end() - 1);
    const std::vector<std::string> expected(closed.end() - static_cast<long>(c.kept), closed.end());
    EXPECT_EQ(listed(roll), expected);
    for (const std::string& path : closed) {
      const bool kept = std::find(expected.begin(), expected.end(), path) != expected.end();
      EXPECT_EQ(exists(scratch.path() + "/" + path), kept) << path;
    }
    EXPECT_EQ(readFile(scratch.path() + "/" + made.back()), "ffff");
  }
}

TEST_F(RollFilesTest, StartTakesOverValidFilesOnly) {
  ASSERT_EQ(mkdir(abs("logs").c_str(), 0755), 0);
  const std::string outside = abs("outside");
  writeFile(outside, "keep me");
  const time_t yesterday = localTime(2026, 11, 30, 12);  // across a month end
  const time_t old = localTime(2026, 11, 27, 12);
  // Number 1 is written before number 0, so the expected list shows sorting by name parts and not
  // by the order of creation.
  writeFile(abs(name(yesterday, 1)), "b");
  writeFile(abs(name(yesterday, 0)), "a");
  writeFile(abs("logs/log_" + dateText(now_) + "_5"), "");  // empty: deleted
  writeFile(abs(name(old, 0)), "expired");                  // older than the ttl: deleted
  writeFile(abs("logs/log_x"), "not ours");                 // bad name: left alone
  writeFile(abs("logs/log_20261399120000_0"), "no month 13");
  // The link bears a valid name, yet it must be neither listed nor deleted, and the file it points
  // to must keep its content.
  ASSERT_EQ(symlink(outside.c_str(), abs(name(yesterday, 2)).c_str()), 0);
  IRollFiles::Rule rule;
  // The clock stands at 1 December, 10:00: the files of 30 November are 22 hours old and stay, the
  // one of 27 November is almost four days old and goes.
  rule.ttl = 2;
  auto roll = make(rule);
  EXPECT_EQ(listed(*roll), (std::vector<std::string>{name(yesterday, 0), name(yesterday, 1)}));
  EXPECT_FALSE(exists(abs("logs/log_" + dateText(now_) + "_5")));
  EXPECT_FALSE(exists(abs(name(old, 0))));
  EXPECT_TRUE(exists(abs("logs/log_x")));
  EXPECT_TRUE(exists(abs("logs/log_20261399120000_0")));
  EXPECT_TRUE(exists(abs(name(yesterday, 2))));
  EXPECT_EQ(readFile(outside), "keep me");
}

TEST_F(RollFilesTest, ReusesTheNewestFileOnlyOnTheSameDayWithRoom) {
  struct Case {
    const char* label;
    bool reusable;
    size_t maxFileSize;
    int hoursLater;
    bool reused;
  };
  // The existing file holds 3 bytes, is stamped 10:00 and gets 3 more. With a limit of 5 the sum
  // of 6 does not fit; two hours back is 08:00 on the same day, but before the file's own stamp,
  // so a new file is made.
  const Case cases[] = {
      {"same day", true, 0, 2, true},   {"not reusable", false, 0, 2, false},          {"no room", true, 5, 2, false},
      {"next day", true, 0, 24, false}, {"clock behind the file", true, 0, -2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qtk_test::TempDir scratch("roll-reuse");
    const time_t made = localTime(2026, 12, 1, 10);
    ASSERT_EQ(mkdir((scratch.path() + "/logs").c_str(), 0755), 0);
    const std::string old = "logs/log_" + dateText(made) + "_0";
    writeFile(scratch.path() + "/" + old, "abc");
    IRollFiles::Rule rule;
    rule.prefix = "log";
    rule.reusable = c.reusable;
    rule.maxFileSize = c.maxFileSize;
    const time_t clock = made + c.hoursLater * 3600;
    RollFiles roll(orvo_app::TraceInfo{}, scratch.path(), "logs", rule, [clock] { return clock; });
    ASSERT_EQ(roll.append("def", nullptr), orvo_app::kRollOk);
    EXPECT_EQ(roll.currentPath() == old, c.reused);
    EXPECT_EQ(readFile(scratch.path() + "/" + old), c.reused ? "abcdef" : "abc");
    // A reused file is now the open one and so not listed; otherwise the old file is closed and is
    // the single entry.
    EXPECT_EQ(listed(roll).size(), c.reused ? 0u : 1u);
  }
}

TEST_F(RollFilesTest, OversizedDataGoesWholeIntoOneFile) {
  IRollFiles::Rule rule;
  rule.maxFileSize = 4;
  auto roll = make(rule);
  // Ten bytes against a limit of four: the limit decides when a new file starts and never splits
  // the data of one append.
  ASSERT_EQ(roll->append("0123456789", nullptr), orvo_app::kRollOk);
  EXPECT_EQ(readFile(abs(roll->currentPath())), "0123456789");
  EXPECT_TRUE(listed(*roll).empty()) << "no empty file is left behind";
}

TEST_F(RollFilesTest, RemoveDeletesOnlyClosedFilesItHolds) {
  IRollFiles::Rule rule;
  // One byte fills a file, so the second append closes the first file and leaves exactly one that
  // may be removed.
  rule.maxFileSize = 1;
  auto roll = make(rule);
  ASSERT_EQ(roll->append("a", nullptr), orvo_app::kRollOk);
  ASSERT_EQ(roll->append("b", nullptr), orvo_app::kRollOk);
  orvo_app::FilesVar files;
  roll->list(files);
  ASSERT_EQ(files.size(), 1u);
  // The objects from list belong to the caller. remove deletes the file on disk but not the
  // object, which is still asked for its path afterwards and freed here.
  std::unique_ptr<orvo_app::IFile> closed(files[0]);
  orvo_app::OrvoFile open(orvo_app::TraceInfo{}, dir_.path(), roll->currentPath());
  orvo_app::OrvoFile stranger(orvo_app::TraceInfo{}, dir_.path(), "logs/other");
  EXPECT_FALSE(roll->remove(nullptr, nullptr));
  EXPECT_FALSE(roll->remove(&open, nullptr));
  EXPECT_FALSE(roll->remove(&stranger, nullptr));
  EXPECT_TRUE(exists(abs(roll->currentPath())));
  int err = -1;
  EXPECT_TRUE(roll->remove(closed.get(), &err));
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(exists(closed->getAbsPath()));
  EXPECT_FALSE(roll->remove(closed.get(), nullptr)) << "already gone";
  EXPECT_TRUE(listed(*roll).empty());
}

TEST_F(RollFilesTest, NoFileWhenTheDirectoryCannotBeMade) {
  // A regular file under the directory's name makes creating the directory fail whatever rights
  // the test runs with. Making the object still succeeds; the failure shows only in append's
  // result.
  writeFile(abs("logs"), "a file where the directory should be");
  IRollFiles::Rule rule;
  auto roll = make(rule);
  EXPECT_EQ(roll->append("x", nullptr), orvo_app::kRollNoFile);
  ASSERT_EQ(unlink(abs("logs").c_str()), 0);
  ASSERT_EQ(mkdir(abs("logs").c_str(), 0755), 0);
  EXPECT_EQ(roll->append("x", nullptr), orvo_app::kRollOk) << "a later append tries again";
}

}  // namespace roll_files_test
