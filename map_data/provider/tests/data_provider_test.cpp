/*
 * Checks how the map data path follows the folder chosen in the settings, how a data module is
 * told apart from other modules, and how update observers are called. The path tests share one
 * global, the settings object behind DataEngineSettings::get(), and change it after the provider
 * is built, so each query has to reflect the folder chosen last. The module and observer tests
 * touch no folder and do without the fixture.
 */
#include "map_data/provider/data_provider.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "map_data/engine/data_module.h"
#include "qtk/file.h"
#include "qtk/host_hooks.h"
#include "qtk/tests/temp_dir.h"

namespace {

class DataProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.empty()); }
  // The settings outlive the test, so a folder left here would still be chosen when the next one
  // starts.
  void TearDown() override { data_engine::DataEngineSettings::get().setDataFolder(""); }

  static bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  qtk_test::TempDir scratch_{"data_provider_test"};
  // Copied from scratch_, so it must stay declared after it: members are initialised in
  // declaration order.
  const std::string folder_ = scratch_.path();
};

TEST_F(DataProviderTest, MapDataPathFollowsTheChosenFolder) {
  data_engine::EngineDataProvider provider;
  data_engine::IMapDataPathProvider* paths = provider.pathProvider();
  ASSERT_NE(paths, nullptr);

  data_engine::DataEngineSettings::get().setDataFolder("");
  EXPECT_EQ(paths->getMapDataPath(), "");

  data_engine::DataEngineSettings::get().setDataFolder(folder_);
  EXPECT_EQ(paths->getMapDataPath(), folder_ + "/map/");
  // The test never makes this directory itself; it appears as a result of the calls above.
  EXPECT_TRUE(IsDirectory(folder_ + "/map"));

  // Trailing slashes do not double; a nested folder is made with its parents.
  data_engine::DataEngineSettings::get().setDataFolder(folder_ + "/a/b//");
  EXPECT_EQ(paths->getMapDataPath(), folder_ + "/a/b/map/");
  EXPECT_TRUE(IsDirectory(folder_ + "/a/b/map"));
}

TEST_F(DataProviderTest, NoPathWhenTheDirectoryCannotBeThere) {
  data_engine::EngineDataProvider provider;
  // A file where the map directory belongs.
  const std::string blocked = folder_ + "/blocked";
  ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
  // An empty regular file takes the name, so mkdir cannot create "map" there.
  FILE* file = fopen((blocked + "/map").c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  data_engine::DataEngineSettings::get().setDataFolder(blocked);
  EXPECT_EQ(provider.pathProvider()->getMapDataPath(), "");

  // A folder below a file cannot be made.
  data_engine::DataEngineSettings::get().setDataFolder(blocked + "/map/deeper");
  EXPECT_EQ(provider.pathProvider()->getMapDataPath(), "");
}

TEST(DataModuleTest, FacetAnswerIsTheDataModuleOnlyForDataModules) {
  class OtherModule : public orvo_app::IAppModule {
   public:
    void installHostHooks(qtk::HostHooks* /*table*/) override {}
    const char* moduleName() const override { return "other"; }
    uint64_t moduleIdentifier() const override { return 1; }
    bool start(orvo_app::FastMessageThread* /*thread*/, orvo_app::IThreadCallback* /*callback*/) override {
      return true;
    }
  };
  std::unique_ptr<data_engine::OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
  OtherModule other;
  EXPECT_EQ(data_engine::DataModule::FromFacet(nullptr), nullptr);
  // Both modules are passed as the same base pointer type, so the static type of the argument
  // cannot give the answer away.
  EXPECT_EQ(data_engine::DataModule::FromFacet(static_cast<orvo_app::IAppModule*>(&other)), nullptr);
  EXPECT_EQ(data_engine::DataModule::FromFacet(static_cast<orvo_app::IAppModule*>(module.get())), module.get());
  EXPECT_NE(module->getDataProvider(), nullptr);
  EXPECT_NE(module->moduleIdentifier(), other.moduleIdentifier());

  qtk::HostHooks table;
  module->installHostHooks(&table);
  EXPECT_EQ(qtk::HostHooks::Installed(), &table);
  // The table is a local and the hooks keep its address, so it is uninstalled before it goes out
  // of scope.
  qtk::HostHooks::Install(nullptr);
}

TEST(DataModuleTest, UpdateObserversAreToldOnceEach) {
  class Observer : public data_engine::IUpdateObserver {
   public:
    void onUpdateStarted(int32_t, int32_t) override {}
    // Packs both arguments into one number that shows their order: (1, 2) gives 102, swapped it
    // would give 201.
    void onUpdateProgress(int32_t a, int32_t b) override { calls.push_back(a * 100 + b); }
    void onUpdateFinished(int32_t, int32_t) override {}
    void onUpdateFailed(int32_t, int32_t) override {}
    int32_t observerFlags() override { return 0; }
    std::vector<int32_t> calls;
  };
  data_engine::EngineDataProvider provider;
  Observer observer;
  provider.updateService()->addObserver(nullptr);
  provider.updateService()->addObserver(&observer);
  provider.updateService()->addObserver(&observer);
  provider.updateService()->notify(1, 2, 3);
  provider.updateService()->notifyWithText(4, 5, 6, "t", true);
  // One entry per notification, 1 * 100 + 2 and 4 * 100 + 5; had the second addObserver counted,
  // each would appear twice.
  EXPECT_EQ(observer.calls, (std::vector<int32_t>{102, 405}));
}

}  // namespace
