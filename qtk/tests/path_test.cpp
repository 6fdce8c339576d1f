/*
 * Tests path handling first as plain text, from tables of inputs and expected results, then
 * against the disk. The text tests compare the root, the components and the joined form that a
 * path reports, so the files they name need not exist. The PathDirTest fixture gives each disk
 * test its own temporary directory and deletes the whole tree afterwards, so those tests can
 * create anything below dir_ without affecting each other.
 */
#include "qtk/path.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qtk/file.h"

namespace {

using Strings = std::vector<std::string>;

// A ".." cancels the component before it. With none left it is dropped under a root but kept in a
// relative path: "a/../../b" loses "a", keeps the second ".." and gives "../b", while "/../../x"
// gives "/x".
TEST(PathParseTest, RootsComponentsAndText) {
  struct Case {
    const char* text;
    const char* root;
    Strings components;
    const char* normalised;
  } cases[] = {
      {"/a/./b/../c", "/", {"a", "c"}, "/a/c"},
      {"../x/..", "", {".."}, ".."},
      {"a/../../b", "", {"..", "b"}, "../b"},
      {"../../a", "", {"..", "..", "a"}, "../../a"},
      {"/..", "/", {}, "/"},
      {"/../../x", "/", {"x"}, "/x"},
      {"C:\\dir\\file", "C:/", {"dir", "file"}, "C:/dir/file"},
      {"C:/", "C:/", {}, "C:/"},
      {"C:", "C:/", {}, "C:/"},
      {"a//b\\.\\c/", "", {"a", "b", "c"}, "a/b/c"},
      {"./", "", {}, ""},
      {"", "", {}, ""},
  };
  for (const Case& c : cases) {
    qtk::Path path(c.text);
    EXPECT_EQ(path.root(), c.root) << c.text;
    EXPECT_EQ(path.Components(), c.components) << c.text;
    EXPECT_EQ(path.ToString(), c.normalised) << c.text;
  }
  EXPECT_EQ(qtk::Path(static_cast<const char*>(nullptr)).ToString(), "");
}

// The parent of a path ending in ".." goes one level further up: "a/../.." normalises to "..",
// whose parent is "../..". A bare root is its own parent.
TEST(PathParseTest, Parent) {
  struct Case {
    const char* text;
    const char* parent;
  } cases[] = {
      {"/a/b", "/a"}, {"/a", "/"},     {"/", "/"},           {"a/b", "a"},
      {"a", ""},      {"..", "../.."}, {"a/../..", "../.."}, {"C:/x", "C:/"},
  };
  for (const Case& c : cases) {
    qtk::Path parent = qtk::Path(c.text).Parent();
    EXPECT_EQ(parent.ToString(), c.parent) << c.text;
    EXPECT_EQ(parent.root(), qtk::Path(c.text).root());
  }
}

// An empty or rooted argument is refused and leaves the base unchanged. Otherwise the joined
// result is normalised: in "a" plus "../../c" the first ".." removes "a", the second stays, and
// "../c" remains.
TEST(PathParseTest, Append) {
  struct Case {
    const char* base;
    const char* other;
    bool ok;
    const char* result;
  } cases[] = {
      {"a/b", "/x", false, "a/b"},     {"a/b", "", false, "a/b"},      {"a/b", "c", true, "a/b/c"},
      {"/", "c", true, "/c"},          {"", "c", true, "c"},           {"a/", "b", true, "a/b"},
      {"C:/", "d\\e", true, "C:/d/e"}, {"/a/b", "../c", true, "/a/c"}, {"a", "../../c", true, "../c"},
  };
  for (const Case& c : cases) {
    qtk::Path path(c.base);
    EXPECT_EQ(path.append(std::string(c.other)), c.ok) << c.base << " + " << c.other;
    EXPECT_EQ(path.ToString(), c.result) << c.base << " + " << c.other;
  }
  // Appending a path object follows the same rule.
  qtk::Path base("x");
  EXPECT_TRUE(base.append(qtk::Path("y")));
  EXPECT_FALSE(base.append(qtk::Path("/z")));
  EXPECT_EQ(base.ToString(), "x/y");
}

TEST(PathParseTest, AbsoluteAndCurrentDirectory) {
  const std::string cwd = qtk::CurrentDirectory();
  ASSERT_FALSE(cwd.empty());
  // A default-constructed path is the current directory, unlike Path(""), whose text stays empty.
  EXPECT_EQ(qtk::Path().ToString(), qtk::Path(cwd).ToString());
  EXPECT_EQ(qtk::Path("x/./y").Absolute(), qtk::Path(cwd + "/x/y").ToString());
  EXPECT_EQ(qtk::Path("/q/../r").Absolute(), "/r");
}

int PathRemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

class PathDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/qtk_path_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  // FTW_DEPTH visits a directory after its contents, since remove() fails on one that is not
  // empty; FTW_PHYS keeps the walk from following symbolic links out of the tree.
  void TearDown() override { nftw(dir_.c_str(), PathRemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }
  void Touch(const std::string& name) {
    FILE* f = fopen((dir_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }

  std::string dir_;
};

TEST_F(PathDirTest, ExistenceCreateAndRemove) {
  qtk::Path root(dir_);
  EXPECT_TRUE(root.Exists());
  EXPECT_TRUE(root.IsDirectory());
  EXPECT_TRUE(root.ExistsAny());

  qtk::Path deep(dir_ + "/one/./two/../three/four");
  EXPECT_FALSE(deep.ExistsAny());
  // The path is normalised before anything is created, so "one", "three" and "four" appear but
  // "two" does not.
  ASSERT_TRUE(deep.CreateDirectory(false));
  EXPECT_TRUE(qtk::Path(dir_ + "/one/three/four").IsDirectory());
  EXPECT_FALSE(qtk::Path(dir_ + "/one/two").Exists());
  // An existing directory is a failure.
  EXPECT_FALSE(deep.CreateDirectory(false));

  Touch("one/three/file");
  qtk::Path file(dir_ + "/one/three/file");
  EXPECT_TRUE(file.Exists());
  EXPECT_FALSE(file.IsDirectory());
  EXPECT_TRUE(file.ExistsAny());

  qtk::Path one(dir_ + "/one");
  EXPECT_TRUE(one.RemoveAll());
  EXPECT_FALSE(one.ExistsAny());
  EXPECT_FALSE(one.RemoveAll());
}

TEST_F(PathDirTest, ListAndSuffix) {
  for (const char* name : {"1_2.dat", "1_2.dat.bak", "x.dat.dat", "other", ".dat"}) Touch(name);
  ASSERT_EQ(mkdir((dir_ + "/sub.dat").c_str(), 0755), 0);

  Strings all = qtk::Path(dir_).List();
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (Strings{".dat", "1_2.dat", "1_2.dat.bak", "other", "sub.dat", "x.dat.dat"}));

  // Not a plain ends-with test: "x.dat.dat" is left out, while the bare ".dat" and the directory
  // "sub.dat" are listed.
  Strings dat = qtk::Path(dir_).ListWithSuffix(".dat");
  std::sort(dat.begin(), dat.end());
  EXPECT_EQ(dat, (Strings{".dat", "1_2.dat", "sub.dat"}));

  EXPECT_TRUE(qtk::Path(dir_ + "/missing").List().empty());
  EXPECT_TRUE(qtk::Path("").List().empty());
}

}  // namespace
