#include "map_data/archive/fs_data_unzipper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "map_data/archive/tests/zip_test_support.h"
#include "qtk/file.h"
#include "qtk/path.h"

namespace fsdata {
namespace {

using fsdata_test::ListTree;
using fsdata_test::ReadFileText;
using fsdata_test::TempDir;
using fsdata_test::WriteFileText;
using fsdata_test::WriteZip;
using fsdata_test::ZipEntrySpec;

constexpr uint32_t kId = 77;

class RecordingListener : public FsDataUnzipListener {
 public:
  bool shouldCreateFile(uint32_t id, const std::string& path) override {
    EXPECT_EQ(kId, id);
    asked.push_back(path);
    return allowCreate;
  }
  void onUnzipProgress(uint32_t id, int64_t bytes) override {
    EXPECT_EQ(kId, id);
    progress.push_back(bytes);
    if (cancelAtProgress > 0 && static_cast<int>(progress.size()) == cancelAtProgress) cancel.store(true);
  }
  void onUnzipFinished(uint32_t id, bool ok, bool ok2) override {
    EXPECT_EQ(kId, id);
    EXPECT_EQ(ok, ok2);
    finished.push_back(ok);
  }

  bool allowCreate = true;
  int cancelAtProgress = 0;
  std::atomic<bool> cancel{false};
  std::vector<std::string> asked;
  std::vector<int64_t> progress;
  std::vector<bool> finished;
};

// root/in.zip is the archive, root/out/dest the destination: a name that
// climbs one or two levels would land in root/out or root.
class UnzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    ASSERT_EQ(0, mkdir(out().c_str(), 0755));
  }
  std::string zip() const { return root_ / "in.zip"; }
  std::string out() const { return root_ / "out"; }
  std::string dest() const { return root_ / "out/dest"; }

  bool Unzip(bool createNewFiles = true, const ZipLimits& limits = ZipLimits(), const char* password = nullptr) {
    FsDataUnzipper unzipper(kId, &listener_.cancel);
    unzipper.setListener(&listener_);
    unzipper.setLimits(limits);
    const bool ok = unzipper.unzipFile(zip(), dest(), createNewFiles, password);
    unzipper.setListener(nullptr);
    lastResult_ = unzipper.result();
    return ok;
  }

  TempDir root_;
  RecordingListener listener_;
  int lastResult_ = 0;
};

std::string Pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return text;
}

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return mktime(&t);
}

TEST_F(UnzipTest, GoodArchiveUnpacksWithProgressDatesAndOutcome) {
  const std::string big = Pattern(20000);
  ZipEntrySpec dir{"d/", ""};
  ZipEntrySpec file{"d/f.txt", "hello"};
  file.year = 2019;
  file.month = 0;
  file.day = 2;
  file.hour = 3;
  file.minute = 4;
  file.second = 6;
  ZipEntrySpec stored{"stored.bin", big};
  stored.deflate = false;
  // No entries for a/ and a/b/: the parents are made below the destination.
  ZipEntrySpec deep{"a/b/c.txt", big};
  ZipEntrySpec empty{"empty.txt", ""};
  ASSERT_TRUE(WriteZip(zip(), {dir, file, stored, deep, empty}));
  const int64_t size = qtk::File(zip()).Size();

  ASSERT_TRUE(Unzip());
  EXPECT_EQ(std::vector<std::string>({"a/", "a/b/", "a/b/c.txt", "d/", "d/f.txt", "empty.txt", "stored.bin"}),
            ListTree(dest()));
  // Dates first: reading the files below may move their access times.
  struct stat st;
  ASSERT_EQ(0, stat((dest() + "/d/f.txt").c_str(), &st));
  EXPECT_EQ(LocalTime(2019, 0, 2, 3, 4, 6), st.st_mtime);
  EXPECT_EQ(st.st_mtime, st.st_atime);
  EXPECT_EQ("hello", ReadFileText(dest() + "/d/f.txt"));
  EXPECT_EQ(big, ReadFileText(dest() + "/stored.bin"));
  EXPECT_EQ(big, ReadFileText(dest() + "/a/b/c.txt"));
  EXPECT_EQ("", ReadFileText(dest() + "/empty.txt"));

  ASSERT_FALSE(listener_.progress.empty());
  for (size_t i = 0; i < listener_.progress.size(); ++i) {
    EXPECT_LE(listener_.progress[i], size);
    if (i > 0) {
      EXPECT_LE(listener_.progress[i - 1], listener_.progress[i]);
    }
  }
  EXPECT_EQ(size, listener_.progress.back());
  EXPECT_EQ(std::vector<bool>({true}), listener_.finished);
  EXPECT_TRUE(listener_.asked.empty());
}

TEST_F(UnzipTest, ProgressCountsReadsAndStopsAtTheArchiveSize) {
  // Stored entries make the archive size predictable: progress grows by one
  // read (4096) per step and is held at the archive's size.
  ZipEntrySpec entry{"big.bin", Pattern(20000)};
  entry.deflate = false;
  ASSERT_TRUE(WriteZip(zip(), {entry}));
  const int64_t size = qtk::File(zip()).Size();
  ASSERT_TRUE(Unzip());
  ASSERT_GE(listener_.progress.size(), 3u);
  EXPECT_EQ(4096, listener_.progress[0]);
  EXPECT_EQ(8192, listener_.progress[1]);
  EXPECT_EQ(size, listener_.progress.back());
}

TEST_F(UnzipTest, CancelStopsWithoutFinalReportOrPartialFile) {
  ASSERT_TRUE(WriteZip(zip(), {{"one.bin", Pattern(30000)}, {"two.bin", Pattern(30000)}}));
  listener_.cancelAtProgress = 2;
  EXPECT_FALSE(Unzip());
  EXPECT_TRUE(listener_.finished.empty());
  EXPECT_EQ(2u, listener_.progress.size());
  // The interrupted entry's temporary file is gone and nothing was renamed.
  EXPECT_TRUE(ListTree(dest()).empty());
}

TEST_F(UnzipTest, DecliningListenerSkipsNewFilesButExistingOnesAreReplaced) {
  ASSERT_TRUE(WriteZip(zip(), {{"new.txt", "n"}, {"old.txt", "fresh"}}));
  ASSERT_EQ(0, mkdir(dest().c_str(), 0755));
  ASSERT_TRUE(WriteFileText(dest() + "/old.txt", "stale"));
  listener_.allowCreate = false;
  EXPECT_TRUE(Unzip(false));
  EXPECT_EQ(std::vector<std::string>({dest() + "/new.txt"}), listener_.asked);
  EXPECT_EQ(std::vector<std::string>({"old.txt"}), ListTree(dest()));
  EXPECT_EQ("fresh", ReadFileText(dest() + "/old.txt"));
}

TEST_F(UnzipTest, MissingArchiveFailsWithoutReportsAndEmptyDestinationFails) {
  EXPECT_FALSE(Unzip());
  EXPECT_TRUE(listener_.progress.empty());
  EXPECT_TRUE(listener_.finished.empty());

  ASSERT_TRUE(WriteZip(zip(), {{"a.txt", "a"}}));
  FsDataUnzipper unzipper(kId, nullptr);
  unzipper.setListener(&listener_);
  EXPECT_FALSE(unzipper.unzipFile(zip(), "", true, nullptr));
  EXPECT_EQ(kZipErrorEmptyDestination, unzipper.result());
  EXPECT_EQ(std::vector<bool>({false}), listener_.finished);
}

// Patches the first central-directory header's uncompressed size.
std::string WithDeclaredSize(std::string bytes, uint32_t size) {
  const std::string signature("PK\x01\x02", 4);
  const size_t at = bytes.find(signature);
  if (at == std::string::npos || at + 28 > bytes.size()) return std::string();
  for (int i = 0; i < 4; ++i) bytes[at + 24 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
  return bytes;
}

TEST_F(UnzipTest, HostileArchivesAreRefusedWithoutWritingAnything) {
  struct Case {
    const char* what;
    std::vector<ZipEntrySpec> entries;
  };
  ZipEntrySpec link{"link", "../../outside"};
  link.unixMode = S_IFLNK | 0777;
  ZipEntrySpec fifo{"pipe", ""};
  fifo.unixMode = S_IFIFO | 0644;
  ZipEntrySpec deviceDir{"dev/", ""};
  deviceDir.unixMode = S_IFCHR | 0644;
  const std::vector<Case> cases = {
      {"absolute", {{"ok.txt", "ok"}, {"/abs.txt", "x"}}},
      {"absolute directory", {{"/tmp/", ""}}},
      {"parent", {{"ok.txt", "ok"}, {"../up.txt", "x"}}},
      {"parent twice", {{"../../up.txt", "x"}}},
      {"parent inside", {{"a/../../up.txt", "x"}}},
      {"parent at end", {{"a/..", "x"}}},
      {"dot", {{"./x.txt", "x"}}},
      {"backslash parent", {{"..\\up.txt", "x"}}},
      {"backslash inside", {{"a\\..\\..\\up.txt", "x"}}},
      {"drive backslash", {{"C:\\win.txt", "x"}}},
      {"drive slash", {{"C:/win.txt", "x"}}},
      {"empty component", {{"a//b.txt", "x"}}},
      {"control byte", {{"a\x01.txt", "x"}}},
      {"overlong", {{std::string(2000, 'n'), "x"}}},
      {"symlink", {{"ok.txt", "ok"}, link}},
      {"fifo", {fifo}},
      {"device marked directory", {deviceDir}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteZip(zip(), c.entries));
    listener_.finished.clear();
    EXPECT_FALSE(Unzip());
    EXPECT_EQ(kZipErrorHostileEntry, lastResult_);
    EXPECT_EQ(std::vector<bool>({false}), listener_.finished);
    EXPECT_EQ(std::vector<std::string>({"in.zip", "out/"}), ListTree(root_.path()));
  }
}

TEST_F(UnzipTest, SizeLimitsRefuseDeclaredAndWrittenBytes) {
  ZipLimits small;
  small.maxEntryBytes = 64 * 1024;
  small.maxTotalBytes = 100 * 1024;
  small.maxEntries = 3;

  // A highly compressible entry beyond the entry limit.
  ASSERT_TRUE(WriteZip(zip(), {{"bomb.bin", std::string(200 * 1024, '\0')}}));
  EXPECT_FALSE(Unzip(true, small));
  EXPECT_EQ(kZipErrorTooLarge, lastResult_);

  // Entries within the entry limit whose sum is beyond the total.
  ASSERT_TRUE(WriteZip(zip(), {{"a.bin", std::string(60 * 1024, 'a')}, {"b.bin", std::string(60 * 1024, 'b')}}));
  EXPECT_FALSE(Unzip(true, small));
  EXPECT_EQ(kZipErrorTooLarge, lastResult_);

  // Too many entries.
  ASSERT_TRUE(WriteZip(zip(), {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}}));
  EXPECT_FALSE(Unzip(true, small));
  EXPECT_EQ(kZipErrorTooLarge, lastResult_);
  EXPECT_EQ(std::vector<std::string>({"in.zip", "out/"}), ListTree(root_.path()));

  // A declared size near 4 GiB under the default limits.
  ASSERT_TRUE(WriteZip(zip(), {{"huge.bin", "small"}}));
  const std::string patched = WithDeclaredSize(ReadFileText(zip()), 0xFFFFFFF0u);
  ASSERT_FALSE(patched.empty());
  ASSERT_TRUE(WriteFileText(zip(), patched));
  EXPECT_FALSE(Unzip());
  EXPECT_EQ(kZipErrorTooLarge, lastResult_);
  EXPECT_EQ(std::vector<std::string>({"in.zip", "out/"}), ListTree(root_.path()));

  // At the limits it passes.
  ASSERT_TRUE(WriteZip(zip(), {{"a.bin", std::string(64 * 1024, 'a')}, {"b.bin", std::string(36 * 1024, 'b')}}));
  EXPECT_TRUE(Unzip(true, small));
}

// A field of the first entry, at its offset in the local header (which
// opens the archive) and in the entry's central-directory header.
struct HeaderField {
  size_t local;
  size_t central;
  size_t width;
};
constexpr HeaderField kFlagsField{6, 8, 2};
constexpr HeaderField kMethodField{8, 10, 2};
constexpr HeaderField kCrcField{14, 16, 4};
constexpr HeaderField kSizeField{22, 24, 4};

// `bytes` with the first entry's field set to `value` in both headers, so
// that they still agree; empty when the headers are not found.
std::string WithField(std::string bytes, HeaderField field, uint32_t value) {
  const size_t central = bytes.find(std::string("PK\x01\x02", 4));
  if (bytes.compare(0, 4, std::string("PK\x03\x04", 4)) != 0 || central == std::string::npos ||
      central + 46 > bytes.size()) {
    return std::string();
  }
  for (size_t at : {field.local, central + field.central}) {
    for (size_t i = 0; i < field.width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  }
  return bytes;
}

uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// An entry is renamed into place only when it yields exactly its declared
// size with its declared CRC, whether its data ends early (minizip then
// reports no CRC error at all) or runs on.
TEST_F(UnzipTest, EntriesAreKeptOnlyWithTheirDeclaredSizeAndCrc) {
  const std::string original = Pattern(5000);
  std::string tampered = original;
  tampered[100] = static_cast<char>(tampered[100] ^ 0x20);
  tampered[4000] = 'T';
  struct Case {
    const char* what;
    std::string data;   // what the entry really holds
    int64_t sizeDelta;  // declared size minus the data's size (0: as written)
    bool originalCrc;   // the CRC of `original` declared instead of the data's
    bool kept;
  };
  const std::vector<Case> cases = {
      {"as written", original, 0, false, true},
      {"tampered, exact size", tampered, 0, true, false},
      {"tampered, declared 1000 bytes larger", tampered, 1000, true, false},
      {"cut short", original.substr(0, 3000), 2000, true, false},
      {"data ends early, its own CRC", original.substr(0, 3000), 2000, false, false},
      {"declared smaller", original, -1000, true, false},
  };
  for (bool deflate : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (deflate ? ", deflated" : ", stored"));
      ZipEntrySpec entry{"x.bin", c.data};
      entry.deflate = deflate;
      ZipEntrySpec after{"after.txt", "after"};
      ASSERT_TRUE(WriteZip(zip(), {entry, after}));
      std::string bytes = ReadFileText(zip());
      if (c.originalCrc) bytes = WithField(bytes, kCrcField, Crc(original));
      if (c.sizeDelta != 0) bytes = WithField(bytes, kSizeField, static_cast<uint32_t>(c.data.size() + c.sizeDelta));
      ASSERT_FALSE(bytes.empty());
      ASSERT_TRUE(WriteFileText(zip(), bytes));
      qtk::Path(dest()).RemoveAll();
      listener_.finished.clear();

      EXPECT_EQ(c.kept, Unzip());
      EXPECT_EQ(std::vector<bool>({c.kept}), listener_.finished);
      if (c.kept) {
        EXPECT_EQ(std::vector<std::string>({"after.txt", "x.bin"}), ListTree(dest()));
        EXPECT_EQ(original, ReadFileText(dest() + "/x.bin"));
      } else {
        // Neither the entry nor its temporary file; the walk ends there.
        EXPECT_TRUE(ListTree(dest()).empty());
        EXPECT_TRUE(lastResult_ == UNZ_CRCERROR || lastResult_ == kZipErrorSizeMismatch) << lastResult_;
      }
    }
  }
}

// Stored and deflate are the methods this build decodes. minizip opens a
// bzip2 entry without a decoder as its raw stream, so every other method,
// and an entry marked enciphered, is refused before anything is written.
TEST_F(UnzipTest, OnlyPlainStoredAndDeflatedEntriesAreExtracted) {
  const std::string data = "plain bytes of the entry";
  struct Case {
    const char* what;
    HeaderField field;
    uint32_t value;
  };
  const std::vector<Case> cases = {
      {"shrunk", kMethodField, 1},
      {"imploded", kMethodField, 6},
      {"deflate64", kMethodField, 9},
      {"bzip2", kMethodField, 12},
      {"lzma", kMethodField, 14},
      {"zstd", kMethodField, 93},
      {"xz", kMethodField, 95},
      {"AES", kMethodField, 99},
      {"claims encryption", kFlagsField, 1},
      {"strong encryption", kFlagsField, 0x41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipEntrySpec entry{"x.bin", data};
    entry.deflate = false;
    // The patched entry is the first one of the archive.
    ASSERT_TRUE(WriteZip(zip(), {entry, {"after.txt", "after"}}));
    const std::string bytes = WithField(ReadFileText(zip()), c.field, c.value);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(WriteFileText(zip(), bytes));
    listener_.finished.clear();
    EXPECT_FALSE(Unzip());
    EXPECT_EQ(kZipErrorUnsupportedEntry, lastResult_);
    EXPECT_EQ(std::vector<bool>({false}), listener_.finished);
    EXPECT_EQ(std::vector<std::string>({"in.zip", "out/"}), ListTree(root_.path()));
  }

  // minizip is built here without its cipher: an enciphered entry is
  // refused whatever the password, and a password given for an archive of
  // plain entries is not needed.
  for (bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    ZipEntrySpec secret{"secret.txt", Pattern(3000)};
    secret.deflate = deflate;
    secret.password = "right";
    ASSERT_TRUE(WriteZip(zip(), {secret}));
    for (const char* password : {static_cast<const char*>(nullptr), "right"}) {
      EXPECT_FALSE(Unzip(true, ZipLimits(), password));
      EXPECT_EQ(kZipErrorUnsupportedEntry, lastResult_);
      EXPECT_EQ(std::vector<std::string>({"in.zip", "out/"}), ListTree(root_.path()));
    }
    ZipEntrySpec plain{"plain.txt", Pattern(3000)};
    plain.deflate = deflate;
    ASSERT_TRUE(WriteZip(zip(), {plain}));
    EXPECT_TRUE(Unzip(true, ZipLimits(), "unused"));
    EXPECT_EQ(Pattern(3000), ReadFileText(dest() + "/plain.txt"));
    qtk::Path(dest()).RemoveAll();
  }
}

TEST_F(UnzipTest, LinksAlreadyInTheDestinationAreNeverFollowed) {
  const std::string outside = root_ / "outside";
  ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
  ASSERT_TRUE(WriteFileText(outside + "/target.txt", "keep"));
  ASSERT_EQ(0, mkdir(dest().c_str(), 0755));
  ASSERT_EQ(0, symlink(outside.c_str(), (dest() + "/dirlink").c_str()));
  ASSERT_EQ(0, symlink((outside + "/target.txt").c_str(), (dest() + "/filelink").c_str()));

  // Through a linked directory: refused, nothing lands outside.
  ASSERT_TRUE(WriteZip(zip(), {{"dirlink/x.txt", "x"}}));
  EXPECT_FALSE(Unzip());
  EXPECT_EQ(std::vector<std::string>({"target.txt"}), ListTree(outside));

  // Over a linked file: the link itself is replaced, its target kept.
  ASSERT_TRUE(WriteZip(zip(), {{"filelink", "new"}}));
  EXPECT_TRUE(Unzip());
  EXPECT_EQ("keep", ReadFileText(outside + "/target.txt"));
  EXPECT_EQ("new", ReadFileText(dest() + "/filelink"));
  struct stat st;
  ASSERT_EQ(0, lstat((dest() + "/filelink").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(UnzipTest, TruncatedOrDamagedArchivesFailWithoutStrayFiles) {
  ASSERT_TRUE(WriteZip(zip(), {{"a/one.txt", Pattern(3000)}, {"two.txt", Pattern(5000)}}));
  const std::string good = ReadFileText(zip());
  ASSERT_TRUE(Unzip());
  const std::vector<std::string> full = ListTree(dest());

  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    qtk::Path(dest()).RemoveAll();
    ASSERT_TRUE(WriteFileText(zip(), good.substr(0, length)));
    // minizip reads past a few missing bytes at the very end of the
    // directory record; success must then mean a whole result.
    if (Unzip()) {
      EXPECT_GE(length, good.size() - 4);
      EXPECT_EQ(full, ListTree(dest()));
    }
    // Whatever was written is a subset of the good result: no temporary
    // file and nothing outside the destination.
    for (const std::string& path : ListTree(dest())) {
      EXPECT_NE(full.end(), std::find(full.begin(), full.end(), path)) << path;
    }
    for (const std::string& path : ListTree(root_.path())) {
      EXPECT_TRUE(path == "in.zip" || path == "out/" || path.compare(0, 9, "out/dest/") == 0 || path == "out/dest/")
          << path;
    }
  }

  // The data of the first entry cut short, the directory kept: offsets no
  // longer match.
  qtk::Path(dest()).RemoveAll();
  ASSERT_TRUE(WriteFileText(zip(), good.substr(0, 80) + good.substr(180)));
  EXPECT_FALSE(Unzip());
  EXPECT_TRUE(ListTree(dest()).empty() || ListTree(dest()) == std::vector<std::string>({"a/"}));

  // A damaged byte inside the compressed data of the first entry: its CRC
  // fails, it is not kept.
  std::string damaged = good;
  damaged[60] = static_cast<char>(damaged[60] ^ 0x55);
  qtk::Path(dest()).RemoveAll();
  ASSERT_TRUE(WriteFileText(zip(), damaged));
  EXPECT_FALSE(Unzip());
  const std::vector<std::string> left = ListTree(dest());
  EXPECT_EQ(left.end(), std::find(left.begin(), left.end(), "a/one.txt"));
  for (const std::string& path : left) EXPECT_EQ(std::string::npos, path.find(".part")) << path;
}

}  // namespace
}  // namespace fsdata
