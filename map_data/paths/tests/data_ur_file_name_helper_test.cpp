#include "map_data/paths/data_ur_file_name_helper.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "map_data/engine/data_dir.h"
#include "map_data/paths/data_source_info.h"
#include "map_data/paths/data_source_registry.h"
#include "map_data/provider/render_storage_config.h"
#include "qtk/file.h"

namespace veld {
namespace {

// A temporary tree with an offline and an online root, removed afterwards.
class DataFileNamingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/data_file_naming_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
    offline_ = root_ + "/offline/";
    online_ = root_ + "/online";
  }
  void TearDown() override { qtk::RemoveDirectory(root_.c_str(), true); }

  void touch(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = path.substr(0, slash);
    if (!qtk::PathExists(dir.c_str())) {
      ASSERT_TRUE(fsdata::path_createDir(dir));
    }
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fclose(f);
  }
  std::unique_ptr<DataURFileNameHelper> helper(bool international = false) {
    auto h = std::make_unique<DataURFileNameHelper>(config_, international);
    h->setOfflineRoot(offline_.c_str());
    h->setOnlineRoot(online_.c_str());
    h->setSourceOnlineRoot((root_ + "/source").c_str());
    return h;
  }

  data_engine::RenderStorageConfigManager config_;
  std::string root_;
  std::string offline_;
  std::string online_;
};

TEST_F(DataFileNamingTest, OfflineRegionFilesAndTheirParse) {
  touch(offline_ + "a42/m2.kpz");
  touch(offline_ + "a42/m1_mt.kpz");
  auto h = helper();
  std::string name;
  bool exists = false;
  EXPECT_EQ(0, h->getURFileName(name, 42, 8, exists, true, false, 0, nullptr, false));
  EXPECT_TRUE(exists);
  EXPECT_EQ(offline_ + "a42/m2.kpz", name);
  uint8_t fileType = 0;
  uint16_t ur = 0;
  EXPECT_TRUE(h->parseOfflineFilePath(name, fileType, ur));
  EXPECT_EQ(3, fileType);
  EXPECT_EQ(42, ur);
  fileType = 0;
  EXPECT_FALSE(h->parseOfflineFilePath(offline_ + "x42/m2.kpz", fileType, ur));
  EXPECT_EQ(3, fileType);
  EXPECT_FALSE(h->parseOfflineFilePath(offline_ + "a42/unknown.kpz", fileType, ur));
  EXPECT_FALSE(h->parseOfflineFilePath(offline_ + "a99999999/m2.kpz", fileType, ur));  // beyond 16 bits

  h->getURFileName(name, 42, 1, exists, true, false, 0, nullptr, true);  // the mt file of type 1
  EXPECT_TRUE(exists);
  EXPECT_EQ(offline_ + "a42/m1_mt.kpz", name);
  // An existing region without the file: empty and false.
  h->getURFileName(name, 42, 21, exists, true, false, 0, nullptr, false);
  EXPECT_FALSE(exists);
  EXPECT_EQ("", name);
  // Region 600 has no state byte: nothing.
  h->getURFileName(name, 600, 8, exists, true, false, 0, nullptr, false);
  EXPECT_FALSE(exists);
  EXPECT_EQ("", name);
  // A type without an offline file.
  h->getURFileName(name, 42, 57, exists, true, false, 0, nullptr, false);
  EXPECT_FALSE(exists);
  // File types 11-13 belong to region 0 only.
  touch(offline_ + "a42/share.kpz");
  h->refreshOfflineURFiles(42);
  h->getOfflineURFileNameForFileType(name, 42, 13, exists);
  EXPECT_FALSE(exists);
}

TEST_F(DataFileNamingTest, MissingRegionIsRememberedUntilRefreshed) {
  auto h = helper();
  std::string name;
  bool exists = true;
  h->getURFileName(name, 7, 8, exists, true, false, 0, nullptr, false);
  EXPECT_FALSE(exists);
  touch(offline_ + "a7/m2.kpz");
  h->getURFileName(name, 7, 8, exists, true, false, 0, nullptr, false);
  EXPECT_FALSE(exists);  // not probed again
  h->refreshOfflineURFileStatus(7, 1, nullptr);
  h->getURFileName(name, 7, 8, exists, true, false, 0, nullptr, false);
  EXPECT_TRUE(exists);
  EXPECT_EQ(offline_ + "a7/m2.kpz", name);
}

TEST_F(DataFileNamingTest, GroupedCandidatesInOrder) {
  // Region 1234567: a001230000, then a001234500, then a001000000.
  touch(offline_ + "a001234500/m2.kpz");
  touch(offline_ + "a001000000/m2.kpz");
  std::string name;
  bool exists = false;
  helper()->getURFileName(name, 1234567, 8, exists, true, true, 0, nullptr, false);
  EXPECT_TRUE(exists);
  EXPECT_EQ(offline_ + "a001234500/m2.kpz", name);
  touch(offline_ + "a001230000/m2.kpz");
  helper()->getURFileName(name, 1234567, 8, exists, true, true, 0, nullptr, false);
  EXPECT_EQ(offline_ + "a001230000/m2.kpz", name);
  helper()->getURFileName(name, 1000000000, 8, exists, true, true, 0, nullptr, false);
  EXPECT_FALSE(exists);
}

TEST_F(DataFileNamingTest, OnlineNamesTemplatesAndTheInternationalSwitch) {
  auto h = helper();
  std::string name;
  bool exists = true;
  h->getURFileName(name, 0, 57, exists, false, false, 0, "7", false);
  EXPECT_FALSE(exists);  // the full path even when the file is missing
  const std::string custom = online_ + "/dl_sql_custom_v1/";
  EXPECT_EQ(custom + "bcli7_v2.kpz", name);
  touch(custom + "bcli7_v2.kpz");
  touch(custom + "bcli12_v2.kpz");
  touch(custom + "other.kpz");
  h->refeshOnlineURFileStatus(57, 0);
  h->getURFileName(name, 0, 57, exists, false, false, 0, "7", false);
  EXPECT_TRUE(exists);
  std::vector<std::string> values;
  EXPECT_EQ(2, h->listTemplatedOnlineFiles(57, values, true));
  EXPECT_EQ((std::vector<std::string>{"12", "7"}), values);
  // A template without a fill-in, and fill-ins that would leave the file name.
  for (const char* fillIn : {static_cast<const char*>(nullptr), "../x", "a/b", ".."}) {
    name = "unchanged";
    h->getURFileName(name, 0, 57, exists, false, false, 0, fillIn, false);
    EXPECT_FALSE(exists);
    EXPECT_EQ("", name);
  }
  h->getURFileName(name, 0, 73, exists, false, false, 0, nullptr, false);
  EXPECT_EQ(online_ + "/dl_sql_raster_v1/topography_v3.kpz", name);
  h->getURFileName(name, 0, 1, exists, false, false, 0, nullptr, false);
  EXPECT_EQ(online_ + "/dl_sql_sdmap_v1/b_v6.kpz", name);
  helper(true)->getURFileName(name, 0, 1, exists, false, false, 0, nullptr, false);
  EXPECT_EQ(online_ + "/dl_sql_sdmap_v1/gb_v6.kpz", name);
  // Storage kind 1 lives in the source root, type 120 is that directory.
  h->getURFileName(name, 0, 120, exists, false, false, 0, nullptr, false);
  EXPECT_EQ(root_ + "/source/", name);
  EXPECT_EQ("dl_sql_custom_v1/x.kpz", h->getOnlineRelativeFilePath("x.kpz", 57));
}

TEST_F(DataFileNamingTest, RegisteredDataSourceDirectory) {
  DataSourceRegistry registry;
  DataSourceInfo info;
  ASSERT_TRUE(info.setName("mine"));
  ASSERT_TRUE(info.setLocation("dir", "src.kpz"));
  ASSERT_TRUE(info.setTable(57, "t", "k", "v"));
  int32_t id = 0;
  ASSERT_TRUE(registry.registerSource(&info, &id));
  auto h = helper();
  h->setDataSourceRegistry(&registry);
  std::string name;
  bool exists = true;
  h->getURFileName(name, 0, 1, exists, false, false, id, nullptr, false);
  EXPECT_EQ(online_ + "/dl_sql_custom_v1/dir/src.kpz", name);
  EXPECT_FALSE(exists);
  EXPECT_TRUE(qtk::IsDirectory((online_ + "/dl_sql_custom_v1/dir").c_str()));
  h->getURFileName(name, 0, 1, exists, false, false, id + 1, nullptr, false);
  EXPECT_EQ("", name);
}

// With empty roots nothing resolves, in particular not against the current
// directory.
TEST_F(DataFileNamingTest, EmptyRootsResolveNothing) {
  DataURFileNameHelper h(config_, false);
  std::string name = "kept";
  bool exists = true;
  h.getURFileName(name, 0, 1, exists, false, false, 0, nullptr, false);
  EXPECT_FALSE(exists);
  EXPECT_EQ("kept", name);
  h.getURFileName(name, 0, 8, exists, true, false, 0, nullptr, false);
  EXPECT_FALSE(exists);
  EXPECT_EQ("", name);
  std::string dir;
  EXPECT_FALSE(h.getFilePathForDataType(dir, 57));
  EXPECT_FALSE(h.checkOnlinePath(57, dir));
  // The tile index of region 0 lives in the fourth root, which is never set.
  touch(offline_ + "a0/m1.kpz");
  h.setOfflineRoot(offline_.c_str());
  h.getOfflineURFileNameForFileType(name, 0, 12, exists);
  EXPECT_FALSE(exists);
  EXPECT_EQ("", name);
  h.getOfflineURFileNameForFileType(name, 0, 1, exists);
  EXPECT_TRUE(exists);
}

TEST_F(DataFileNamingTest, CacheFilesMatchTheirDataTypes) {
  auto h = helper();
  struct Case {
    int32_t kind;
    const char* file;
    bool answer;
    bool matchAnswer;
    bool sourceFile;
    std::vector<int32_t> types;
  };
  const std::vector<Case> cases = {
      {0, "x.kpz", false, false, false, {}},
      {4, "b_v6.kpz", true, true, false, {1,  2,  4,   54,  62,  63,  64,  65,  66,  68, 69,
                                          70, 71, 110, 111, 112, 113, 115, 116, 117, 118}},
      {8, "topography_v3.kpz", true, true, false, {73, 74}},
      {8, "hdmap_v3.kpz", true, true, false, {76}},
      {8, "unknown.kpz", true, true, false, {}},
      {5, "bcli7_v2.kpz", true, true, false, {57}},
      {9, "anything.kpz", true, true, true, {82}},
      // Several data types and no registered source of that file: the first
      // type, reported as a guess by one of the two.
      {2, "none.kpz", false, true, true, {36}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<int32_t> types;
    bool source = !c.sourceFile;
    EXPECT_EQ(c.answer, h->getDataTypesForCacheFile(c.kind, "/d/" + std::string(c.file), types, source));
    EXPECT_EQ(c.types, types);
    if (c.kind != 0) {
      EXPECT_EQ(c.sourceFile, source);
    }
    types.clear();
    EXPECT_EQ(c.matchAnswer, h->matchDataTypesForCacheFile(c.kind, c.file, types, source));
  }
  std::vector<int32_t> kindOne;
  bool source = true;
  EXPECT_TRUE(h->getDataTypesForCacheFile(1, "f", kindOne, source));
  EXPECT_EQ((std::vector<int32_t>{8, 9, 10, 53, 120}), kindOne);
  EXPECT_FALSE(source);

  // Whole-cache clearing: directories of cleanable kinds, never lane data.
  std::set<std::string> dirs;
  h->collectOnlineDirsForRemoval(dirs);
  EXPECT_EQ(1u, dirs.count(online_ + "/dl_sql_sdmap_v1"));
  EXPECT_EQ(1u, dirs.count(online_ + "/dl_sql_custom_v1"));
  EXPECT_EQ(0u, dirs.count(online_ + "/dl_sql_lnds_v1"));
  EXPECT_EQ(0u, dirs.count(online_ + "/dl_sql_cloudres_v1"));  // not cleaned
}

TEST_F(DataFileNamingTest, CreateDirMakesEveryMissingParent) {
  const std::string deep = root_ + "/x/y/z";
  EXPECT_TRUE(fsdata::path_createDir(deep));
  EXPECT_TRUE(qtk::IsDirectory(deep.c_str()));
  EXPECT_FALSE(fsdata::path_createDir(deep));  // exists already
  EXPECT_TRUE(fsdata::path_createDirRecursion(root_ + "/p/q"));
}

}  // namespace
}  // namespace veld
