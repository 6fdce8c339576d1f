#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/default_host_services.h"
#include "map_data/engine/data_engine_factory.h"
#include "map_data/engine/data_module.h"
#include "map_data/engine/data_registers.h"
#include "map_data/engine/tests/data_engine_test_support.h"
#include "map_data/online_data/map_tile_pre_download_manager.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/paths/path_manager.h"
#include "map_data/provider/render_storage_config.h"
#include "qtk/host_hooks.h"
#include "storage/storage_manager.h"

namespace {

using data_engine::DataModule;
using data_engine::OrvoAppDataModuleImp;

class StatusRecorder : public orvo_app::IModuleCallback {
 public:
  void onModuleStarted(int32_t status) override { statuses.push_back(status); }
  std::vector<int32_t> statuses;
};

// The host as the module host wires it: a hook table with the storage
// manager, a thread factory, network and cloud-configuration services.
class DataModuleMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    storage_.setModuleDirectory(OrvoAppDataModuleImp::kCacheModule, scratch_.sub("cache"));
    hooks_.SetFileHook(&storage_);
    network_.set("ozk.m5", "https://m5/");
    cloud_.set("engine_map_data", R"({"gc_storage_max_size":300})");
  }
  void TearDown() override {
    qtk::HostHooks::Install(nullptr);
    data_engine::setDataThreadFactory(nullptr);
    data_engine::setDataNetworkService(nullptr);
    data_engine::setDataCloudConfigService(nullptr);
  }

  void Inject(OrvoAppDataModuleImp* module) {
    data_engine::DataInitParam param;
    param.online_data_path = "/not/used";
    param.root_path = scratch_.sub("root");
    module->initDataParam(param);
    module->installHostHooks(&hooks_);
    module->initThreadFactory(&threads_);
    module->initNetworkService(&network_);
    module->initCloudConfigService(&cloud_);
  }

  data_engine_test::ScratchDir scratch_;
  orvo_app::StorageManager storage_;
  qtk::HostHooks hooks_;
  data_engine_test::RecordingThreadService threads_;
  data_engine_test::FakeNetworkService network_;
  data_engine_test::FakeCloudConfigService cloud_;
};

TEST_F(DataModuleMtTest, StartBuildsTheEngineAndStopJoinsItsThread) {
  ASSERT_TRUE(data_engine_test::MakeDir(scratch_.sub("cache")));
  ASSERT_TRUE(data_engine_test::MakeDir(scratch_.sub("cache/cache_sql_lnds_v1")));
  ASSERT_TRUE(data_engine_test::WriteFile(scratch_.sub("cache/cache_sql_lnds_v1/t.kpz"), "tile"));

  std::unique_ptr<OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
  EXPECT_STREQ(module->moduleName(), "data");
  EXPECT_STREQ(module->versionText(), "16.10.0.1412");
  EXPECT_EQ(module->getSDDataProvider(), nullptr);
  Inject(module.get());
  // The host's cache directory replaces the parameters' online path.
  EXPECT_EQ(module->dataParam().online_data_path, scratch_.sub("cache"));
  EXPECT_EQ(module->threadFactory(), &threads_);

  StatusRecorder recorder;
  EXPECT_EQ(module->startModule(&recorder), DataModule::kStartOk);
  EXPECT_EQ(recorder.statuses, (std::vector<int32_t>{0}));
  EXPECT_EQ(threads_.names(), (std::vector<std::string>{"data_map_cache"}));
  EXPECT_NE(data_engine::getDataCacheThread(), nullptr);
  // The pre-download manager is made and installed; stop stops it.
  veld::mapdata::MapTilePreDownloadManager* downloads = veld::mapdata::getMapTilePreDownloadManager();
  ASSERT_NE(downloads, nullptr);
  EXPECT_EQ(downloads, module->engine()->preDownloadManager());

  std::vector<orvo_app::ICacheContainer*> containers = storage_.containers();
  ASSERT_EQ(containers.size(), 1u);
  EXPECT_EQ(containers[0]->getContainerType(), 0);

  veld::IDataProvider* sd = module->getSDDataProvider();
  ASSERT_NE(sd, nullptr);
  ASSERT_NE(module->getLndsDataProvider(), nullptr);
  EXPECT_EQ(sd->getPathManager()->getOnlinePath(), scratch_.sub("cache"));
  veld::sd::SDTileServiceImpl* tiles = sd->getSDTileService();
  ASSERT_NE(tiles, nullptr);
  EXPECT_TRUE(tiles->isInit());
  EXPECT_EQ(tiles->requestConfig().m5Host, "https://m5/");
  EXPECT_EQ(data_engine::RenderStorageConfigManager::getInstance().getStorageMaxSize(), 314572800);

  // The temporary store was moved aside at once and is deleted on the cache
  // thread.
  EXPECT_FALSE(data_engine_test::IsDirectory(scratch_.sub("cache/cache_sql_lnds_v1")));
  EXPECT_TRUE(data_engine_test::WaitFor(
      [this]() { return !data_engine_test::IsDirectory(scratch_.sub("cache/cache_sql_lnds_v1_temp")); }));

  EXPECT_TRUE(module->clearDataCache());
  EXPECT_FALSE(module->recycleCache());

  module->stop();
  EXPECT_FALSE(module->started());
  EXPECT_EQ(threads_.started(), 1);
  EXPECT_EQ(threads_.ended(), 1);  // joined before stop returned
  EXPECT_EQ(data_engine::getDataCacheThread(), nullptr);
  EXPECT_EQ(veld::mapdata::getMapTilePreDownloadManager(), nullptr);
  EXPECT_FALSE(downloads->requestTiles(veld::mapdata::kSDTypeBaseMap, {1}));
  EXPECT_NE(module->getSDDataProvider(), nullptr);  // the objects stay
  EXPECT_FALSE(tiles->isInit());                    // the tile service's thread ended

  module.reset();
  EXPECT_TRUE(storage_.containers().empty());
}

TEST_F(DataModuleMtTest, WithoutThreadFactoryOrNetworkTheProvidersStillExist) {
  std::unique_ptr<OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
  data_engine::DataInitParam param;
  param.online_data_path = scratch_.sub("online");
  module->initDataParam(param);
  module->initThreadFactory(nullptr);
  module->initNetworkService(nullptr);
  EXPECT_EQ(module->dataParam().online_data_path, scratch_.sub("online"));  // no file hook
  EXPECT_TRUE(data_engine::getInternationalMapSwitch());

  StatusRecorder recorder;
  EXPECT_EQ(module->startModule(&recorder), DataModule::kStartOk);
  EXPECT_EQ(recorder.statuses, (std::vector<int32_t>{0}));
  EXPECT_NE(module->getSDDataProvider(), nullptr);
  EXPECT_NE(module->getLndsDataProvider(), nullptr);
  EXPECT_EQ(data_engine::getDataCacheThread(), nullptr);
  module->stop();
}

// The engine's code questions go to the standard-map provider's code
// service while the module runs, and to one without data after it stopped.
TEST_F(DataModuleMtTest, CodeQuestionsGoToTheStandardProvidersService) {
  std::unique_ptr<OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
  data_engine::DataProvider* provider = module->getDataProvider();
  data_engine::AdcodeService* idle = provider->adcodeService();
  ASSERT_NE(idle, nullptr);
  ASSERT_EQ(module->startModule(nullptr), DataModule::kStartOk);
  veld::IDataProvider* sd = module->getSDDataProvider();
  ASSERT_NE(sd, nullptr);
  ASSERT_NE(sd->getDataAdcodeAccessor(), nullptr);
  EXPECT_EQ(provider->adcodeService(), static_cast<data_engine::AdcodeService*>(sd->getDataAdcodeAccessor()));
  module->stop();
  EXPECT_EQ(provider->adcodeService(), idle);
}

// A start after a stop installs a pre-download manager that takes work
// (the stop ended the one before).
TEST_F(DataModuleMtTest, AStartAfterAStopHasAWorkingPreDownloadManager) {
  std::unique_ptr<OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
  Inject(module.get());
  ASSERT_EQ(module->startModule(nullptr), DataModule::kStartOk);
  module->stop();
  EXPECT_EQ(veld::mapdata::getMapTilePreDownloadManager(), nullptr);
  module->startModule(nullptr);
  veld::mapdata::MapTilePreDownloadManager* downloads = veld::mapdata::getMapTilePreDownloadManager();
  ASSERT_NE(downloads, nullptr);
  EXPECT_FALSE(downloads->stopped());
  EXPECT_TRUE(downloads->requestTiles(veld::mapdata::kSDTypeBaseMap, {1}));
  module->stop();
  EXPECT_EQ(veld::mapdata::getMapTilePreDownloadManager(), nullptr);
}

// A failed engine init is logged and the callback still hears 0 (the
// engine serves its stores without online tiles); start answers the failure.
TEST_F(DataModuleMtTest, AFailedEngineInitStillCompletesTheStartWith0) {
  std::unique_ptr<OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
  Inject(module.get());
  StatusRecorder recorder;
  EXPECT_TRUE(module->start(nullptr, nullptr));
  // The tile service is taken: a second start cannot initialise it.
  EXPECT_EQ(module->startModule(&recorder), DataModule::kStartEngineFailed);
  EXPECT_FALSE(module->start(nullptr, nullptr));
  EXPECT_EQ(recorder.statuses, (std::vector<int32_t>{0}));
  EXPECT_EQ(threads_.names().size(), 1u);  // nothing was built twice
  EXPECT_EQ(storage_.containers().size(), 1u);
  module->stop();
}

// The international-map switch is the host's answer; a host whose service
// gives none (or no service at all) leaves it on.
TEST_F(DataModuleMtTest, TheInternationalMapSwitchIsTheHostsAnswer) {
  orvo_app::AppInfoProvider info;
  hooks_.SetServiceHook(&info);
  struct Case {
    bool answers;
    bool on;
    bool expected;
  };
  for (const Case& c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}}) {
    info.clearAnswers();
    if (c.answers) info.setInternationalMapSwitch(c.on);
    std::unique_ptr<OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
    Inject(module.get());
    EXPECT_EQ(data_engine::getInternationalMapSwitch(), c.expected) << c.answers << c.on;
  }
  hooks_.SetServiceHook(nullptr);
  std::unique_ptr<OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
  data_engine::setInternationalMapSwitch(false);
  Inject(module.get());
  EXPECT_TRUE(data_engine::getInternationalMapSwitch());
}

// Destroying a started module that was never stopped still ends its thread
// before the engine's objects go.
TEST_F(DataModuleMtTest, DestroyingWithoutStopEndsTheCacheThreadFirst) {
  std::unique_ptr<OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
  Inject(module.get());
  ASSERT_EQ(module->startModule(nullptr), DataModule::kStartOk);
  module.reset();
  EXPECT_EQ(threads_.ended(), 1);
  EXPECT_EQ(data_engine::getDataCacheThread(), nullptr);
  EXPECT_TRUE(storage_.containers().empty());
}

// The map data path the engine asks for comes from the standard provider's
// path document once the module runs; before that from the settings.
TEST_F(DataModuleMtTest, TheMapDataPathComesFromTheProvidersPathDocument) {
  data_engine::DataEngineSettings::get().setDataFolder(scratch_.sub("settings"));
  std::unique_ptr<OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
  data_engine::IMapDataPathProvider* paths = module->getDataProvider()->pathProvider();
  EXPECT_EQ(paths->getMapDataPath(), scratch_.sub("settings") + "/map/");

  data_engine::DataInitParam param;
  param.root_path = scratch_.sub("root");
  param.config_data = "<data>./tiles/</data>";
  module->initDataParam(param);
  ASSERT_EQ(module->startModule(nullptr), DataModule::kStartOk);
  const std::string expected = scratch_.sub("root") + "/tiles/";
  EXPECT_EQ(paths->getMapDataPath(), expected);
  EXPECT_TRUE(data_engine_test::IsDirectory(expected));  // made when missing
  module->stop();
  EXPECT_EQ(paths->getMapDataPath(), scratch_.sub("settings") + "/map/");
  data_engine::DataEngineSettings::get().setDataFolder("");
}

}  // namespace
