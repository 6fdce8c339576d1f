#include "map_data/loader/map_data_config_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/loader/tests/loader_test_support.h"
#include "map_data/sqlite/data_kvdb.h"

namespace {

constexpr veld::DataType kConfigType = 105;

class ConfigManagerTest : public ::testing::Test {
 protected:
  fsdata_test::ScratchProvider scratch_;
  fsdata::MapDataConfigManager config_{kConfigType, &scratch_.manager()};
};

TEST_F(ConfigManagerTest, DefaultTableIsTheStoresDefaultTable) {
  EXPECT_EQ(fsdata::kMapDataLoaderKindConfig, config_.loaderKind());
  ASSERT_TRUE(config_.addConfigData(kConfigType, "conf.db", "style", "night"));
  std::string value;
  EXPECT_TRUE(config_.getConfigData(kConfigType, "conf.db", "style", value));
  EXPECT_EQ("night", value);
  EXPECT_TRUE(config_.getConfigDataWithTable(kConfigType, "conf.db", veld::kDataKVDBDefaultTable, "style", value));
  EXPECT_EQ("night", value);
  EXPECT_TRUE(qtk::Path(scratch_.typeDir(kConfigType) + "/conf.db").Exists());
}

TEST_F(ConfigManagerTest, TablesOfOneFileAreSeparate) {
  ASSERT_TRUE(config_.addConfigDataWithTable(kConfigType, "conf.db", "a", "k1", "1"));
  ASSERT_TRUE(config_.addConfigDataWithTable(kConfigType, "conf.db", "a", "k2", "2"));
  ASSERT_TRUE(config_.addConfigDataWithTable(kConfigType, "conf.db", "b", "k1", "b1"));
  std::vector<std::string> keys{"stale"};
  EXPECT_TRUE(config_.getAllConfigKeyWithTable(kConfigType, "conf.db", "a", keys));
  EXPECT_EQ((std::vector<std::string>{"k1", "k2"}), keys);
  EXPECT_TRUE(config_.removeConfigDataWithTable(kConfigType, "conf.db", "a", "k1"));
  std::string value;
  EXPECT_FALSE(config_.getConfigDataWithTable(kConfigType, "conf.db", "a", "k1", value));
  EXPECT_TRUE(config_.getConfigDataWithTable(kConfigType, "conf.db", "b", "k1", value));
  EXPECT_EQ("b1", value);
  EXPECT_TRUE(config_.removeAllConfigDataWithTable(kConfigType, "conf.db", "a"));
  EXPECT_FALSE(config_.getAllConfigKeyWithTable(kConfigType, "conf.db", "a", keys));
  EXPECT_TRUE(keys.empty());
}

TEST_F(ConfigManagerTest, NoDirectoryOrUnacceptableTableGivesFalse) {
  veld::DataManagerImp no_directories;  // no online root
  fsdata::MapDataConfigManager homeless(kConfigType, &no_directories);
  EXPECT_FALSE(homeless.addConfigData(kConfigType, "conf.db", "k", "v"));
  EXPECT_FALSE(config_.addConfigDataWithTable(kConfigType, "conf.db", "", "k", "v"));
  // The claim of a failed call is released: the next call works.
  EXPECT_TRUE(config_.addConfigDataWithTable(kConfigType, "conf.db", "t", "k", "v"));
  // Base operations this loader does not support stay false.
  veld::TileDataBuffer out;
  EXPECT_FALSE(config_.getBlobData(kConfigType, "conf.db", 1, out));
}

}  // namespace
