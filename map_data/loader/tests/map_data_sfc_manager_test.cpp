#include "map_data/loader/map_data_sfc_manager.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "map_data/loader/tests/sfc_test_support.h"

namespace fsdata {
namespace {

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

int filesIn(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.' ? 1 : 0;
    closedir(d);
  }
  return n;
}

class MapDataSFCManagerTest : public ::testing::Test {
 protected:
  MapDataSFCManagerTest() : manager_(dir_) {}

  std::string typeDir(veld::DataType type) { return fsdata_test::TypeDirectory(manager_, type); }

  bool add(MapDataSFCManager& loader, veld::DataType type, const std::string& name, uint64_t key,
           const std::string& bytes, const std::string& sub = std::string()) {
    veld::TileDataBuffer in;
    in.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    in.size = static_cast<int32_t>(bytes.size());
    in.dataType = type;
    return sub.empty() ? loader.addBlobData(type, name, key, in)
                       : loader.addBlobDataWithSubDirectory(type, sub, name, key, in);
  }

  // The stored bytes, or "<none>".
  std::string get(MapDataSFCManager& loader, veld::DataType type, const std::string& name, uint64_t key,
                  const std::string& sub = std::string()) {
    veld::TileDataBuffer out;
    const bool found = sub.empty() ? loader.getBlobData(type, name, key, out)
                                   : loader.getBlobDataWithSubDirectory(type, sub, name, key, out);
    if (!found) return "<none>";
    std::string bytes(reinterpret_cast<char*>(out.data), static_cast<size_t>(out.size));
    free(out.data);
    return bytes;
  }

  fsdata_test::TempDir dir_;
  fsdata_test::StoreDataManager manager_;
};

TEST_F(MapDataSFCManagerTest, StoresAndReadsBlobsPerFileAndSubDirectory) {
  MapDataSFCManager loader(82, &manager_);
  EXPECT_TRUE(add(loader, 82, "a.db", 5, "five"));
  EXPECT_TRUE(add(loader, 82, "a.db", 6, "six", "2024"));
  EXPECT_EQ("five", get(loader, 82, "a.db", 5));
  EXPECT_EQ("<none>", get(loader, 82, "a.db", 6));
  EXPECT_EQ("six", get(loader, 82, "a.db", 6, "2024"));
  EXPECT_TRUE(exists(typeDir(82) + "/a.db"));
  EXPECT_TRUE(exists(typeDir(82) + "/2024/a.db"));
  EXPECT_EQ(1, manager_.online().findStore("82_2024_a.db") != 0 ? 1 : 0);
  EXPECT_EQ(2u, loader.openStoreCount());

  // Names that would leave the type's directory are refused.
  EXPECT_FALSE(add(loader, 82, "../a.db", 1, "x"));
  EXPECT_FALSE(add(loader, 82, "a.db", 1, "x", ".."));
  EXPECT_FALSE(loader.deleteSubDirectory(82, ".."));
  EXPECT_FALSE(loader.deleteSubDirectory(82, ""));
  EXPECT_FALSE(loader.deleteMapDataFileWithSubDirectory(82, "", "a.db"));
}

TEST_F(MapDataSFCManagerTest, DeletingAnOpenStoreRemovesItsFileAndTheNextWriteStartsEmpty) {
  MapDataSFCManager loader(82, &manager_);
  ASSERT_TRUE(add(loader, 82, "a.db", 1, "one"));
  ASSERT_TRUE(loader.deleteMapDataFile(82, "a.db"));
  EXPECT_FALSE(exists(typeDir(82) + "/a.db"));
  EXPECT_EQ(0u, loader.openStoreCount());
  EXPECT_EQ(1, manager_.clears);
  ASSERT_TRUE(add(loader, 82, "a.db", 2, "two"));
  EXPECT_EQ("<none>", get(loader, 82, "a.db", 1));
  EXPECT_EQ("two", get(loader, 82, "a.db", 2));

  // A file that is not open is deleted from the directory.
  FILE* f = fopen((typeDir(82) + "/loose.db").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fclose(f);
  EXPECT_TRUE(loader.deleteMapDataFile(82, "loose.db"));
  EXPECT_FALSE(exists(typeDir(82) + "/loose.db"));
}

TEST_F(MapDataSFCManagerTest, DeletingASubDirectoryClosesOnlyItsStores) {
  MapDataSFCManager loader(82, &manager_);
  ASSERT_TRUE(add(loader, 82, "a", 1, "xa", "x"));
  ASSERT_TRUE(add(loader, 82, "b", 1, "xb", "x"));
  ASSERT_TRUE(add(loader, 82, "a", 1, "xya", "xy"));
  EXPECT_TRUE(loader.deleteSubDirectory(82, "x"));
  EXPECT_EQ(0, manager_.online().findStore("82_x_a"));
  EXPECT_EQ(0, manager_.online().findStore("82_x_b"));
  EXPECT_NE(0, manager_.online().findStore("82_xy_a"));
  EXPECT_FALSE(exists(typeDir(82) + "/x"));
  EXPECT_EQ("xya", get(loader, 82, "a", 1, "xy"));

  EXPECT_TRUE(loader.deleteMapDataFileAll(82));
  EXPECT_EQ(0u, loader.openStoreCount());
  EXPECT_FALSE(exists(typeDir(82) + "/xy/a"));
}

TEST_F(MapDataSFCManagerTest, TheFirstUseOfABoundedTypeCutsItsDirectoryToTheCacheCapacity) {
  {
    MapDataSFCManager writer(82, &manager_);  // unbounded: stages 40 stores
    for (int i = 0; i < 40; ++i) {
      veld::TileDataBuffer in;
      std::string bytes = "v" + std::to_string(i);
      in.data = reinterpret_cast<uint8_t*>(&bytes[0]);
      in.size = static_cast<int32_t>(bytes.size());
      ASSERT_TRUE(writer.addBlobDataWithSubDirectory(82, "stage", "f" + std::to_string(i) + ".db", 1, in));
    }
  }  // closed, files kept
  const std::string source = typeDir(82) + "/stage";
  const std::string target = typeDir(93);
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(i) + ".db";
    ASSERT_EQ(0, rename((source + "/" + name).c_str(), (target + "/" + name).c_str()));
  }
  ASSERT_EQ(40, filesIn(target));

  MapDataSFCManager loader(93, &manager_);
  get(loader, 93, "f39.db", 1);
  EXPECT_EQ(30u, loader.openStoreCount());
  EXPECT_EQ(30, filesIn(target));
  EXPECT_EQ(30u, manager_.online().storeCount());
}

TEST_F(MapDataSFCManagerTest, ABadFileFoundByTheScanIsSkippedAndTheOthersStay) {
  const std::string target = typeDir(119);  // up to 80 stores
  {
    MapDataSFCManager writer(82, &manager_);
    std::string bytes = "good";
    veld::TileDataBuffer in;
    in.data = reinterpret_cast<uint8_t*>(&bytes[0]);
    in.size = 4;
    ASSERT_TRUE(writer.addBlobDataWithSubDirectory(82, "stage", "good.db", 7, in));
  }
  ASSERT_EQ(0, rename((typeDir(82) + "/stage/good.db").c_str(), (target + "/good.db").c_str()));
  FILE* f = fopen((target + "/bad.db").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fputs(std::string(4096, 'Q').c_str(), f);
  fclose(f);

  MapDataSFCManager loader(119, &manager_);
  EXPECT_EQ("good", get(loader, 119, "good.db", 7));
  EXPECT_TRUE(exists(target + "/good.db"));
  EXPECT_TRUE(exists(target + "/bad.db"));  // left for whoever can tell why it failed
  EXPECT_EQ(1u, loader.openStoreCount());
}

TEST_F(MapDataSFCManagerTest, ABoundedTypeClosesAndDeletesTheStoreThatLeavesItsCache) {
  MapDataSFCManager loader(94, &manager_);  // one store at a time
  ASSERT_TRUE(add(loader, 94, "a.db", 1, "a"));
  ASSERT_TRUE(add(loader, 94, "b.db", 1, "b"));
  EXPECT_FALSE(exists(typeDir(94) + "/a.db"));
  EXPECT_TRUE(exists(typeDir(94) + "/b.db"));
  EXPECT_EQ(1u, loader.openStoreCount());
  EXPECT_EQ("b", get(loader, 94, "b.db", 1));
}

// The store of a.db is deleted after its number was looked up and before the
// read reaches the store manager, which meanwhile gave the number to b.db:
// the read must not answer b.db's blob.
TEST_F(MapDataSFCManagerTest, AStoreDeletedBetweenLookupAndUseIsNotReadThroughItsOldNumber) {
  MapDataSFCManager loader(82, &manager_);
  ASSERT_TRUE(add(loader, 82, "a.db", 1, "A"));
  const int32_t numberOfA = manager_.online().findStore("82_a.db");
  ASSERT_NE(0, numberOfA);
  // Call 1: the lookup of a.db's number; call 2: the read itself.
  manager_.armHook(2, [&] {
    ASSERT_TRUE(loader.deleteMapDataFile(82, "a.db"));
    ASSERT_TRUE(add(loader, 82, "b.db", 1, "B"));
  });
  EXPECT_EQ("<none>", get(loader, 82, "a.db", 1));
  EXPECT_EQ(numberOfA, manager_.online().findStore("82_b.db"));  // the number was handed out again
  EXPECT_EQ("B", get(loader, 82, "b.db", 1));
}

TEST_F(MapDataSFCManagerTest, DestroyingTheManagerClosesItsStoresAndKeepsTheFiles) {
  {
    MapDataSFCManager loader(93, &manager_);
    ASSERT_TRUE(add(loader, 93, "a.db", 1, "a"));
    ASSERT_TRUE(add(loader, 93, "b.db", 1, "b"));
  }
  EXPECT_EQ(0u, manager_.online().storeCount());
  EXPECT_TRUE(exists(typeDir(93) + "/a.db"));
  EXPECT_TRUE(exists(typeDir(93) + "/b.db"));
}

TEST(MapDataSFCManagerPlainTest, WithoutADataManagerEveryCallFails) {
  MapDataSFCManager loader(93, nullptr);
  veld::TileDataBuffer buffer;
  EXPECT_FALSE(loader.getBlobData(93, "a.db", 1, buffer));
  EXPECT_FALSE(loader.addBlobData(93, "a.db", 1, buffer));
  EXPECT_EQ(30, sfcStoreCacheCapacity(93));
  EXPECT_EQ(1, sfcStoreCacheCapacity(94));
  EXPECT_EQ(80, sfcStoreCacheCapacity(119));
  EXPECT_EQ(30, sfcStoreCacheCapacity(122));
  EXPECT_EQ(0, sfcStoreCacheCapacity(82));
}

}  // namespace
}  // namespace fsdata
