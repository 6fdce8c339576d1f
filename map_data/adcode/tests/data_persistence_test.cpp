/*
 * Checks how administrative data is read from a container file, from separate files beside it and
 * from a provider's records. Most container tests build a good file with encodeContainer, spoil or
 * reread it, and look at the status, the log, the listener and whether the file still exists. The
 * header is checked on first use and the CRC once per object. Reads of a whole section remove and
 * report a file that fails those checks, while reads by offset do neither. The later tests show
 * how flags choose the file name, the cache size and the back-end, and how a city code becomes an
 * update-region id that names its data.
 */
#include "map_data/adcode/data_persistence.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_data/adcode/persistence_backends.h"
#include "map_data/adcode/tests/adcode_test_support.h"
#include "map_data/store/tests/store_test_support.h"

namespace adcode {
namespace {

using adcode_fixture::ContainerSections;
using adcode_fixture::encodeContainer;
using adcode_fixture::setU32;
using adcode_test::RecordingListener;
using adcode_test::bytesOf;
using adcode_test::fileExists;

// The sections have different lengths, 23, 11 and 5 bytes, so a read checked against the wrong
// section's length gives a wrong answer. Tests call this again to get the expected contents.
ContainerSections sampleSections() {
  ContainerSections s;
  s.tile = "TILE-SECTION-0123456789";
  s.region = "REGION-INFO";
  s.regionIndex = "INDEX";
  s.dataVersion = 20261231;
  return s;
}

class ContainerTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.file(kGlobalFileName); }
  void write(const std::string& bytes) { ASSERT_TRUE(adcode_fixture::writeFile(path(), bytes)); }
  // The listener is attached before the first read, so an open error or a mismatch cannot go
  // unrecorded.
  std::unique_ptr<DataPersistence> open(int32_t flags = 0) {
    std::unique_ptr<DataPersistence> p = getDataPersistence(dir_.path().c_str(), flags, 0);
    p->setListener(&listener_);
    return p;
  }

  qtk_test::TempDir dir_{"adcode-container"};
  RecordingListener listener_;
};

// Every header fault the check names, each with its log line; a verified
// mismatch removes the file and is reported, a short header or a missing
// file is neither removed nor reported as a mismatch.
TEST_F(ContainerTest, HeaderChecksNameTheFaultAndRemoveOnlyVerifiedMismatches) {
  const std::string good = encodeContainer(sampleSections());
  struct Case {
    const char* name;
    // Changes a copy of the good file. Most cases break one header field or the file size. The two
    // CRC cases leave those fields valid, and the one at byte 100 shows that the checksum covers
    // the header's reserved bytes too.
    std::function<void(std::string*)> spoil;
    GSTATUS status;
    const char* line;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"valid", [](std::string*) {}, kGStatusOk, "", false},
      {"magic", [](std::string* b) { (*b)[0] = 'X'; }, kGStatusCheckFailed, "checkGlobalFile magic: 58 57 42 30", true},
      {"minor version 3", [](std::string* b) { (*b)[kHeaderVersionMinorAt] = 3; }, kGStatusCheckFailed,
       "checkGlobalFile ver: 2 2 2 3", true},
      {"size", [](std::string* b) { b->push_back('\0'); }, kGStatusCheckFailed, "checkGlobalFile filesize:", true},
      {"tile overlaps region",
       [](std::string* b) { setU32(b, kHeaderTileLenAt, static_cast<uint32_t>(sampleSections().tile.size() + 1)); },
       kGStatusCheckFailed, "checkGlobalFile header.tileOffset:", true},
      {"region overlaps index",
       [](std::string* b) { setU32(b, kHeaderRegionLenAt, static_cast<uint32_t>(sampleSections().region.size() + 1)); },
       kGStatusCheckFailed, "checkGlobalFile header.regionOffset:", true},
      {"index one byte past the file",
       [](std::string* b) {
         // The index is the last section and ends with the file, so a single extra byte already
         // runs past the end.
         setU32(b, kHeaderRegionIndexLenAt, static_cast<uint32_t>(sampleSections().regionIndex.size() + 1));
       },
       kGStatusCheckFailed, "checkGlobalFile header.regionIndexOffset:", true},
      // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, below regionOffset.
      {"wrapping tile range",
       [](std::string* b) {
         setU32(b, kHeaderTileOffsetAt, 0xFFFFFFF0u);
         setU32(b, kHeaderTileLenAt, 0x20u);
       },
       kGStatusCheckFailed, "checkGlobalFile header.tileOffset:", true},
      {"content byte", [](std::string* b) { (*b)[kHeaderBytes + 2] ^= 1; }, kGStatusCheckFailed, "crc failed", true},
      {"reserved header byte", [](std::string* b) { (*b)[100] ^= 1; }, kGStatusCheckFailed, "crc failed", true},
      {"short header", [](std::string* b) { b->resize(100); }, kGStatusOutOfRange, "getComplexFileData:13", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    c.spoil(&bytes);
    // Written again in every round, since the round before may have removed the file.
    write(bytes);
    store_test::LogRecorder log;
    // The listener is shared by all cases, so the reports of the previous one are dropped.
    listener_.noMatched.clear();
    std::unique_ptr<DataPersistence> p = open();
    Bytes out;
    int32_t len = -7;
    EXPECT_EQ(c.status, p->getTileData(&out, len));
    if (c.status == kGStatusOk) {
      EXPECT_EQ(sampleSections().tile, bytesOf(out, len));
    } else {
      EXPECT_EQ(nullptr, out);
      EXPECT_EQ(1u, log.count(c.line));
    }
    EXPECT_EQ(c.removed, !fileExists(path()));
    EXPECT_EQ(c.removed ? 1u : 0u, listener_.noMatched.size());
  }
}

TEST_F(ContainerTest, MissingFileIsAnOpenErrorWithErrno) {
  std::unique_ptr<DataPersistence> p = open();
  Bytes out;
  int32_t len = 0;
  EXPECT_EQ(kGStatusOpenError, p->getRegionInfoData(&out, len));
  // One failed read gives exactly one report. The recorded text is the path, a space and the errno
  // value.
  ASSERT_EQ(1u, listener_.openErrors.size());
  EXPECT_EQ(path() + " " + std::to_string(ENOENT), listener_.openErrors[0]);
  EXPECT_TRUE(listener_.noMatched.empty());
  // Without a readable header both versions are 0; there is no separate error to check.
  EXPECT_EQ(0u, p->getFormatVersion());
  EXPECT_EQ(0u, p->getDataVersion());
  EXPECT_EQ(kGStatusOpenError, p->readTileDataByOff(0, 1, &out));
}

TEST_F(ContainerTest, SectionsAndVersionsOfAValidFile) {
  write(encodeContainer(sampleSections()));
  std::unique_ptr<DataPersistence> p = open();
  // 514 is 2 * 256 + 2, the two version bytes of the header in one number.
  EXPECT_EQ(514u, p->getFormatVersion());  // loads the header by itself
  EXPECT_EQ(20261231u, p->getDataVersion());
  Bytes out;
  int32_t len = 0;
  ASSERT_EQ(kGStatusOk, p->getRegionInfoData(&out, len));
  EXPECT_EQ("REGION-INFO", bytesOf(out, len));
  ASSERT_EQ(kGStatusOk, p->getRegionIndexData(&out, len));
  EXPECT_EQ("INDEX", bytesOf(out, len));
}

// Reads by offset stay inside their own section, with every offset and
// length checked in 64 bits; negative values are refused, never answered
// as success without data.
TEST_F(ContainerTest, ReadsByOffsetStayInsideTheirSection) {
  write(encodeContainer(sampleSections()));
  std::unique_ptr<DataPersistence> p = open();
  const int32_t tileLen = static_cast<int32_t>(sampleSections().tile.size());
  const int32_t regionLen = static_cast<int32_t>(sampleSections().region.size());
  struct Case {
    bool tile;
    int32_t off;
    int32_t len;
    GSTATUS status;
    const char* bytes;
  };
  // The tile section has 23 bytes: 19 + 4 just fits and 20 + 4 does not. Reading 0 bytes at offset
  // 23 succeeds with an empty buffer. INT32_MAX + INT32_MAX would wrap to -2 in 32 bits and seem
  // to fit. The last case would run from the region section on into the index.
  const Case cases[] = {
      {true, tileLen - 4, 4, kGStatusOk, "6789"},
      {true, tileLen - 3, 4, kGStatusOutOfRange, nullptr},
      {true, 0, 4, kGStatusOk, "TILE"},
      {true, tileLen, 0, kGStatusOk, ""},
      {true, -1, 4, kGStatusOutOfRange, nullptr},
      {true, 0, -1, kGStatusOutOfRange, nullptr},
      {true, INT32_MAX, INT32_MAX, kGStatusOutOfRange, nullptr},
      {true, 1, INT32_MAX, kGStatusOutOfRange, nullptr},
      {false, 0, regionLen, kGStatusOk, "REGION-INFO"},
      {false, regionLen - 4, 4, kGStatusOk, "INFO"},
      // The region section is shorter than the tile section.
      {false, 0, tileLen, kGStatusOutOfRange, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.off) + "+" + std::to_string(c.len) + (c.tile ? " tile" : " region"));
    Bytes out;
    const GSTATUS status =
        c.tile ? p->readTileDataByOff(c.off, c.len, &out) : p->readRegionInfoByOff(c.off, c.len, &out);
    EXPECT_EQ(c.status, status);
    // Null stands for a refused read, which must leave no buffer. An empty string still demands a
    // buffer, just one of length 0.
    if (c.bytes != nullptr) {
      ASSERT_NE(nullptr, out);
      EXPECT_EQ(c.bytes, std::string(out.get(), static_cast<size_t>(c.len)));
    } else {
      EXPECT_EQ(nullptr, out);
    }
  }
}

// The CRC is computed once per object: a later content change that keeps
// the header is seen only by a new object, which removes the file.
TEST_F(ContainerTest, CrcRunsOncePerObject) {
  std::string bytes = encodeContainer(sampleSections());
  write(bytes);
  std::unique_ptr<DataPersistence> first = open();
  Bytes out;
  int32_t len = 0;
  EXPECT_TRUE(first->crcPending());
  ASSERT_EQ(kGStatusOk, first->getTileData(&out, len));
  EXPECT_FALSE(first->crcPending());
  // This changes the first content byte and leaves the header intact, so the CRC is the one check
  // that can notice it.
  bytes[kHeaderBytes] = 'X';
  write(bytes);
  // The new byte comes back, so the section is read from the file again and not kept from the
  // first call.
  ASSERT_EQ(kGStatusOk, first->getTileData(&out, len));
  EXPECT_EQ('X', out[0]);
  std::unique_ptr<DataPersistence> second = open();
  EXPECT_EQ(kGStatusCheckFailed, second->getTileData(&out, len));
  EXPECT_FALSE(fileExists(path()));
}

// A header that fails its check on a read by offset answers 3 and leaves
// the file alone (reads by offset never delete or report).
TEST_F(ContainerTest, ReadByOffsetOfABadFileNeitherRemovesNorReports) {
  std::string bytes = encodeContainer(sampleSections());
  bytes[kHeaderVersionMinorAt] = 3;
  write(bytes);
  std::unique_ptr<DataPersistence> p = open();
  Bytes out;
  // A read by offset reports the bad header just as it reports a missing file. loadHeader gives
  // the exact reason, a failed check.
  EXPECT_EQ(kGStatusOpenError, p->readTileDataByOff(0, 4, &out));
  EXPECT_EQ(kGStatusCheckFailed, p->loadHeader());
  EXPECT_TRUE(fileExists(path()));
  EXPECT_TRUE(listener_.noMatched.empty());
}

TEST(PersistenceBackendTest, ContainerNameAndCacheCapacityFollowTheFlags) {
  struct Case {
    int32_t flags;
    int32_t language;
    const char* file;
    uint32_t capacity;
  };
  // Short names win over the language: with both, the file is global_s.db. The overseas name
  // ignores short names. The capacity depends on kFlagLargeCaches alone, whichever back-end is
  // chosen.
  const Case cases[] = {
      {0, 0, "/d/global.db", 10},
      {kFlagLargeCaches, 0, "/d/global.db", 99999},
      {kFlagShortNames, kDataLanguageEnglish, "/d/global_s.db", 10},
      {0, kDataLanguageEnglish, "/d/global_e.db", 10},
      {kFlagOverseas | kFlagShortNames, 0, "/d/overseas.db", 10},
      // The separate-file back-end has no overseas container.
      {kFlagSeparateFiles | kFlagOverseas, 0, "/d/global.db", 10},
      {kFlagSeparateFiles | kFlagLargeCaches | kFlagShortNames, 0, "/d/global_s.db", 99999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The directory need not exist, because creating the object and asking for its path opens no
    // file.
    std::unique_ptr<DataPersistence> p = getDataPersistence("/d", c.flags, c.language);
    EXPECT_EQ(c.file, std::string(p->getFilePath()));
    EXPECT_EQ(c.capacity, p->cacheCapacity());
    EXPECT_EQ((c.flags & kFlagSeparateFiles) != 0, dynamic_cast<SeparateFileDataPersistence*>(p.get()) != nullptr);
  }
  // A trailing slash is not doubled. The std::string copy matters here, since the temporary
  // persistence that owns the path is gone after this statement.
  EXPECT_EQ("/d/global.db", std::string(getDataPersistence("/d/", 0, 0)->getFilePath()));
}

class SeparateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(adcode_fixture::makeDir(dir_.file(kTileDirClient)));
    ASSERT_TRUE(adcode_fixture::makeDir(dir_.file(kTileDirServer)));
    ASSERT_TRUE(adcode_fixture::makeDir(dir_.file(kShapeDir)));
  }
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(adcode_fixture::writeFile(dir_.file(name), bytes));
  }
  qtk_test::TempDir dir_{"adcode-separate"};
};

TEST_F(SeparateFilesTest, ReadsTheFilesBesideTheContainer) {
  put("tileDataClient/countytileout.bin", "client counties");
  put("tileDataServer/countytileout.bin", "server counties");
  put("tileDataClient/0tileout.bin", "city of region 0");
  put("tileDataClient/7tileout.bin", "city of region 7");
  put("town_shape/7.shp", "shapes of 7");
  put("town_shape/8.shp", "");
  put("extra.bin", "named");
  // Two objects over one directory that differ in kFlagServerTiles, which selects the directory of
  // the tile maps.
  std::unique_ptr<DataPersistence> client = getDataPersistence(dir_.path().c_str(), kFlagSeparateFiles, 0);
  std::unique_ptr<DataPersistence> server =
      getDataPersistence(dir_.path().c_str(), kFlagSeparateFiles | kFlagServerTiles, 0);
  Bytes out;
  int32_t len = 0;
  ASSERT_EQ(0, client->readRegionTileMap(kRegionAllCounties, &out, &len));
  EXPECT_EQ("client counties", bytesOf(out, len));
  ASSERT_EQ(0, server->readRegionTileMap(kRegionAllCounties, &out, &len));
  EXPECT_EQ("server counties", bytesOf(out, len));
  // Without a data provider a city's map is named with update region 0 and
  // its shapes cannot be read.
  ASSERT_EQ(0, client->readRegionTileMap(110000, &out, &len));
  EXPECT_EQ("city of region 0", bytesOf(out, len));
  EXPECT_EQ(-1, client->readRegionShape(110000, &out, &len));

  adcode_test::TableProvider provider;
  // Region 8 has an empty shape file and no tile map file, so city 130100 covers both ways a read
  // can fail.
  provider.urIds = {{110000, 7}, {130100, 8}};
  client->setDataProvider(&provider);
  ASSERT_EQ(0, client->readRegionTileMap(110000, &out, &len));
  EXPECT_EQ("city of region 7", bytesOf(out, len));
  ASSERT_EQ(0, client->readRegionShape(110000, &out, &len));
  EXPECT_EQ("shapes of 7", bytesOf(out, len));
  EXPECT_EQ(-1, client->readRegionShape(130100, &out, &len));  // a file of size 0
  // out held the shapes of region 7 before this call, so a failed read also clears the old buffer.
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(-1, client->readRegionTileMap(130100, &out, &len));  // no such file
  // On success this call returns the length of the file, where the region reads above return 0.
  EXPECT_EQ(5, client->readNamedFile("extra.bin", &out));
  EXPECT_EQ(-1, client->readNamedFile("missing.bin", &out));
  // asked lists the requests for records. It is empty because this back-end takes just the ids
  // from the provider and the data from files.
  EXPECT_TRUE(provider.asked.empty());
}

TEST_F(SeparateFilesTest, GlobalFileBackendReadsCityDataThroughTheProvider) {
  std::unique_ptr<DataPersistence> p = getDataPersistence(dir_.path().c_str(), 0, 0);
  Bytes out;
  int32_t len = 0;
  EXPECT_EQ(-1, p->readRegionTileMap(kRegionAllCounties, &out, &len));
  EXPECT_EQ(-1, p->readRegionTileMap(110000, &out, &len));  // no provider yet
  EXPECT_EQ(-1, p->getUrIdOfCity(110000));
  adcode_test::TableProvider provider;
  provider.urIds = {{110000, 7}, {130100, 8}};
  // The first record is the whole answer; the second is there to show that nothing is appended to
  // it or put in its place.
  provider.records[{kUrRecordTileMap, 7}] = {"tile map of 7", "a second record"};
  provider.records[{kUrRecordShape, 7}] = {"shapes of 7"};
  provider.records[{kUrRecordTileMap, 8}] = {""};
  p->setDataProvider(&provider);
  EXPECT_EQ(7, p->getUrIdOfCity(110000));
  ASSERT_EQ(0, p->readRegionTileMap(110000, &out, &len));
  EXPECT_EQ("tile map of 7", bytesOf(out, len));
  ASSERT_EQ(0, p->readRegionShape(110000, &out, &len));
  EXPECT_EQ("shapes of 7", bytesOf(out, len));
  EXPECT_EQ(-1, p->readRegionShape(130100, &out, &len));    // no record
  EXPECT_EQ(-1, p->readRegionTileMap(130100, &out, &len));  // an empty record
  // The table has no entry for 440300, so the provider answers 0xFFFFFFFF and no record can belong
  // to the city.
  EXPECT_EQ(-1, p->readRegionTileMap(440300, &out, &len));  // no update region
  for (const auto& asked : provider.asked) EXPECT_EQ(kCountryChina, asked.second);
  // Region 0 is the container's tile section.
  EXPECT_EQ(kGStatusOpenError, p->readRegionTileMap(kRegionNation, &out, &len));
  ASSERT_TRUE(adcode_fixture::writeFile(dir_.file(kGlobalFileName), encodeContainer(sampleSections())));
  ASSERT_EQ(0, p->readRegionTileMap(kRegionNation, &out, &len));
  EXPECT_EQ(sampleSections().tile, bytesOf(out, len));
}

}  // namespace
}  // namespace adcode
