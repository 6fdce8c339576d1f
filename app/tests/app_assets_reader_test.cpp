// The default assets reader: names resolve under the root directory and
// never outside it; files report 64-bit lengths and read by offset.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/assets_reader.h"
#include "app/tests/app_scratch_dir.h"

namespace {

// Builds a fresh tree for each test: a root holding two assets and, beside it, a file that only a
// name climbing out of the root could reach.
class AssetsReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orvo_app::testing::MakeScratchDir("assets_reader_test");
    ASSERT_FALSE(dir_.empty());
    root_ = dir_ + "/root";
    ASSERT_EQ(mkdir(root_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root_ + "/sub").c_str(), 0700), 0);
    Write(root_ + "/a.txt", "hello asset");
    Write(root_ + "/sub/b.txt", "nested");
    // A real file outside the root: a name that got out would return this text, so a refusal
    // cannot be mistaken for a missing file.
    Write(dir_ + "/secret.txt", "outside the root");
    ctx_.setRootDirectory(root_);
  }
  void TearDown() override { ASSERT_TRUE(orvo_app::testing::RemoveScratchDir(dir_)); }
  static void Write(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    // ASSERT_ macros return from the current function only, so after a failure here SetUp still
    // runs on.
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  // Goes through open, length and read as a caller would. A refused open gives "<null>"; otherwise
  // the text is cut to the count read returned, so a short read shows up as a mismatch.
  std::string ReadAll(const char* name) {
    std::unique_ptr<orvo_app::IAssetFile> file(reader_.open(name));
    if (!file) return "<null>";
    std::string out(static_cast<size_t>(file->length()), '\0');
    int64_t n = file->read(&out[0], 0, file->length());
    out.resize(static_cast<size_t>(n));
    return out;
  }

  std::string dir_;
  std::string root_;
  // Must stay declared before reader_, which holds its address: members are destroyed in reverse
  // order, so the context outlives the reader.
  orvo_app::AppContext ctx_;
  orvo_app::FileAssetsReader reader_{&ctx_};
};

TEST_F(AssetsReaderTest, NamesResolveUnderTheRootOnly) {
  struct Case {
    const char* name;
    const char* content;  // "<null>": refused or missing
  };
  // Empty and "." steps are dropped, but a parent step is refused outright, even in
  // "sub/../a.txt", which would end inside the root.
  const Case cases[] = {
      {"a.txt", "hello asset"},
      {"sub/b.txt", "nested"},
      {"./sub//b.txt", "nested"},
      {"sub/./b.txt", "nested"},
      {"missing.txt", "<null>"},
      {"sub", "<null>"},  // a directory is no asset
      // Absolute names and parent steps would leave the root.
      {"/etc/hostname", "<null>"},
      {"../secret.txt", "<null>"},
      {"sub/../../secret.txt", "<null>"},
      {"sub/../a.txt", "<null>"},
      {"..", "<null>"},
      {".", "<null>"},
      {"", "<null>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(c.name), c.content) << "name '" << c.name << "'";
  }
  EXPECT_EQ(reader_.open(nullptr), nullptr);
  EXPECT_FALSE(reader_.exists(nullptr));
  EXPECT_TRUE(reader_.exists("sub/b.txt"));
  EXPECT_FALSE(reader_.exists("../secret.txt"));
  EXPECT_FALSE(reader_.exists("missing.txt"));
  // A root given with its trailing slash resolves the same way.
  ctx_.setRootDirectory(root_ + "/");
  EXPECT_EQ(ReadAll("sub/b.txt"), "nested");
}

TEST_F(AssetsReaderTest, ResolvedPaths) {
  struct Case {
    const char* root;
    const char* name;
    const char* path;  // null: refused
  };
  const Case cases[] = {
      {"/r", "x/y.png", "/r/x/y.png"}, {"/r/", "x/y.png", "/r/x/y.png"}, {"", "x/y.png", "x/y.png"},
      {"", "/abs/y.png", nullptr},  // with an empty root an absolute name is refused too
      {"/r", "x/../y.png", nullptr},   {"/r", "x/..", nullptr},          {"/r", "x/", "/r/x"},
  };
  for (const Case& c : cases) {
    // The preset text would fail the comparison below if the call returned true without writing a
    // path.
    std::string path = "<unset>";
    bool ok = orvo_app::ResolveAssetPath(c.root, c.name, &path);
    if (c.path == nullptr) {
      EXPECT_FALSE(ok) << c.root << " + " << c.name;
    } else {
      EXPECT_TRUE(ok) << c.root << " + " << c.name;
      EXPECT_EQ(path, c.path);
    }
  }
}

TEST_F(AssetsReaderTest, ReadsByOffset) {
  std::unique_ptr<orvo_app::IAssetFile> file(reader_.open("a.txt"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->length(), 11);
  char buf[16] = {};
  // Offset 6 of 11 bytes leaves 5, so a request for 100 is clipped to 5; without the clipping the
  // read would overrun the 16-byte buffer.
  EXPECT_EQ(file->read(buf, 6, 100), 5);
  EXPECT_EQ(std::string(buf, 5), "asset");
  EXPECT_EQ(file->read(buf, 11, 4), 0);    // at the end
  EXPECT_EQ(file->read(buf, 1000, 4), 0);  // beyond the end
  // A null buffer and a negative offset count as reading nothing: the result is 0, not a negative
  // error code.
  EXPECT_EQ(file->read(nullptr, 0, 4), 0);
  EXPECT_EQ(file->read(buf, -1, 4), 0);
  EXPECT_EQ(file->read(buf, 0, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
}

TEST_F(AssetsReaderTest, LengthsAreSixtyFourBitUpToTheCap) {
  // Sparse files: no disk space is used.
  const std::string atCap = root_ + "/at_cap.bin";
  const std::string overCap = root_ + "/over_cap.bin";
  for (const auto& pc :
       {std::make_pair(atCap, orvo_app::kMaxAssetLength), std::make_pair(overCap, orvo_app::kMaxAssetLength + 1)}) {
    int fd = open(pc.first.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Extending a file this way makes its new bytes read as zero, which the byte check below
    // relies on.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(pc.second)), 0);
    close(fd);
  }
  std::unique_ptr<orvo_app::IAssetFile> file(reader_.open("at_cap.bin"));
  ASSERT_NE(file, nullptr);
  // 2^31 does not fit a signed 32-bit length.
  EXPECT_EQ(file->length(), orvo_app::kMaxAssetLength);
  // Starts non-zero, so finding '\0' afterwards proves that the read stored the last byte, at
  // offset cap - 1.
  char byte = 'x';
  EXPECT_EQ(file->read(&byte, orvo_app::kMaxAssetLength - 1, 1), 1);
  EXPECT_EQ(byte, '\0');
  // One byte over the cap is refused by open, while exists still answers true: it says nothing
  // about whether the asset can be opened.
  EXPECT_EQ(reader_.open("over_cap.bin"), nullptr);
  EXPECT_TRUE(reader_.exists("over_cap.bin"));
}

}  // namespace
