// Zip archives in memory: listing, locating and reading an entry to its
// end, missing names, damaged and empty input, and entries that cannot be
// read. Archives are written here with minizip's zip writer.
#include "qtk/codec/zip_archive.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "qtk/codec/tests/zip_fixtures.h"

namespace {

using codec_test::BuildZip;
using codec_test::ZipTestEntry;

const std::vector<ZipTestEntry> kThree = {
    {"config", "abcd"},
    {"images/icon.png", std::string(5000, 'i') + "end"},
    {"stored.txt", "kept as it is", 0},
};

// Reads the current entry in small pieces until 0; the pieces and the last
// result.
std::pair<std::string, int32_t> ReadAll(vitrel::ZipReadStream* stream) {
  std::string out;
  uint8_t chunk[700];
  int32_t n = 0;
  while ((n = stream->ReadDataWithBuffer(chunk, sizeof chunk)) > 0) out.append(reinterpret_cast<char*>(chunk), n);
  return {out, n};
}

TEST(ZipArchiveTest, ListsLocatesAndReadsEntries) {
  const std::vector<uint8_t> bytes = BuildZip(kThree);
  vitrel::ZipArchive archive(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_EQ(archive.GetOpenError(), 0);

  uint32_t count = 0;
  vitrel::ZipEntryInfo* entries = archive.ListEntries(&count);
  ASSERT_EQ(count, 3u);
  ASSERT_NE(entries, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(entries[i].name, kThree[i].name);
    EXPECT_EQ(entries[i].uncompressed_size, kThree[i].body.size());
  }
  EXPECT_LT(entries[1].compressed_size, 100u);
  EXPECT_EQ(entries[2].compressed_size, kThree[2].body.size());
  vitrel::ZipArchive::FreeEntryList(entries, count);
  EXPECT_EQ(archive.last_error(), "");

  for (const ZipTestEntry& e : kThree) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(archive.LocateFile(e.name.c_str()));
    std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->name(), e.name);
    const auto read = ReadAll(stream.get());
    EXPECT_EQ(read.first, e.body);
    EXPECT_EQ(read.second, 0);
    // Past the end it stays 0.
    uint8_t more[4];
    EXPECT_EQ(stream->ReadDataWithBuffer(more, sizeof more), 0);
    EXPECT_EQ(stream->FinishedReading(), 0);
  }
  // Names compare case-sensitively; a missing name is false and records
  // nothing.
  EXPECT_FALSE(archive.LocateFile("CONFIG"));
  EXPECT_FALSE(archive.LocateFile("missing"));
  EXPECT_FALSE(archive.LocateFile(nullptr));
  EXPECT_EQ(archive.last_error(), "");

  archive.Close();
  EXPECT_FALSE(archive.LocateFile("config"));
  EXPECT_EQ(archive.ListEntries(&count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(ZipArchiveTest, EmptyOrDamagedInputSetsOpenFailed) {
  const std::vector<uint8_t> good = BuildZip(kThree);
  std::vector<uint8_t> no_end(good.begin(), good.end() - 22);  // end record cut off
  std::vector<uint8_t> junk(200, 0x33);
  struct Case {
    const char* name;
    const uint8_t* data;
    uint32_t size;
  };
  const Case cases[] = {
      {"null", nullptr, 100},
      {"empty", good.data(), 0},
      {"end record cut", no_end.data(), static_cast<uint32_t>(no_end.size())},
      {"junk", junk.data(), static_cast<uint32_t>(junk.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vitrel::ZipArchive archive(c.data, c.size);
    EXPECT_EQ(archive.GetOpenError(), 1);
    uint32_t count = 7;
    EXPECT_EQ(archive.ListEntries(&count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(archive.LocateFile("config"));
    // A stream over no entry fails its reads.
    std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
    uint8_t buffer[8];
    EXPECT_LT(stream->ReadDataWithBuffer(buffer, sizeof buffer), 0);
  }
}

TEST(ZipArchiveTest, DamagedEntriesFailTheirReadsAndAreRecorded) {
  std::vector<uint8_t> bytes = BuildZip(kThree);
  // The deflated body of the second entry: damage it past its local header.
  const std::string marker = "images/icon.png";
  size_t at = 0;
  for (size_t i = 0; i + marker.size() < bytes.size(); ++i) {
    if (std::equal(marker.begin(), marker.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i))) {
      at = i + marker.size();
      break;
    }
  }
  ASSERT_GT(at, 0u);
  for (size_t i = at + 2; i < at + 10; ++i) bytes[i] ^= 0xA5;
  vitrel::ZipArchive archive(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_EQ(archive.GetOpenError(), 0);
  ASSERT_TRUE(archive.LocateFile("images/icon.png"));
  std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
  std::string out;
  uint8_t chunk[512];
  int32_t n = 0;
  while ((n = stream->ReadDataWithBuffer(chunk, sizeof chunk)) > 0) out.append(reinterpret_cast<char*>(chunk), n);
  // Either the inflater fails, or the bytes come out wrong and closing the
  // entry reports the CRC.
  const int32_t finished = stream->FinishedReading();
  EXPECT_TRUE(n < 0 || finished != 0) << n << " " << finished;
  stream.reset();

  // The other entries still read.
  ASSERT_TRUE(archive.LocateFile("config"));
  stream = archive.OpenCurrentFile();
  EXPECT_EQ(ReadAll(stream.get()).first, "abcd");
  EXPECT_EQ(stream->FinishedReading(), 0);
}

}  // namespace
