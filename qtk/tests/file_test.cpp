/*
 * Checks path splitting, reading, moving, creating, measuring and removing through qtk::File and
 * the free functions beside it. The path test works on text alone; the others use a fixture that
 * makes a fresh temporary directory for each test and deletes the whole tree afterwards. Inputs
 * are laid out with plain system calls, so a fault in the library cannot hide in the setup. Two
 * tests change process-wide state, the working directory and the umask, and put it back
 * themselves, so the tests must not share a process with threads that rely on either.
 */
#include "qtk/file.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "qtk/buffer.h"
#include "qtk/clock.h"

namespace {

// remove() deletes files and empty directories alike, which lets one callback serve the whole
// walk. A nonzero answer makes nftw stop, so the first entry that cannot be removed ends the
// clean-up.
int FileTestRemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
    // rather than a pointer to a literal.
    char dir[] = "/tmp/qtk_file_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  // FTW_DEPTH visits a directory after its contents, since remove() fails on one that is not
  // empty. FTW_PHYS keeps the walk from following the symbolic links that some tests create.
  void TearDown() override { nftw(dir_.c_str(), FileTestRemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  // Replaces any earlier content. A failed ASSERT in here is recorded as a failure but returns
  // only from this helper, not from the test that called it.
  void Write(const std::string& name, const std::string& content) {
    FILE* f = fopen(At(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  void MakeDir(const std::string& name) { ASSERT_EQ(mkdir(At(name).c_str(), 0755), 0); }

  std::string dir_;
};

// ---------------------------------------------------------------------------
// qtk::File

TEST(FileNameTest, PathsNamesAndExtensions) {
  // The result is 0 when the path holds a separator of either kind and -1 for a bare name. Only
  // the last dot of the name counts, so "archive.tar.gz" gives "gz", and a dot in the directory
  // part, as in "dir.d/file", gives no extension.
  struct Case {
    const char* path;
    int result;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"name.txt", -1, "", "name.txt", "txt"},
      {"/data/archive.tar.gz", 0, "/data", "archive.tar.gz", "gz"},
      {"C:\\dir\\file", 0, "C:\\dir", "file", ""},
      {"dir.d/file", 0, "dir.d", "file", ""},
      {"dir/", 0, "dir", "", ""},
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a constructor that left it unset would be
    // noticed.
    int result = 99;
    qtk::File file(c.path, &result);
    EXPECT_EQ(result, c.result) << c.path;
    EXPECT_EQ(file.path(), c.path);
    EXPECT_EQ(file.directory(), c.directory) << c.path;
    EXPECT_EQ(file.Name(), c.name) << c.path;
    EXPECT_EQ(file.Extension(), c.extension) << c.path;
  }

  EXPECT_EQ(qtk::File("dir", "a.b").path(), "dir/a.b");
  EXPECT_EQ(qtk::File("dir/", "a.b").path(), "dir/a.b");
  EXPECT_EQ(qtk::File("", "a.b").path(), "a.b");
  // The directory is kept just as it was given, slash included, although the joined path gets no
  // second slash.
  EXPECT_EQ(qtk::File("dir/", "a.b").directory(), "dir/");
}

TEST_F(FileTest, ExistsSizeRemove) {
  Write("f.bin", std::string(1234, 'x'));
  qtk::File file(dir_, "f.bin");
  EXPECT_TRUE(file.Exists());
  EXPECT_EQ(file.Size(), 1234);
  EXPECT_EQ(qtk::FileSize(file.path().c_str()), 1234);
  EXPECT_TRUE(qtk::PathExists(file.path().c_str()));
  EXPECT_FALSE(qtk::IsDirectory(file.path().c_str()));
  EXPECT_TRUE(qtk::IsDirectory(dir_.c_str()));
  EXPECT_TRUE(file.Remove());
  EXPECT_FALSE(file.Exists());
  // A missing file has size 0, the same as an empty one, so only Exists tells the two apart.
  EXPECT_EQ(file.Size(), 0);
  EXPECT_FALSE(file.Remove());
  EXPECT_FALSE(qtk::PathExists(nullptr));
  EXPECT_EQ(qtk::FileSize(nullptr), 0);
}

TEST_F(FileTest, ReadAll) {
  Write("data", "0123456789");
  qtk::File file(dir_, "data");
  qtk::Buffer buffer;

  ASSERT_TRUE(file.ReadAll(10, &buffer));
  EXPECT_EQ(buffer.Size(), 10u);
  // Comparing as a C string needs a zero byte after the content, which Size() does not count: 10
  // bytes are reported and an eleventh ends the text.
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer.Data()), "0123456789");

  ASSERT_TRUE(file.ReadAll(4, &buffer));
  EXPECT_EQ(buffer.Size(), 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer.Data()), "0123");

  // Asking for more than the file holds fails, and the length tells how many
  // bytes are really there (not the size asked for).
  EXPECT_FALSE(file.ReadAll(100, &buffer));
  EXPECT_EQ(buffer.Size(), 10u);
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer.Data()), "0123456789");

  Write("empty", "");
  // An empty file answers false even when 0 bytes are asked for, and the length left from the
  // previous read is reset to 0.
  EXPECT_FALSE(qtk::File(dir_, "empty").ReadAll(0, &buffer));
  EXPECT_EQ(buffer.Size(), 0u);

  EXPECT_FALSE(qtk::File(dir_, "missing").ReadAll(4, &buffer));
  EXPECT_FALSE(file.ReadAll(4, nullptr));
}

TEST_F(FileTest, ReadAllLeavesBufferAloneWhenNoRoomCanBeMade) {
  Write("data", "0123456789");
  qtk::File file(dir_, "data");
  qtk::Buffer buffer;
  ASSERT_TRUE(file.ReadAll(3, &buffer));
  // Kept to show that a refused request leaves the very same block in place, not merely a copy
  // with equal bytes.
  uint8_t* data = buffer.Data();

  EXPECT_FALSE(file.ReadAll(uint64_t{1} << 60, &buffer));
  EXPECT_EQ(buffer.Data(), data);
  EXPECT_EQ(buffer.Size(), 3u);
  EXPECT_EQ(memcmp(buffer.Data(), "012", 3), 0);

  // Adding even one byte to this size wraps round to 0, so a check made after such an addition
  // would let the request through.
  EXPECT_FALSE(file.ReadAll(UINT64_MAX, &buffer));
  EXPECT_EQ(buffer.Size(), 3u);
}

TEST_F(FileTest, MoveTo) {
  Write("a.txt", "a");
  MakeDir("sub");
  qtk::File file(At("a.txt"));
  // A bare name stays in the file's directory.
  ASSERT_TRUE(file.MoveTo("b.txt"));
  EXPECT_FALSE(qtk::PathExists(At("a.txt").c_str()));
  EXPECT_TRUE(qtk::PathExists(At("b.txt").c_str()));
  // The old file is gone, so moving it again fails.
  EXPECT_FALSE(file.MoveTo("c.txt"));

  // A File keeps the path it was made with, even after a successful move, so the new place needs a
  // new object.
  qtk::File moved(At("b.txt"));
  ASSERT_TRUE(moved.MoveTo(At("sub/c.txt")));
  EXPECT_TRUE(qtk::PathExists(At("sub/c.txt").c_str()));
  // The missing parent directory is not created on the way; the move fails instead.
  EXPECT_FALSE(qtk::File(At("sub/c.txt")).MoveTo(At("nowhere/c.txt")));
}

// ---------------------------------------------------------------------------
// Free functions

TEST_F(FileTest, OpenAndCloseFile) {
  Write("f", "x");
  FILE* f = qtk::OpenFile(At("f").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qtk::CloseFile(f), 0);
  EXPECT_EQ(qtk::CloseFile(nullptr), -1);
  EXPECT_EQ(qtk::OpenFile(nullptr, "rb"), nullptr);

  // A plain failure is not retried: one attempt and one 100 ms pause.
  int64_t start = qtk::MonotonicMillis();
  EXPECT_EQ(qtk::OpenFile(At("missing").c_str(), "rb"), nullptr);
  int64_t took = qtk::MonotonicMillis() - start;
  // The lower bound leaves 10 ms of slack below the pause for timer and clock rounding; the upper
  // one would be passed if the pause were repeated ten times.
  EXPECT_GE(took, 90);
  EXPECT_LT(took, 1000);
}

TEST_F(FileTest, CurrentDirectoryIsAFreshString) {
  const std::string before = qtk::CurrentDirectory();
  ASSERT_FALSE(before.empty());
  MakeDir("cwd");
  ASSERT_EQ(chdir(At("cwd").c_str()), 0);
  const std::string inside = qtk::CurrentDirectory();
  // The working directory is restored before anything is compared, so a failed expectation cannot
  // leave later tests inside a directory that TearDown removes.
  ASSERT_EQ(chdir(before.c_str()), 0);
  // An earlier result is not overwritten by a later call.
  EXPECT_NE(before, inside);
  EXPECT_EQ(qtk::CurrentDirectory(), before);
  char real[4096];
  // The temporary directory may itself be reached through a link, while the current directory is
  // reported resolved, so the expected path is resolved as well.
  ASSERT_NE(realpath(At("cwd").c_str(), real), nullptr);
  EXPECT_EQ(inside, real);
}

TEST_F(FileTest, CreateDirectory) {
  MakeDir("a");
  // A directory that already exists is an error, not a success.
  EXPECT_EQ(qtk::CreateDirectory(At("a").c_str(), true, false), -1);
  EXPECT_EQ(qtk::CreateDirectory(At("a/b/c").c_str(), true, false), 0);
  EXPECT_TRUE(qtk::IsDirectory(At("a/b").c_str()));
  EXPECT_TRUE(qtk::IsDirectory(At("a/b/c").c_str()));
  EXPECT_EQ(qtk::CreateDirectory(At("a/d/").c_str(), true, false), 0);
  EXPECT_TRUE(qtk::IsDirectory(At("a/d").c_str()));

  // Without parents only the last component is made.
  EXPECT_EQ(qtk::CreateDirectory(At("x/y").c_str(), false, false), -1);
  // Succeeding here also proves that the failed call above left no "x" behind, since an existing
  // directory would give -1.
  EXPECT_EQ(qtk::CreateDirectory(At("x").c_str(), false, false), 0);

  // A file in the way.
  Write("a/file", "");
  EXPECT_EQ(qtk::CreateDirectory(At("a/file/z").c_str(), true, false), -1);

  // The padding makes the path 601 characters long whatever the length of `dir_`: its size, one
  // slash, and 600 minus its size.
  std::string long_path = dir_ + "/" + std::string(600 - dir_.size(), 'l');
  EXPECT_EQ(qtk::CreateDirectory(long_path.c_str(), true, false), -1);
  EXPECT_FALSE(qtk::PathExists(long_path.c_str()));
  EXPECT_EQ(qtk::CreateDirectory(nullptr, true, false), -1);
  EXPECT_EQ(qtk::CreateDirectory("", true, false), -1);
}

TEST_F(FileTest, CreateDirectoryModeWithoutTouchingTheUmask) {
  const mode_t saved = umask(077);
  ASSERT_EQ(qtk::CreateDirectory(At("full/inner").c_str(), true, true), 0);
  ASSERT_EQ(qtk::CreateDirectory(At("masked/inner").c_str(), true, false), 0);
  // umask can only be read by setting it, so this one call both restores the old mask and returns
  // the one in force, which must still be 077.
  const mode_t during = umask(saved);
  EXPECT_EQ(during, 077u);

  struct stat st;
  ASSERT_EQ(stat(At("full").c_str(), &st), 0);
  // Under a mask of 077 a plain mkdir with 0755 would give 0700, which is what the "masked"
  // directory shows. Reaching 0755 takes an explicit mode change, and the parent made on the way
  // needs it too.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat(At("full/inner").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat(At("masked/inner").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FileTest, RemoveDirectory) {
  MakeDir("empty");
  EXPECT_EQ(qtk::RemoveDirectory(At("empty").c_str(), false), 0);
  EXPECT_EQ(qtk::RemoveDirectory(At("empty").c_str(), false), -1);
  EXPECT_EQ(qtk::RemoveDirectory(At("empty").c_str(), true), -1);
  EXPECT_EQ(qtk::RemoveDirectory(nullptr, true), -1);
  EXPECT_EQ(qtk::RemoveDirectory("", true), -1);

  MakeDir("tree");
  MakeDir("tree/d1");
  MakeDir("tree/d1/d2");
  Write("tree/f", "1");
  Write("tree/d1/f", "22");
  Write("tree/d1/d2/f", "333");
  // Without the recursive flag a full directory is refused before anything is deleted; the deepest
  // file serves as the witness.
  EXPECT_EQ(qtk::RemoveDirectory(At("tree").c_str(), false), -1);
  EXPECT_TRUE(qtk::PathExists(At("tree/d1/d2/f").c_str()));
  EXPECT_EQ(qtk::RemoveDirectory((At("tree") + "/").c_str(), true), 0);
  EXPECT_FALSE(qtk::PathExists(At("tree").c_str()));
}

TEST_F(FileTest, RemoveDirectoryNeverFollowsLinks) {
  MakeDir("outside");
  Write("outside/keep", "precious");
  MakeDir("outside/nested");
  Write("outside/nested/keep", "precious");
  Write("keep_file", "precious");

  MakeDir("tree");
  MakeDir("tree/sub");
  ASSERT_EQ(symlink(At("outside").c_str(), At("tree/sub/to_dir").c_str()), 0);
  ASSERT_EQ(symlink(At("keep_file").c_str(), At("tree/to_file").c_str()), 0);
  ASSERT_EQ(symlink(At("gone").c_str(), At("tree/dangling").c_str()), 0);

  EXPECT_EQ(qtk::RemoveDirectory(At("tree").c_str(), true), 0);
  EXPECT_FALSE(qtk::PathExists(At("tree").c_str()));
  // "precious" is 8 bytes long, so the size shows that the file is still there and was not
  // truncated.
  EXPECT_EQ(qtk::FileSize(At("outside/keep").c_str()), 8);
  EXPECT_EQ(qtk::FileSize(At("outside/nested/keep").c_str()), 8);
  EXPECT_EQ(qtk::FileSize(At("keep_file").c_str()), 8);

  // A link given as the directory itself is refused, with or without a
  // trailing separator, and the directory it points to is left alone.
  ASSERT_EQ(symlink(At("outside").c_str(), At("link").c_str()), 0);
  EXPECT_EQ(qtk::RemoveDirectory(At("link").c_str(), true), -1);
  // With a trailing slash, path lookup follows the link to the directory behind it, so a check on
  // the text as given would see a real directory.
  EXPECT_EQ(qtk::RemoveDirectory((At("link") + "/").c_str(), true), -1);
  EXPECT_EQ(qtk::FileSize(At("outside/keep").c_str()), 8);
  EXPECT_EQ(qtk::FileSize(At("outside/nested/keep").c_str()), 8);
}

TEST_F(FileTest, DirectorySize) {
  MakeDir("tree");
  MakeDir("tree/sub");
  MakeDir("tree/sub/deeper");
  Write("tree/a", std::string(100, 'a'));
  Write("tree/sub/b", std::string(20, 'b'));
  Write("tree/sub/deeper/c", std::string(3, 'c'));
  MakeDir("big");
  // Made far larger than everything else, so following the link would be unmistakable in the sum.
  Write("big/huge", std::string(100000, 'h'));
  const std::string target = At("big");
  ASSERT_EQ(symlink(target.c_str(), At("tree/sub/link").c_str()), 0);

  // The link counts with its own size (the length of its target text).
  const int64_t expected = 100 + 20 + 3 + static_cast<int64_t>(target.size());
  EXPECT_EQ(qtk::DirectorySize(At("tree").c_str()), expected);
  EXPECT_EQ(qtk::DirectorySize((At("tree") + "/").c_str()), expected);

  testing::internal::CaptureStderr();
  EXPECT_EQ(qtk::DirectorySize(At("missing").c_str()), 0);
  // The whole captured text is compared, so exactly one line may be printed; the 0 returned alone
  // would look like an empty directory.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open dir: " + At("missing") + "\n");
}

}  // namespace
