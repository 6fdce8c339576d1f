/*
 * Checks how the cloud-configuration parameters are read from the "engine_map_data" section and
 * which values the getters accept. Text comes either from the registered service through load or
 * directly through loadFromText. A getter answers false for an unusable value and leaves the
 * caller's variable alone. The last test covers who clears the service register when a data module
 * is destroyed.
 */
#include "map_data/engine/map_data_cloud_config.h"

#include <gtest/gtest.h>

#include <map>

#include "map_data/engine/data_module.h"
#include "map_data/engine/data_registers.h"
#include "map_data/engine/tests/data_engine_test_support.h"

namespace {

class MapDataCloudConfigTest : public ::testing::Test {
 protected:
  // The register is global while the fakes live inside a test body, so no test may leave its
  // service for the next.
  void TearDown() override { data_engine::setDataCloudConfigService(nullptr); }
};

TEST_F(MapDataCloudConfigTest, LoadsTheSectionFromTheRegisteredService) {
  veld::MapDataCloudConfigParam unloaded;
  EXPECT_FALSE(unloaded.load());  // no service

  data_engine_test::FakeCloudConfigService service;
  data_engine::setDataCloudConfigService(&service);
  EXPECT_FALSE(unloaded.load());  // no section

  // The list mixes good and bad entries. Id 2 comes twice and the first value, 60, stays; entries
  // lacking an id or a value, the value -2 and the bare "x" are dropped. The values -1 and 0 are
  // kept, which leaves {2:60, 5:-1, 6:0}.
  service.set("engine_map_data",
              R"({"gc_reserve_time_list":[{"id":2,"value":60},{"id":2,"value":90},{"value":5},{"id":7},)"
              R"({"id":3,"value":-2},{"id":5,"value":-1},{"id":6,"value":0},"x"],)"
              R"("gc_storage_max_size":300,"gc_user_alpha":0.25,"gc_file_beta":2,"gc_priority_gamma":0})");
  veld::MapDataCloudConfigParam cloud;
  ASSERT_TRUE(cloud.load());
  std::map<int32_t, int32_t> list;
  ASSERT_TRUE(cloud.getReserveTimeList(list));
  EXPECT_EQ(list, (std::map<int32_t, int32_t>{{2, 60}, {5, -1}, {6, 0}}));
  int32_t megabytes = 0;
  ASSERT_TRUE(cloud.getStorageMaxSize(megabytes));
  EXPECT_EQ(megabytes, 300);
  float weight = 0;
  ASSERT_TRUE(cloud.getUserAlpha(weight));
  EXPECT_FLOAT_EQ(weight, 0.25f);
  ASSERT_TRUE(cloud.getFileBeta(weight));
  EXPECT_FLOAT_EQ(weight, 2.0f);
  // A marker value: the weight 0 in the section counts as not given, so 9 must survive the call.
  weight = 9;
  EXPECT_FALSE(cloud.getPriorityGamma(weight));
  EXPECT_FLOAT_EQ(weight, 9);
}

// Loading and usable values are separate matters: any JSON object here loads, even an empty one,
// while broken JSON or an array does not.
TEST_F(MapDataCloudConfigTest, BadOrEmptySectionsLeaveEveryGetterFalse) {
  struct Case {
    const char* name;
    const char* text;
    bool loads;
  } cases[] = {
      {"not JSON", "{\"gc_storage_max_size\":", false},
      {"not an object", "[1,2]", false},
      {"empty object", "{}", true},
      {"maximum -1", R"({"gc_storage_max_size":-1})", true},
      {"maximum -5", R"({"gc_storage_max_size":-5})", true},
      {"maximum as text", R"({"gc_storage_max_size":"300"})", true},
      {"empty list", R"({"gc_reserve_time_list":[]})", true},
      {"tiny weight", R"({"gc_user_alpha":0.0000001})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    veld::MapDataCloudConfigParam cloud;
    EXPECT_EQ(cloud.loadFromText(c.text), c.loads);
    // The three variables start with recognisable values, so a getter that writes before it
    // refuses is caught.
    std::map<int32_t, int32_t> list{{1, 1}};
    int32_t megabytes = 42;
    float weight = 7;
    EXPECT_FALSE(cloud.getReserveTimeList(list));
    EXPECT_FALSE(cloud.getStorageMaxSize(megabytes));
    // The weight 0.0000001 is refused like a zero, so the check is not an exact comparison with 0.
    EXPECT_FALSE(cloud.getUserAlpha(weight));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(megabytes, 42);
    EXPECT_FLOAT_EQ(weight, 7);
  }
}

}  // namespace

namespace {

// The host's services a data module handed to the registers go with the
// module (they belong to the host's context, which may go next); a service
// registered since by someone else stays.
TEST_F(MapDataCloudConfigTest, ADataModuleTakesItsServicesBackWhenItGoes) {
  // Both fakes are declared outside the inner scopes, so they outlive the modules and the register
  // can be compared after each module is gone.
  data_engine_test::FakeCloudConfigService mine;
  data_engine_test::FakeCloudConfigService later;
  {
    data_engine::OrvoAppDataModuleImp module;
    module.initCloudConfigService(&mine);
    EXPECT_EQ(&mine, data_engine::getDataCloudConfigService());
  }
  EXPECT_EQ(nullptr, data_engine::getDataCloudConfigService());
  {
    data_engine::OrvoAppDataModuleImp module;
    module.initCloudConfigService(&mine);
    // Replaces the module's service while the module still lives; its destructor must then clear
    // the register only if it still holds the module's own service.
    data_engine::setDataCloudConfigService(&later);
  }
  EXPECT_EQ(&later, data_engine::getDataCloudConfigService());
}

}  // namespace
