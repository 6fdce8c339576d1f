#include "map_data/loader/runtime_cache_loader.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_data/loader/lmkv_blob_loader.h"
#include "map_data/loader/tests/loader_test_support.h"
#include "map_data/provider/data_manager.h"

namespace fsdata {
namespace {

// A data type with a directory of its own ("cache_sql_font"), and one
// without any.
constexpr veld::DataType kFontType = 96;
constexpr veld::DataType kNoDirectoryType = 3;

// Records the operations that reach it; every operation answers true.
class RecordingLoader : public MapDataLoader {
 public:
  RecordingLoader(veld::DataType type, std::vector<std::string>* calls)
      : MapDataLoader(kMapDataLoaderKindSfc, type, nullptr), calls_(calls) {}

  bool getBlobDataWithSubDirectory(veld::DataType, const std::string& sub, const std::string& name, uint64_t,
                                   veld::TileDataBuffer&) override {
    return record("getSub " + sub + "/" + name);
  }
  bool addBlobDataWithSubDirectory(veld::DataType, const std::string& sub, const std::string& name, uint64_t,
                                   const veld::TileDataBuffer&) override {
    return record("addSub " + sub + "/" + name);
  }
  bool deleteMapDataFileWithSubDirectory(veld::DataType, const std::string& sub, const std::string& name) override {
    return record("deleteSub " + sub + "/" + name);
  }
  bool deleteSubDirectory(veld::DataType, const std::string& sub) override { return record("deleteDir " + sub); }
  bool readBinFile(veld::DataType, const std::string& name, uint8_t*, int32_t& size) override {
    return record("read " + name + " " + std::to_string(size));
  }
  bool getBlobData(veld::DataType type, const std::string& name, uint64_t key, veld::TileDataBuffer&) override {
    return record("get " + std::to_string(type) + " " + name + " " + std::to_string(key));
  }

 private:
  bool record(const std::string& call) {
    calls_->push_back(call);
    return true;
  }
  std::vector<std::string>* calls_;
};

class RuntimeCacheLoaderTest : public ::testing::Test {
 protected:
  RuntimeCacheLoaderTest() { fsdata_test::UseScratchRoots(dataManager_, dir_); }

  // Loaders for every data type whose kind is not 0, recording the kinds asked for.
  std::unique_ptr<RuntimeCacheLoaderImp> make(std::map<veld::DataType, int32_t> configured) {
    auto kinds = [configured](veld::DataType type) {
      auto it = configured.find(type);
      return it == configured.end() ? 0 : it->second;
    };
    auto factory = [this](int32_t kind, veld::DataType type,
                          veld::DataManagerServices*) -> std::unique_ptr<MapDataLoader> {
      kindOf_[type] = kind;
      if (kind == kLoaderStorageKindNone) return nullptr;
      return std::make_unique<RecordingLoader>(type, &calls_);
    };
    return std::make_unique<RuntimeCacheLoaderImp>(&dataManager_, factory, kinds);
  }

  fsdata_test::TempDir dir_;
  veld::DataManagerImp dataManager_;
  std::map<veld::DataType, int32_t> kindOf_;
  std::vector<std::string> calls_;
};

TEST_F(RuntimeCacheLoaderTest, ChoosesEachTypesLoaderOnceWithTheFixedKinds) {
  auto loader = make({{3, 2}, {101, 4}, {105, 1}, {106, 5}, {50, 9}});
  EXPECT_EQ(123u, kindOf_.size());  // asked once for each of 1..123, never for 0
  EXPECT_EQ(0u, kindOf_.count(0));
  EXPECT_EQ(2, kindOf_[3]);
  EXPECT_EQ(kLoaderStorageKindSfc, kindOf_[101]);  // fixed, whatever is configured
  EXPECT_EQ(kLoaderStorageKindSfc, kindOf_[106]);
  EXPECT_EQ(kLoaderStorageKindSfc, kindOf_[109]);
  EXPECT_EQ(kLoaderStorageKindKeyValue, kindOf_[105]);
  EXPECT_EQ(9, kindOf_[50]);
  EXPECT_EQ(0, kindOf_[4]);

  veld::TileDataBuffer out;
  EXPECT_TRUE(loader->getBlobData(3, "a.db", 77, out));
  EXPECT_FALSE(loader->getBlobData(4, "a.db", 77, out));  // no loader for the type
  EXPECT_FALSE(loader->getBlobData(0, "a.db", 77, out));
  EXPECT_FALSE(loader->getBlobData(124, "a.db", 77, out));
  EXPECT_FALSE(loader->getBlobData(-1, "a.db", 77, out));
  EXPECT_EQ(std::vector<std::string>{"get 3 a.db 77"}, calls_);
}

TEST_F(RuntimeCacheLoaderTest, SubDirectoryOperationsReachOnlyTheLoaderOfType82) {
  auto loader = make({{81, 1}, {82, 1}});
  veld::TileDataBuffer buffer;
  EXPECT_FALSE(loader->addBlobDataWithSubDirectory(81, "x", "a.db", 1, buffer));
  EXPECT_FALSE(loader->getBlobDataWithSubDirectory(81, "x", "a.db", 1, buffer));
  EXPECT_FALSE(loader->deleteMapDataFileWithSubDirectory(81, "x", "a.db"));
  EXPECT_FALSE(loader->deleteSubDirectory(81, "x"));
  EXPECT_TRUE(calls_.empty());

  EXPECT_TRUE(loader->addBlobDataWithSubDirectory(82, "x", "a.db", 1, buffer));
  EXPECT_TRUE(loader->getBlobDataWithSubDirectory(82, "x", "a.db", 1, buffer));
  EXPECT_TRUE(loader->deleteMapDataFileWithSubDirectory(82, "x", "a.db"));
  EXPECT_TRUE(loader->deleteSubDirectory(82, "x"));
  EXPECT_EQ((std::vector<std::string>{"addSub x/a.db", "getSub x/a.db", "deleteSub x/a.db", "deleteDir x"}), calls_);
}

TEST_F(RuntimeCacheLoaderTest, ReadWithUnknownSizeForwardsTheFileSize) {
  auto loader = make({{kFontType, 5}});
  const std::string dir = loader->getDataTypePath(kFontType);
  ASSERT_EQ(dir_ / "cache_sql_font", dir);
  FILE* f = fopen((dir + "/five.bin").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fputs("12345", f);
  fclose(f);

  uint8_t buffer[8];
  int32_t size = -1;
  EXPECT_TRUE(loader->readBinFile(kFontType, "five.bin", buffer, size));
  EXPECT_EQ(5, size);
  size = -1;
  EXPECT_TRUE(loader->readBinFile(kFontType, "missing.bin", buffer, size));
  EXPECT_EQ(-1, size);  // forwarded as -1; the loader refuses it
  size = 3;
  EXPECT_TRUE(loader->readBinFile(kFontType, "five.bin", buffer, size));
  EXPECT_EQ((std::vector<std::string>{"read five.bin 5", "read missing.bin -1", "read five.bin 3"}), calls_);
}

TEST_F(RuntimeCacheLoaderTest, FileSizesPathsAndVersionedNames) {
  auto loader = make({});
  const std::string dir = loader->getDataTypePath(kFontType);
  ASSERT_FALSE(dir.empty());
  FILE* f = fopen((dir + "/empty").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fclose(f);
  EXPECT_EQ(0, loader->getFileSize(kFontType, "empty"));
  EXPECT_EQ(-1, loader->getFileSize(kFontType, "missing"));
  EXPECT_EQ(-1, loader->getFileSize(0, "empty"));     // no directory for type 0
  EXPECT_EQ(-1, loader->getFileSize(kFontType, ""));  // the directory itself is no file
  EXPECT_EQ("", loader->getDataTypePath(124));
  EXPECT_EQ("", loader->getDataTypePath(kNoDirectoryType));

  RuntimeCacheLoaderImp withoutManager(nullptr);
  EXPECT_EQ("", withoutManager.getDataTypePath(kFontType));
  EXPECT_EQ(-1, withoutManager.getFileSize(kFontType, "empty"));

  EXPECT_EQ("road_v3.kpz", loader->makeVersionedFileName("road", 3));
  EXPECT_EQ("", loader->makeVersionedFileName("", 7));
  EXPECT_EQ("x_v4294967295.kpz", loader->makeVersionedFileName("x", 4294967295u));
  EXPECT_EQ("82_a.db", makeFileKey(82, "a.db"));
  const std::string longName(400, 'n');
  EXPECT_EQ("82_" + longName, makeFileKey(82, longName));  // never cut
}

// The configured kinds come from the render storage configuration: each
// type gets the loader class of its kind, or none.
TEST_F(RuntimeCacheLoaderTest, TheConfiguredKindsChooseTheLoaderClasses) {
  RuntimeCacheLoaderImp loader(&dataManager_);
  struct Case {
    veld::DataType type;
    MapDataLoaderKind loaderKind;  // kMapDataLoaderKindNone: no loader
    int32_t storageKind;           // of an lmkv loader
  } cases[] = {
      {101, kMapDataLoaderKindSfc, 0},  // fixed to the per-file blob databases
      {82, kMapDataLoaderKindSfc, 0},   // store mode 1
      {96, kMapDataLoaderKindLmkv, kLoaderStorageKindIndexLmkv},
      {91, kMapDataLoaderKindLmkv, kLoaderStorageKindLmkv},
      {105, kMapDataLoaderKindConfig, 0},  // fixed to key-value files
      {81, kMapDataLoaderKindConfig, 0},   // store mode 4
      {119, kMapDataLoaderKindBinary, 0},  // binary files
      {1, kMapDataLoaderKindNone, 0},      // store mode 0
      {3, kMapDataLoaderKindNone, 0},      // no configuration record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    MapDataLoader* chosen = loader.loaderFor(c.type);
    if (c.loaderKind == kMapDataLoaderKindNone) {
      EXPECT_EQ(nullptr, chosen);
      continue;
    }
    ASSERT_NE(nullptr, chosen);
    EXPECT_EQ(c.loaderKind, chosen->loaderKind());
    EXPECT_EQ(c.type, chosen->dataType());
    EXPECT_EQ(&dataManager_, chosen->dataManager());
    if (c.loaderKind == kMapDataLoaderKindLmkv) {
      EXPECT_EQ(c.storageKind, static_cast<LmkvBlobLoader*>(chosen)->storageKind());
    }
  }
  EXPECT_EQ(nullptr, loader.loaderFor(0));
  EXPECT_EQ(nullptr, loader.loaderFor(124));
}

TEST(MapDataLoaderTest, EveryOperationOfTheBaseAnswersFalse) {
  MapDataLoader base(kMapDataLoaderKindConfig, 9, nullptr);
  EXPECT_EQ(kMapDataLoaderKindConfig, base.loaderKind());
  EXPECT_EQ(9, base.dataType());
  std::string text;
  std::vector<std::string> keys;
  veld::TileDataBuffer buffer;
  int32_t size = 4;
  uint8_t bytes[4] = {};
  EXPECT_FALSE(base.getConfigData(9, "f", "k", text));
  EXPECT_FALSE(base.addConfigData(9, "f", "k", "v"));
  EXPECT_FALSE(base.getConfigDataWithTable(9, "f", "t", "k", text));
  EXPECT_FALSE(base.getAllConfigKeyWithTable(9, "f", "t", keys));
  EXPECT_FALSE(base.addConfigDataWithTable(9, "f", "t", "k", "v"));
  EXPECT_FALSE(base.removeConfigDataWithTable(9, "f", "t", "k"));
  EXPECT_FALSE(base.removeAllConfigDataWithTable(9, "f", "t"));
  EXPECT_FALSE(base.getBlobData(9, "f", 1, buffer));
  EXPECT_FALSE(base.hasBlobData(9, "f", 1));
  EXPECT_FALSE(base.getBlobDataAbsPath(9, "f", 1, text));
  EXPECT_FALSE(base.addBlobData(9, "f", 1, buffer));
  EXPECT_FALSE(base.getBlobDataWithSubDirectory(9, "s", "f", 1, buffer));
  EXPECT_FALSE(base.addBlobDataWithSubDirectory(9, "s", "f", 1, buffer));
  EXPECT_FALSE(base.addBlobDatas(9, "f", TileDataBufferMap()));
  EXPECT_FALSE(base.flushBlobData(9, "f"));
  EXPECT_FALSE(base.readBinFile(9, "f", bytes, size));
  EXPECT_FALSE(base.writeBinFile(9, "f", bytes, size));
  EXPECT_FALSE(base.deleteMapDataFile(9, "f"));
  EXPECT_FALSE(base.deleteMapDataFileWithSubDirectory(9, "s", "f"));
  EXPECT_FALSE(base.deleteMapDataFileAll(9));
  EXPECT_FALSE(base.deleteSubDirectory(9, "s"));
  EXPECT_FALSE(base.removeUnusedFiles(9));
}

}  // namespace
}  // namespace fsdata
