/*
 * Runs TrimDirectory on real files in temporary directories and compares both its return value and
 * the names left behind. Touch creates the files and Names lists what survives, hidden entries
 * included. The cases cover deletion order, entries that must be left alone, and failing
 * arguments.
 */
#include "map_base/core/util/trim_directory.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"

namespace {

// The temporary stream closes at the end of the statement, so the file is complete before the next
// call.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TrimDirectoryTest, DeletesTheNamesThatSortFirstUntilFewerThanTheMaximumRemain) {
  qtk_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // Created out of order, so the names and not the creation sequence decide what goes.
  for (const char* name : {"20240105.png", "20240101.png", "20240104.png", "20240103.png", "20240102.png"}) {
    Touch(dir / name);
  }
  // "Fewer than 3" keeps two files, so three of the five are deleted.
  EXPECT_EQ(maco::TrimDirectory(dir.path().c_str(), 3, "*.png"), 3);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"20240104.png", "20240105.png"}));
  // Already below the maximum: nothing goes.
  EXPECT_EQ(maco::TrimDirectory(dir.path().c_str(), 3, "*.png"), 0);
  EXPECT_EQ(Names(dir.path()).size(), 2u);
}

TEST(TrimDirectoryTest, OnlyRegularFilesThatMatchThePatternAreCountedOrDeleted) {
  qtk_test::TempDir dir;
  qtk_test::TempDir outside;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_FALSE(outside.path().empty());
  Touch(dir / "1.png");
  Touch(dir / "2.png");
  Touch(dir / "0.txt");                                 // another pattern
  Touch(dir / ".0.png");                                // hidden: "*" does not match a leading dot
  ASSERT_EQ(mkdir((dir / "00.png").c_str(), 0700), 0);  // a directory named like a picture
  Touch(dir / "00.png/inner.png");
  Touch(outside / "target.png");
  // The link's name matches the pattern and sorts before the pictures, so counting links would
  // change the result.
  ASSERT_EQ(symlink((outside / "target.png").c_str(), (dir / "000.png").c_str()), 0);

  // A maximum of 1 keeps no matching file: both 1.png and 2.png go.
  EXPECT_EQ(maco::TrimDirectory(dir.path().c_str(), 1, "*.png"), 2);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".0.png", "0.txt", "00.png", "000.png"}));
  EXPECT_EQ(Names(dir / "00.png"), std::vector<std::string>{"inner.png"});
  // The link's target outside the directory survives as well.
  EXPECT_EQ(Names(outside.path()), std::vector<std::string>{"target.png"});
}

TEST(TrimDirectoryTest, AMissingDirectoryOrPatternIsAFailure) {
  qtk_test::TempDir dir;
  Touch(dir / "a");
  EXPECT_EQ(maco::TrimDirectory((dir / "missing").c_str(), 1, "*"), -1);
  EXPECT_EQ(maco::TrimDirectory(dir.path().c_str(), 1, nullptr), -1);
  EXPECT_EQ(maco::TrimDirectory(nullptr, 1, "*"), -1);
  // None of the three failing calls deleted the file.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a"});
}

}  // namespace
