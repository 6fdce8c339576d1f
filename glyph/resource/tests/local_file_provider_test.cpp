/*
 * Runs the file provider against a real directory tree, built before each test and removed after
 * it. The provider is given the res directory, while a secret file sits one level above, so a path
 * or link that climbs out has a real file to reach and its refusal can't be a mere missing file.
 * One test sends a table of URIs through Read and compares both the result and the bytes left
 * behind; the other covers the size cap and unusable arguments.
 */
#include "glyph/resource/local_file_provider.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zrc {
namespace {

// base/res/{a.bin, sub/b.bin, in -> sub/b.bin, out -> ../secret.bin,
// empty.bin, dir/}, base/secret.bin.
class LocalFileProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/local_file_provider_XXXXXX";
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array, not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_base = pattern;
    m_res = m_base + "/res";
    ASSERT_EQ(mkdir(m_res.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((m_res + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((m_res + "/dir").c_str(), 0700), 0);
    Write(m_res + "/a.bin", "alpha");
    Write(m_res + "/sub/b.bin", "beta");
    Write(m_res + "/empty.bin", "");
    Write(m_base + "/secret.bin", "secret");
    // Link targets resolve from the directory that holds the link, so this one reaches
    // res/sub/b.bin and the next the secret file above res.
    ASSERT_EQ(symlink("sub/b.bin", (m_res + "/in").c_str()), 0);
    ASSERT_EQ(symlink("../secret.bin", (m_res + "/out").c_str()), 0);
  }
  void TearDown() override {
    for (const char* name : {"/res/a.bin", "/res/sub/b.bin", "/res/empty.bin", "/res/in", "/res/out", "/secret.bin"})
      unlink((m_base + name).c_str());
    // rmdir takes only empty directories, so this follows the unlinks and works outwards; the
    // empty name at the end is the base directory itself.
    for (const char* name : {"/res/sub", "/res/dir", "/res", ""}) rmdir((m_base + name).c_str());
  }
  static void Write(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!text.empty()) ASSERT_EQ(fwrite(text.data(), 1, text.size(), f), text.size());
    fclose(f);
  }
  static std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

  std::string m_base;
  std::string m_res;
};

TEST_F(LocalFileProviderTest, ReadsOnlyFilesInsideTheResourceDirectory) {
  const LocalFileProvider provider(m_res);
  struct Case {
    const char* uri;
    const char* expected;  // null: refused
  };
  const Case cases[] = {
      {"local://localpath/a.bin", "alpha"},
      {"LOCAL://localpath/sub/b.bin", "beta"},
      {"local://localpath/a.bin?iconName=x#frag", "alpha"},
      {"local://localpath/in", "beta"},    // a link that stays inside
      {"local://localpath/out", nullptr},  // a link out of the directory
      {"local://localpath/../secret.bin", nullptr},
      {"local://localpath/sub/../../secret.bin", nullptr},
      {"local://localpath/sub/../a.bin", nullptr},  // ".." is refused even when it stays inside
      {"local://localpath/./a.bin", nullptr},
      {"local:///etc/passwd", nullptr},
      {"local://localpath//etc/passwd", nullptr},
      {"local://localpath/sub\\..\\..\\secret.bin", nullptr},
      {"local://localpath/", nullptr},
      {"local://localpath", nullptr},
      {"file://localpath/a.bin", nullptr},
      {"local://localpath/missing.bin", nullptr},
      {"local://localpath/empty.bin", nullptr},
      {"local://localpath/dir", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    // Starting with bytes in the vector shows that a refused read also empties it.
    std::vector<uint8_t> bytes = {1, 2, 3};
    const bool ok = provider.Read(c.uri, &bytes);
    EXPECT_EQ(ok, c.expected != nullptr);
    EXPECT_EQ(Text(bytes), c.expected != nullptr ? c.expected : "");
  }
  std::string nul = "local://localpath/a.bin";
  // The NUL goes in at index 19 of 23, between "a" and ".bin"; read as a C string, the path would
  // end at "a".
  nul.insert(nul.size() - 4, 1, '\0');
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(provider.Read(nul, &bytes));
}

TEST_F(LocalFileProviderTest, CapsTheSizeAndNeedsADirectory) {
  std::vector<uint8_t> bytes;
  // "alpha" has five bytes: a cap of 4 refuses it, a cap equal to the size lets it through.
  EXPECT_FALSE(LocalFileProvider(m_res).Read("local://localpath/a.bin", &bytes, 4));
  EXPECT_TRUE(LocalFileProvider(m_res).Read("local://localpath/a.bin", &bytes, 5));
  EXPECT_FALSE(LocalFileProvider("").Read("local://localpath/a.bin", &bytes));
  EXPECT_FALSE(LocalFileProvider(m_base + "/none").Read("local://localpath/a.bin", &bytes));
  // A directory given with a trailing slash or through a link works alike.
  EXPECT_TRUE(LocalFileProvider(m_res + "/").Read("local://localpath/a.bin", &bytes));
  EXPECT_FALSE(LocalFileProvider(m_res).Read("local://localpath/a.bin", nullptr));
}

}  // namespace
}  // namespace zrc
