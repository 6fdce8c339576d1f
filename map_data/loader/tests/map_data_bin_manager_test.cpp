#include "map_data/loader/map_data_bin_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <string>
#include <vector>

#include "map_data/loader/tests/loader_test_support.h"

namespace fsdata {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const std::string& bytes, time_t mtime) {
  std::ofstream(path, std::ios::binary) << bytes;
  struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
  utimes(path.c_str(), times);
}

std::string ReadBlob(MapDataBINManager& manager, veld::DataType type, uint64_t key, bool* ok) {
  veld::TileDataBuffer out;
  *ok = manager.getBlobData(type, "", key, out);
  std::string bytes;
  if (out.data != nullptr) bytes.assign(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.size));
  free(out.data);
  return bytes;
}

veld::TileDataBuffer Buffer(const std::string& bytes) {
  veld::TileDataBuffer in;
  in.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  in.size = static_cast<int32_t>(bytes.size());
  return in;
}

class MapDataBINManagerTest : public ::testing::Test {
 protected:
  std::string dirOf(veld::DataType type) {
    const std::string dir = provider_.typeDir(type);
    if (!dir.empty()) mkdir(dir.c_str(), 0775);
    return dir;
  }
  fsdata_test::ScratchProvider provider_;
};

// A plain kind-5 data type with a directory.
veld::DataType PlainType(fsdata_test::ScratchProvider& provider) {
  for (veld::DataType type = veld::kDataTypeMin; type <= veld::kDataTypeMax; ++type) {
    if (binBlobCapacity(type) == 0 && !provider.typeDir(type).empty()) return type;
  }
  return 0;
}

TEST_F(MapDataBINManagerTest, PlainFilesRoundTripAndRefuseBadArguments) {
  const veld::DataType type = PlainType(provider_);
  ASSERT_NE(type, 0);
  dirOf(type);
  MapDataBINManager manager(type, &provider_.manager());
  EXPECT_FALSE(manager.isMultiDataTypeSource());
  const std::string bytes = "binary\0data";
  EXPECT_TRUE(manager.writeBinFile(type, "f.bin", reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<int32_t>(bytes.size())));
  std::vector<uint8_t> buffer(bytes.size());
  int32_t size = static_cast<int32_t>(buffer.size());
  EXPECT_TRUE(manager.readBinFile(type, "f.bin", buffer.data(), size));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), bytes);

  int32_t zero = 0;
  int32_t tooMany = size + 1;
  std::vector<uint8_t> big(static_cast<size_t>(tooMany));
  EXPECT_FALSE(manager.readBinFile(type, "f.bin", buffer.data(), zero));
  EXPECT_FALSE(manager.readBinFile(type, "f.bin", nullptr, size));
  EXPECT_FALSE(manager.readBinFile(type, "f.bin", big.data(), tooMany));  // short file
  EXPECT_FALSE(manager.readBinFile(type, "missing.bin", buffer.data(), size));
  EXPECT_FALSE(manager.writeBinFile(type, "g.bin", nullptr, size));
  EXPECT_FALSE(manager.writeBinFile(type, "../escape.bin", buffer.data(), size));
  veld::TileDataBuffer out;
  EXPECT_FALSE(manager.getBlobData(type, "", 1, out));

  EXPECT_TRUE(manager.deleteMapDataFile(type, "f.bin"));
  EXPECT_FALSE(Exists(provider_.typeDir(type) + "/f.bin"));
  EXPECT_TRUE(manager.deleteMapDataFileAll(type));
}

TEST_F(MapDataBINManagerTest, TypeWithOneSlotKeepsOneFile) {
  const std::string dir = dirOf(94);
  ASSERT_FALSE(dir.empty());
  MapDataBINManager manager(94, &provider_.manager());
  EXPECT_TRUE(manager.addBlobData(94, "", 1, Buffer("first")));
  EXPECT_TRUE(manager.addBlobData(94, "", 2, Buffer("second")));
  EXPECT_FALSE(Exists(dir + "/1"));
  bool ok = false;
  EXPECT_EQ(ReadBlob(manager, 94, 2, &ok), "second");
  EXPECT_TRUE(ok);
  ReadBlob(manager, 94, 1, &ok);
  EXPECT_FALSE(ok);
}

TEST_F(MapDataBINManagerTest, LoadingKeepsTheNewestAndEvictsTheOldest) {
  const std::string dir = dirOf(93);
  ASSERT_FALSE(dir.empty());
  const time_t base = 1700000000;
  for (int i = 0; i < 31; ++i) WriteFile(dir + "/" + std::to_string(100 + i) + ".bin", "v", base + i);
  MapDataBINManager manager(93, &provider_.manager());
  std::string path;
  EXPECT_TRUE(manager.getBlobDataAbsPath(93, "", 130, path));  // loads
  EXPECT_EQ(path, dir + "/130.bin");
  EXPECT_FALSE(Exists(dir + "/100.bin"));  // the oldest went
  EXPECT_TRUE(Exists(dir + "/101.bin"));
  EXPECT_FALSE(manager.getBlobDataAbsPath(93, "", 100, path));
}

TEST_F(MapDataBINManagerTest, FileNamesGiveKeys) {
  const std::string dir = dirOf(119);
  ASSERT_FALSE(dir.empty());
  WriteFile(dir + "/12.bin", "twelve", 1700000000);
  WriteFile(dir + "/abc", "letters", 1700000001);
  MapDataBINManager manager(119, &provider_.manager());
  bool ok = false;
  EXPECT_EQ(ReadBlob(manager, 119, 12, &ok), "twelve");
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadBlob(manager, 119, 0, &ok), "letters");
  EXPECT_TRUE(ok);
}

TEST_F(MapDataBINManagerTest, MissingFilesAndUnloadableSourcesFail) {
  const std::string dir = dirOf(93);
  ASSERT_FALSE(dir.empty());
  MapDataBINManager manager(93, &provider_.manager());
  ASSERT_TRUE(manager.addBlobData(93, "", 5, Buffer("five")));
  ASSERT_EQ(unlink((dir + "/5").c_str()), 0);  // removed behind the manager's back
  bool ok = true;
  EXPECT_EQ(ReadBlob(manager, 93, 5, &ok), "");
  EXPECT_FALSE(ok);
  uint8_t byte = 0;
  int32_t one = 1;
  EXPECT_FALSE(manager.readBinFile(93, "x", &byte, one));

  // No data manager: no directory, so the source never loads.
  MapDataBINManager orphan(93, nullptr);
  EXPECT_FALSE(orphan.addBlobData(93, "", 1, Buffer("x")));

  ASSERT_TRUE(manager.addBlobData(93, "", 6, Buffer("six")));
  EXPECT_TRUE(manager.deleteMapDataFileAll(93));
  EXPECT_FALSE(Exists(dir + "/6"));
  EXPECT_TRUE(Exists(dir));
}

}  // namespace
}  // namespace fsdata
