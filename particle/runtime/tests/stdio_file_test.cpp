// Default file access: the path conversion and whole-file reads of the
// default effect loader.
#include "particle/runtime/stdio_file.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace particle {
namespace {

// Widens char by char without decoding, so the temporary directory's path has to be ASCII too.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A file in the test's temporary directory, removed at the end.
class TempFile {
 public:
  TempFile(const char* name, const std::string& content) : path_(::testing::TempDir() + name) {
    FILE* f = fopen(path_.c_str(), "wb");
    EXPECT_TRUE(f);
    // ASSERT_TRUE returns from its function and cannot be used in a constructor, so this check
    // keeps a failed open from reaching fwrite.
    if (f) {
      fwrite(content.data(), 1, content.size(), f);
      fclose(f);
    }
  }
  ~TempFile() { unlink(path_.c_str()); }
  std::u16string wide() const { return Wide(path_); }

 private:
  std::string path_;
};

TEST(StdioFileTest, WidePathToNarrowEncodesOneToThreeBytesAndStopsWithoutRoom) {
  struct Case {
    const char* name;
    std::u16string text;
    // Length 6 takes a, b and c with 6, 5 and 4 bytes of room and stops at d with 3; length 3
    // takes nothing.
    size_t bufferLength;
    std::string expected;
  } cases[] = {
      {"ascii", u"a/b.efk", 256, "a/b.efk"},
      {"from 0x80 two bytes", u"\u0080\u07FF", 256, "\xC2\x80\xDF\xBF"},
      {"from 0x800 three bytes", u"\u0800\uFFFF", 256, "\xE0\xA0\x80\xEF\xBF\xBF"},
      {"surrogates one by one", u"\xD83D\xDE00", 256, "\xED\xA0\xBD\xED\xB8\x80"},
      // With fewer than four bytes of room left the conversion stops.
      {"cut before the last four bytes", u"abcdef", 6, "abc"},
      {"room for nothing", u"abc", 3, ""},
  };
  for (const Case& c : cases) {
    char buffer[256];
    // No byte starts as zero, so the string comparison below holds only if the conversion wrote
    // its own terminator.
    memset(buffer, 0x55, sizeof(buffer));
    const size_t written = veld::WidePathToNarrow(buffer, c.bufferLength, c.text.c_str());
    EXPECT_EQ(written, c.expected.size()) << c.name;
    EXPECT_EQ(std::string(buffer), c.expected) << c.name;
    EXPECT_LT(written, c.bufferLength) << c.name;
  }
  // A length of 0 leaves no room even for the terminator, so nothing may be written.
  char untouched = 'x';
  EXPECT_EQ(veld::WidePathToNarrow(&untouched, 0, u"abc"), 0u);
  EXPECT_EQ(untouched, 'x');
}

TEST(StdioFileTest, TheEffectLoaderReadsWholeFilesAndEmptyOnesAsNull) {
  StdioEffectLoader loader;
  // The explicit length keeps the bytes after the embedded zero, where a plain C string would end
  // at four.
  const TempFile file("particle_effect.bin", std::string("SKFE\0\x01", 6));
  // Neither starting value is a valid result, which shows that Load sets both outputs itself.
  void* bytes = reinterpret_cast<void*>(1);
  int32_t size = -1;
  ASSERT_TRUE(loader.Load(file.wide().c_str(), &bytes, &size));
  ASSERT_EQ(size, 6);
  EXPECT_EQ(std::string(static_cast<const char*>(bytes), 6), std::string("SKFE\0\x01", 6));
  loader.Unload(bytes);

  const TempFile empty("particle_empty.bin", "");
  bytes = reinterpret_cast<void*>(1);
  size = -1;
  // An empty file is a success with a null pointer; only the return value tells it from the
  // missing file below.
  EXPECT_TRUE(loader.Load(empty.wide().c_str(), &bytes, &size));
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(size, 0);

  bytes = reinterpret_cast<void*>(1);
  size = -1;
  EXPECT_FALSE(loader.Load(Wide(::testing::TempDir() + "particle_missing.bin").c_str(), &bytes, &size));
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(size, 0);
}

TEST(StdioFileTest, StreamsKeepTheirPositionWhenAskedForTheLength) {
  const std::u16string path = Wide(::testing::TempDir() + "particle_stream.bin");
  StdioFileOpener opener;
  {
    std::unique_ptr<StdioWriteStream> out = opener.OpenWrite(path.c_str());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Write("0123456789", 10), 10u);
    // Off the end on purpose: a Length that left the position at the end would make Tell give 10.
    out->Seek(4);
    EXPECT_EQ(out->Length(), 10);
    EXPECT_EQ(out->Tell(), 4);
  }
  std::unique_ptr<StdioReadStream> in = opener.OpenRead(path.c_str());
  ASSERT_TRUE(in);
  in->Seek(3);
  EXPECT_EQ(in->Length(), 10);
  char c = 0;
  // The byte read proves the position: after a Length that stayed at the end there would be
  // nothing to read.
  EXPECT_EQ(in->Read(&c, 1), 1u);
  EXPECT_EQ(c, '3');
  in.reset();
  // Narrowing unit by unit undoes Wide, which made each unit from one char.
  std::string narrow(path.begin(), path.end());
  unlink(narrow.c_str());
}

}  // namespace
}  // namespace particle
