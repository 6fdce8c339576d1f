#include "map_data/paths/data_source_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "map_data/paths/data_source_info.h"
#include "map_data/provider/data_manager.h"
#include "map_data/provider/data_online_manager.h"

namespace {

using veld::DataSourceInfo;
using veld::DataSourceRegistry;

// A description as the lane-level managers fill it.
std::unique_ptr<DataSourceInfo> Source(const char* name, const char* directory = nullptr, int32_t dataType = 36,
                                       const char* fileName = "ld_v6.kpz") {
  auto info = std::make_unique<DataSourceInfo>();
  info->setName(name);
  info->setLocation(directory, fileName);
  info->setTable(dataType, "sfcTable", "key", "blob");
  return info;
}

TEST(DataSourceInfoTest, SettersRefuseEmptyTextsAndKeepWhatWasThere) {
  DataSourceInfo info;
  EXPECT_EQ(info.getName(), nullptr);
  EXPECT_EQ(info.getDirectory(), nullptr);
  EXPECT_EQ(info.getFileName(), nullptr);
  EXPECT_EQ(info.getDataType(), DataSourceInfo::kNoDataType);
  EXPECT_STREQ(info.getTableName(), "");

  EXPECT_FALSE(info.setName(""));
  EXPECT_FALSE(info.setName(nullptr));
  EXPECT_EQ(info.getName(), nullptr);
  EXPECT_TRUE(info.setName("LNDS"));
  EXPECT_FALSE(info.setName(""));
  EXPECT_STREQ(info.getName(), "LNDS");

  // An empty directory is not stored; a missing file name refuses the call.
  EXPECT_TRUE(info.setLocation("", "ld_v6.kpz"));
  EXPECT_EQ(info.getDirectory(), nullptr);
  EXPECT_STREQ(info.getFileName(), "ld_v6.kpz");
  EXPECT_FALSE(info.setLocation("sub", ""));
  EXPECT_EQ(info.getDirectory(), nullptr);
  EXPECT_TRUE(info.setLocation("sub", "mp_v6.kpz"));
  EXPECT_STREQ(info.getDirectory(), "sub");
  EXPECT_STREQ(info.getFileName(), "mp_v6.kpz");

  // One empty column refuses the whole table, the data type included.
  EXPECT_FALSE(info.setTable(37, "sfcTable", "", "blob"));
  EXPECT_FALSE(info.setTable(37, "sfcTable", "key", nullptr));
  EXPECT_EQ(info.getDataType(), DataSourceInfo::kNoDataType);
  EXPECT_STREQ(info.getKeyColumn(), "");
  EXPECT_TRUE(info.setTable(37, "sfcTable", "key", "blob"));
  EXPECT_EQ(info.getDataType(), 37);
  EXPECT_STREQ(info.getTableName(), "sfcTable");
  EXPECT_STREQ(info.getKeyColumn(), "key");
  EXPECT_STREQ(info.getValueColumn(), "blob");

  EXPECT_TRUE(info.setFlag(3));
  EXPECT_EQ(info.getFlag(), 3);
}

TEST(DataSourceRegistryTest, IdsAreHandedOutRoundRobinAndNotReusedAtOnce) {
  DataSourceRegistry registry;
  int32_t first = 0;
  int32_t second = 0;
  ASSERT_TRUE(registry.registerSource(Source("LNDS").get(), &first));
  ASSERT_TRUE(registry.registerSource(Source("LNDS_MAPPING", nullptr, 37, "mp_v6.kpz").get(), &second));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(registry.getFileName(2), "mp_v6.kpz");
  EXPECT_EQ(registry.getDataType(2), 37);
  EXPECT_EQ(registry.getTableName(2), "sfcTable");
  EXPECT_EQ(registry.getKeyColumn(2), "key");
  EXPECT_EQ(registry.getValueColumn(2), "blob");
  EXPECT_EQ(registry.getDirectory(2), "");

  ASSERT_TRUE(registry.unregisterSource(1));
  EXPECT_FALSE(registry.unregisterSource(1));
  EXPECT_FALSE(registry.isRegistered(1));
  // Every look-up of a removed id misses, the table names included.
  EXPECT_EQ(registry.getDataType(1), DataSourceRegistry::kNoDataType);
  EXPECT_EQ(registry.getFileName(1), "");
  EXPECT_EQ(registry.getTableName(1), "");
  EXPECT_EQ(registry.findIdByName("LNDS"), 0);

  int32_t third = 0;
  ASSERT_TRUE(registry.registerSource(Source("LNDS").get(), &third));
  EXPECT_EQ(third, 3);
  EXPECT_EQ(registry.getHighestId(), 3);
}

TEST(DataSourceRegistryTest, TheLastIdIs255ThenTheSearchWrapsToFreedIds) {
  DataSourceRegistry registry;
  for (int32_t i = 1; i <= DataSourceRegistry::kLastId; ++i) {
    int32_t id = 0;
    ASSERT_TRUE(registry.registerSource(Source(("s" + std::to_string(i)).c_str()).get(), &id));
    ASSERT_EQ(id, i);
  }
  int32_t id = -7;
  EXPECT_FALSE(registry.registerSource(Source("full").get(), &id));
  EXPECT_EQ(id, -7);
  EXPECT_EQ(registry.getHighestId(), 255);

  ASSERT_TRUE(registry.unregisterSource(4));
  ASSERT_TRUE(registry.unregisterSource(2));
  ASSERT_TRUE(registry.registerSource(Source("again").get(), &id));
  EXPECT_EQ(id, 2);
  ASSERT_TRUE(registry.registerSource(Source("and again").get(), &id));
  EXPECT_EQ(id, 4);
  EXPECT_EQ(registry.getHighestId(), 255);
}

TEST(DataSourceRegistryTest, RefusesIncompleteOrUnsafeDescriptions) {
  DataSourceRegistry registry;
  int32_t id = 0;
  EXPECT_FALSE(registry.registerSource(nullptr, &id));
  EXPECT_FALSE(registry.registerSource(Source("LNDS").get(), nullptr));

  DataSourceInfo fresh;  // data type -1
  fresh.setName("fresh");
  fresh.setLocation(nullptr, "f.kpz");
  EXPECT_FALSE(registry.registerSource(&fresh, &id));
  EXPECT_FALSE(registry.registerSource(Source("negative", nullptr, -1).get(), &id));

  DataSourceInfo noName;
  noName.setLocation(nullptr, "f.kpz");
  noName.setTable(36, "sfcTable", "key", "blob");
  EXPECT_FALSE(registry.registerSource(&noName, &id));

  // Directory and file name are joined into the store path: one component each.
  const char* const unsafe[][2] = {
      {"..", "f.kpz"}, {"a/b", "f.kpz"}, {".", "f.kpz"}, {nullptr, "../f.kpz"}, {nullptr, ".."}, {nullptr, "d/f.kpz"},
  };
  for (const auto& location : unsafe) {
    SCOPED_TRACE(std::string(location[0] != nullptr ? location[0] : "(none)") + " " + location[1]);
    EXPECT_FALSE(registry.registerSource(Source("unsafe", location[0], 36, location[1]).get(), &id));
  }
  EXPECT_EQ(registry.getHighestId(), 0);

  ASSERT_TRUE(registry.registerSource(Source("ok", "sub..dir", 36, "ld_v6.kpz").get(), &id));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(registry.getDirectory(1), "sub..dir");
}

TEST(DataSourceRegistryTest, FindByNameAnswersTheSmallestRegisteredId) {
  DataSourceRegistry registry;
  int32_t id = 0;
  ASSERT_TRUE(registry.registerSource(Source("twin").get(), &id));
  ASSERT_TRUE(registry.registerSource(Source("other").get(), &id));
  ASSERT_TRUE(registry.registerSource(Source("twin").get(), &id));
  EXPECT_EQ(registry.findIdByName("twin"), 1);
  EXPECT_EQ(registry.findIdByName("other"), 2);
  EXPECT_EQ(registry.findIdByName("none"), 0);
  EXPECT_EQ(registry.findIdByName(nullptr), 0);
  ASSERT_TRUE(registry.unregisterSource(1));
  EXPECT_EQ(registry.findIdByName("twin"), 3);
  EXPECT_FALSE(registry.isRegistered(0));
  EXPECT_FALSE(registry.isRegistered(-1));
  EXPECT_FALSE(registry.isRegistered(256));
}

}  // namespace

namespace {

// Modules reach the registry through the provider's online manager.
TEST(DataSourceRegistryTest, TheProvidersOnlineManagerRegistersThroughTheRegistry) {
  std::unique_ptr<veld::IDataProvider> provider = veld::DataProviderFactory::createInstance(veld::DATA_SOURCE_LNDS, 0);
  veld::DataOnlineManagerImp* online = provider->getDataOnlineManager();
  ASSERT_NE(online, nullptr);
  // The lane-level managers registered their three stores, once.
  EXPECT_EQ(online->getDataSourceId("LNDS"), 1);
  EXPECT_EQ(online->getDataSourceId("LNDS_MAPPING"), 2);
  EXPECT_EQ(online->getDataSourceId("LNDS_TMC"), 3);
  veld::DataSourceInfo* info = provider->createDataSourceInfo();
  ASSERT_NE(info, nullptr);
  info->setName("LNDS_PROBE");
  info->setLocation(nullptr, "probe.kpz");
  info->setTable(36, "sfcTable", "key", "blob");
  int32_t id = 0;
  ASSERT_TRUE(online->registerDataSource(info, &id));
  provider->releaseDataSourceInfo(info);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(online->getDataSourceId("LNDS_PROBE"), 4);
  EXPECT_EQ(online->findStore("LNDS_PROBE"), 4);
  EXPECT_TRUE(online->clearDataSource(4));
  EXPECT_TRUE(online->closeStore(4));
  EXPECT_FALSE(online->unregisterDataSource(4));
  EXPECT_FALSE(online->deleteStore(4));
  EXPECT_EQ(online->getDataSourceId("LNDS_PROBE"), 0);
  provider->releaseDataSourceInfo(nullptr);
}

}  // namespace
