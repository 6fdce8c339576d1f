#include "map_data/loader/map_data_config_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/loader/tests/loader_test_support.h"
#include "map_data/sqlite/data_kvdb.h"

namespace {

constexpr veld::DataType kLoaderConfigType = 105;

class ConfigManagerTest : public ::testing::Test {
 protected:
  fsdata_test::ScratchProvider scratch_;
  fsdata::MapDataConfigManager config_{kLoaderConfigType, &scratch_.manager()};
};

TEST_F(ConfigManagerTest, DefaultTableIsTheStoresDefaultTable) {
  EXPECT_EQ(fsdata::kMapDataLoaderKindConfig, config_.loaderKind());
  ASSERT_TRUE(config_.addConfigData(kLoaderConfigType, "conf.db", "style", "night"));
  std::string value;
  EXPECT_TRUE(config_.getConfigData(kLoaderConfigType, "conf.db", "style", value));
  EXPECT_EQ("night", value);
  EXPECT_TRUE(
      config_.getConfigDataWithTable(kLoaderConfigType, "conf.db", veld::kDataKVDBDefaultTable, "style", value));
  EXPECT_EQ("night", value);
  EXPECT_TRUE(qtk::Path(scratch_.typeDir(kLoaderConfigType) + "/conf.db").Exists());
}

TEST_F(ConfigManagerTest, TablesOfOneFileAreSeparate) {
  ASSERT_TRUE(config_.addConfigDataWithTable(kLoaderConfigType, "conf.db", "a", "k1", "1"));
  ASSERT_TRUE(config_.addConfigDataWithTable(kLoaderConfigType, "conf.db", "a", "k2", "2"));
  ASSERT_TRUE(config_.addConfigDataWithTable(kLoaderConfigType, "conf.db", "b", "k1", "b1"));
  std::vector<std::string> keys{"stale"};
  EXPECT_TRUE(config_.getAllConfigKeyWithTable(kLoaderConfigType, "conf.db", "a", keys));
  EXPECT_EQ((std::vector<std::string>{"k1", "k2"}), keys);
  EXPECT_TRUE(config_.removeConfigDataWithTable(kLoaderConfigType, "conf.db", "a", "k1"));
  std::string value;
  EXPECT_FALSE(config_.getConfigDataWithTable(kLoaderConfigType, "conf.db", "a", "k1", value));
  EXPECT_TRUE(config_.getConfigDataWithTable(kLoaderConfigType, "conf.db", "b", "k1", value));
  EXPECT_EQ("b1", value);
  EXPECT_TRUE(config_.removeAllConfigDataWithTable(kLoaderConfigType, "conf.db", "a"));
  EXPECT_FALSE(config_.getAllConfigKeyWithTable(kLoaderConfigType, "conf.db", "a", keys));
  EXPECT_TRUE(keys.empty());
}

TEST_F(ConfigManagerTest, NoDirectoryOrUnacceptableTableGivesFalse) {
  veld::DataManagerImp no_directories;  // no online root
  fsdata::MapDataConfigManager homeless(kLoaderConfigType, &no_directories);
  EXPECT_FALSE(homeless.addConfigData(kLoaderConfigType, "conf.db", "k", "v"));
  EXPECT_FALSE(config_.addConfigDataWithTable(kLoaderConfigType, "conf.db", "", "k", "v"));
  // The claim of a failed call is released: the next call works.
  EXPECT_TRUE(config_.addConfigDataWithTable(kLoaderConfigType, "conf.db", "t", "k", "v"));
  // Base operations this loader does not support stay false.
  veld::TileDataBuffer out;
  EXPECT_FALSE(config_.getBlobData(kLoaderConfigType, "conf.db", 1, out));
}

}  // namespace
