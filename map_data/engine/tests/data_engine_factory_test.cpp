/*
 * Checks how the data engine factory wires its two providers, the standard one and the lane-level
 * one: hosts, path parameters, routing of cache calls, the profiler and the render container. Some
 * tests use the engine's own providers; others pass in a maker whose providers carry a recording
 * online manager, so that a call on the engine can be traced to the provider it reached. The hook
 * table, the thread factory and the profiler register are process-wide, so tests must leave them
 * empty for the next one.
 */
#include "map_data/engine/data_engine_factory.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_data/engine/data_registers.h"
#include "map_data/engine/tests/data_engine_test_support.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/paths/path_manager.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/provider/render_container.h"
#include "map_data/provider/tile_service.h"
#include "qtk/host_hooks.h"
#include "qtk/tests/temp_dir.h"
#include "storage/storage_manager.h"

namespace {

using data_engine::OrvoDataEngineFactoryImp;

// Records what reaches one provider's online manager.
class RecordingOnlineManager : public veld::DataOnlineManagerImp {
 public:
  RecordingOnlineManager() : veld::DataOnlineManagerImp(nullptr) {}

  bool clearCache() override {
    // The count grows whatever the answer is, so a manager that refuses still shows that it was
    // asked.
    ++clears;
    return clearAnswer;
  }
  bool recycle(int32_t level) override {
    recycleLevels.push_back(level);
    return true;
  }
  int64_t clearCacheByFilePath(std::vector<veld::RenderFileInfo>& files) override {
    for (const veld::RenderFileInfo& file : files) clearedPaths.push_back(file.path);
    // The answer is the number of files times bytesPerFile. With a different factor in each
    // provider, the engine's sum shows how many files each manager took.
    return static_cast<int64_t>(files.size()) * bytesPerFile;
  }
  int32_t recycleCacheARC(int32_t folderType, const std::string& path) override {
    // Type and path are joined into one string, such as "2:/c/x.kpz", so a single comparison
    // checks both.
    arcCalls.push_back(std::to_string(folderType) + ":" + path);
    return arcAnswer;
  }
  int32_t updateFrequency(int32_t dataType, const std::map<uint64_t, int32_t>& counts) override {
    frequencyTypes.push_back(dataType);
    // Answering the size of the map lets the caller see that the counts arrived complete.
    return static_cast<int32_t>(counts.size());
  }

  bool clearAnswer = true;
  int64_t bytesPerFile = 0;
  int32_t arcAnswer = 0;
  int32_t clears = 0;
  std::vector<int32_t> recycleLevels;
  std::vector<std::string> clearedPaths;
  std::vector<std::string> arcCalls;
  std::vector<int32_t> frequencyTypes;
};

// A real provider whose online manager records what reaches it.
class RecordingProvider : public veld::DataManagerImp {
 public:
  // The constructor's body runs after `online` is built, so create can already reach the recording
  // manager through the override below.
  explicit RecordingProvider(veld::DataSource source) { create(source, 0); }
  // The manager is a member of the provider, so the pointer is valid only as long as the engine
  // keeps the provider.
  veld::DataOnlineManagerImp* getDataOnlineManager() override { return &online; }

  RecordingOnlineManager online;
};

class DataEngineFactoryTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves a test early. Without it, a hook table local to that test
  // would stay installed after its end and dangle in the next one.
  void TearDown() override {
    qtk::HostHooks::Install(nullptr);
    data_engine::setDataThreadFactory(nullptr);
  }

  // The maker is given the source, so the same lambda serves the standard and the lane-level
  // provider.
  static OrvoDataEngineFactoryImp::ProviderMaker Recording() {
    return [](veld::DataSource source) { return std::make_unique<RecordingProvider>(source); };
  }
  static RecordingProvider* Sd(OrvoDataEngineFactoryImp& engine) {
    // static_cast checks nothing: this helper and the next are valid only for an engine built with
    // Recording().
    return static_cast<RecordingProvider*>(engine.getSDDataProvider());
  }
  static RecordingProvider* Lnds(OrvoDataEngineFactoryImp& engine) {
    return static_cast<RecordingProvider*>(engine.getLndsDataProvider());
  }
};

TEST_F(DataEngineFactoryTest, WithoutThreadFactoryOrNetworkBothProvidersStillExist) {
  OrvoDataEngineFactoryImp engine;
  EXPECT_TRUE(engine.init());
  veld::IDataProvider* sd = engine.getSDDataProvider();
  veld::IDataProvider* lnds = engine.getLndsDataProvider();
  ASSERT_NE(sd, nullptr);
  ASSERT_NE(lnds, nullptr);
  EXPECT_EQ(sd->getDataSource(), veld::DATA_SOURCE_SD);
  EXPECT_EQ(lnds->getDataSource(), veld::DATA_SOURCE_LNDS);
  // The link between the providers goes one way: the standard provider knows the lane-level one,
  // which answers null for itself.
  EXPECT_EQ(sd->getLndsDataProvider(), lnds);
  EXPECT_EQ(lnds->getLndsDataProvider(), nullptr);
  // The engine, the process-wide register and the container must agree that there is no cache
  // thread.
  EXPECT_EQ(engine.cacheThread(), nullptr);
  EXPECT_EQ(data_engine::getDataCacheThread(), nullptr);
  ASSERT_NE(engine.renderContainer(), nullptr);
  EXPECT_EQ(engine.renderContainer()->getContainerType(), 0);
  EXPECT_EQ(engine.renderContainer()->thread(), nullptr);

  veld::sd::SDTileServiceImpl* sdTiles = sd->getSDTileService();
  ASSERT_NE(sdTiles, nullptr);
  EXPECT_EQ(sdTiles->provider(), sd);
  EXPECT_TRUE(sdTiles->isInit());
  // No network service was set, so the host stays empty, yet the tile service still counts as
  // initialised.
  EXPECT_EQ(sdTiles->requestConfig().mpsHost, "");
  EXPECT_EQ(lnds->getSDTileService(), nullptr);
  // A second init builds nothing again and reports the tile service as taken.
  EXPECT_FALSE(engine.init());
  EXPECT_EQ(engine.getSDDataProvider(), sd);
  engine.stop();
  EXPECT_FALSE(sdTiles->isInit());  // stop ends the tile service's thread
}

TEST_F(DataEngineFactoryTest, HostsComeFromTheNetworkService) {
  data_engine_test::FakeNetworkService network;
  network.set("ozk.mps", "https://mps/");
  network.set("ozk.m5", "https://m5/");
  network.set("ozk.render", "https://render/");
  OrvoDataEngineFactoryImp engine;
  data_engine::DataInitParam param;
  param.lnds_project = "proj";
  engine.setParam(param);
  // Parameters and service are both handed over before init, which builds the tile services whose
  // hosts are read below.
  engine.setNetworkService(&network);
  ASSERT_TRUE(engine.init());
  veld::sd::SDTileServiceImpl* sdTiles = engine.getSDDataProvider()->getSDTileService();
  // The checked cast gives null for any other implementation, and the ASSERT below then ends the
  // test before the pointer is used.
  auto* lndsTiles = dynamic_cast<veld::lnds::LndsTileServiceImpl*>(engine.getLndsDataProvider()->getLndsTileService());
  ASSERT_NE(sdTiles, nullptr);
  ASSERT_NE(lndsTiles, nullptr);
  // Taken, not contacted: nothing is requested before a read.
  const veld::sd::SDTileRequestConfig hosts = sdTiles->requestConfig();
  EXPECT_EQ(hosts.mpsHost, "https://mps/");
  EXPECT_EQ(hosts.m5Host, "https://m5/");
  EXPECT_EQ(hosts.renderHost, "https://render/");
  // None of the three configured keys fills this field.
  EXPECT_EQ(hosts.sdTileHostExtra, "");
  EXPECT_EQ(sdTiles->inFlightCount(), 0u);
  // The lane-level tile host is the "ozk.m5" host with "ws/shield/" appended, so both tile
  // services depend on that one key.
  EXPECT_EQ(lndsTiles->config().tileHost, "https://m5/ws/shield/");
  EXPECT_EQ(lndsTiles->config().project, "proj");
}

TEST_F(DataEngineFactoryTest, ParametersReachThePathConfigurations) {
  struct Case {
    const char* name;
    const char* configData;
    const char* lndsConfigData;
    int32_t debugSwitch;
    bool debugOn;
  } cases[] = {
      {"documents win over files", "<data>./sd/</data>", "<data>./lnds/</data>", 1, true},
      {"files without documents", "", "", 2, false},
      {"switch 0", "", "", 0, false},
  };
  qtk_test::TempDir docs("factory_paths");
  // The files name sdfile and lndsfile where the documents name sd and lnds, so the resulting data
  // path tells which source was used.
  ASSERT_TRUE(data_engine_test::WriteFile(docs / "config.xml", "<c><dirs><data>./sdfile/</data></dirs></c>"));
  ASSERT_TRUE(data_engine_test::WriteFile(docs / "lnds.xml", "<c><dirs><data>./lndsfile/</data></dirs></c>"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only configData is looked at, but the result sets the expectation for both providers. A new
    // case must therefore give both documents or neither.
    const bool documents = c.configData[0] != '\0';
    // The file names create the roots they are given.
    qtk_test::TempDir dir("factory_roots");
    // Declared after the temporary directory, so the engine is destroyed first and its roots still
    // exist during its teardown.
    OrvoDataEngineFactoryImp engine(Recording());
    data_engine::DataInitParam param;
    param.online_data_path = dir / "online";
    param.root_path = dir / "root";
    param.config_file = docs / "config.xml";
    param.config_data = c.configData;
    param.offline_data_path = dir / "offline";
    param.second_offline_data_path = dir / "offline2";
    param.lnds_root_path = dir / "lroot";
    param.lnds_config_file = docs / "lnds.xml";
    param.lnds_config_data = c.lndsConfigData;
    param.lnds_offline_data_path = dir / "loffline";
    param.debug_path = dir / "debug";
    param.lnds_debug_switch = c.debugSwitch;
    engine.setParam(param);
    engine.init();

    veld::PathManagerImp* sd = engine.getSDDataProvider()->getPathManager();
    EXPECT_EQ(sd->getOnlinePath(), dir / "online");
    EXPECT_EQ(sd->getOfflinePath(), dir / "offline");
    EXPECT_EQ(sd->getSecondOfflinePath(), dir / "offline2");
    // The root path gains a closing slash, while the online and offline paths come back exactly as
    // given.
    EXPECT_EQ(sd->getRootPath(), dir / "root/");
    // The configured directory is resolved against the root: "./sd/" under "root" becomes
    // "root/sd/".
    EXPECT_EQ(sd->getDataPath(), documents ? dir / "root/sd/" : dir / "root/sdfile/");
    EXPECT_EQ(sd->getDebugPath(), dir / "debug");
    // The provider took the roots of its file names from them.
    veld::DataURFileNameHelper* sdNames = engine.getSDDataProvider()->getURFileNameHelper();
    EXPECT_EQ(sdNames->onlineRoot(), dir / "online");
    EXPECT_EQ(sdNames->offlineRoot(), dir / "offline");

    veld::PathManagerImp* lnds = engine.getLndsDataProvider()->getPathManager();
    // Both providers share the one online path; the offline path and the root are separate for the
    // lane-level provider.
    EXPECT_EQ(lnds->getOnlinePath(), dir / "online");
    EXPECT_EQ(lnds->getOfflinePath(), dir / "loffline");
    EXPECT_EQ(lnds->getRootPath(), dir / "lroot/");
    EXPECT_EQ(lnds->getDataPath(), documents ? dir / "lroot/lnds/" : dir / "lroot/lndsfile/");
    EXPECT_EQ(engine.getLndsDataProvider()->getURFileNameHelper()->offlineRoot(), dir / "loffline");
    // Of the values tried, only 1 turns the switch on. The case with 2 would fail if the engine
    // merely tested for non-zero.
    EXPECT_EQ(engine.getLndsDataProvider()->getDebugSwitch(), c.debugOn);
  }
}

TEST_F(DataEngineFactoryTest, CachePathReplacesTheOnlinePathOnlyWhenGiven) {
  OrvoDataEngineFactoryImp engine;
  data_engine::DataInitParam param;
  param.online_data_path = "/from/param";
  engine.setParam(param);
  engine.setCachePath("", false);
  EXPECT_EQ(engine.param().online_data_path, "/from/param");
  // The call with an empty path has no effect at all: the false passed with it is not taken up
  // either.
  EXPECT_TRUE(engine.external());
  engine.setCachePath("/host/cache", false);
  EXPECT_EQ(engine.param().online_data_path, "/host/cache");
  EXPECT_FALSE(engine.external());
}

TEST_F(DataEngineFactoryTest, ContainerFunctionsReachTheRightOnlineManager) {
  OrvoDataEngineFactoryImp engine(Recording());
  engine.init();
  RecordingProvider* sd = Sd(engine);
  RecordingProvider* lnds = Lnds(engine);
  // The factors 10 and 1000 keep the two shares apart in a sum: 2020 can be read as two files for
  // each provider.
  sd->online.bytesPerFile = 10;
  lnds->online.bytesPerFile = 1000;

  // Clearing by file splits the list by the lane-level mark, keeping order.
  std::vector<veld::RenderFileInfo> files = {{"/c/dl_sql_sdmap_v1/a.kpz", 4},
                                             {"/c/dl_sql_lnds_v1/b.kpz", 2},
                                             {"/c/cache_sql_lnds_v1/c.kpz", 3},
                                             {"/c/dl_sql_render_v1/d.kpz", 6}};
  // Files from dl_sql_lnds_v1 and cache_sql_lnds_v1 are expected at the lane-level provider, and
  // those of the render folder at the standard one.
  EXPECT_EQ(engine.clearCacheByFilePath(files), 2 * 10 + 2 * 1000);
  EXPECT_EQ(sd->online.clearedPaths,
            (std::vector<std::string>{"/c/dl_sql_sdmap_v1/a.kpz", "/c/dl_sql_render_v1/d.kpz"}));
  EXPECT_EQ(lnds->online.clearedPaths,
            (std::vector<std::string>{"/c/dl_sql_lnds_v1/b.kpz", "/c/cache_sql_lnds_v1/c.kpz"}));
  std::vector<veld::RenderFileInfo> onlyLnds = {{"/c/dl_sql_lnds_v1/x.kpz", 2}};
  EXPECT_EQ(engine.clearCacheByFilePath(onlyLnds), 1000);
  // Still the two paths of the first call: a list of lane-level files alone must bring nothing to
  // the standard manager.
  EXPECT_EQ(sd->online.clearedPaths.size(), 2u);
  std::vector<veld::RenderFileInfo> none;
  EXPECT_EQ(engine.clearCacheByFilePath(none), 0);
  // Two paths from the first call and one from the second; the empty list adds none.
  EXPECT_EQ(lnds->online.clearedPaths.size(), 3u);

  sd->online.arcAnswer = 11;
  lnds->online.arcAnswer = 22;
  // The answers 22 and 11 differ so that the engine's result shows which manager was asked.
  EXPECT_EQ(engine.recycleCacheARC(2, "/c/dl_sql_lnds_v1/b.kpz"), 22);
  EXPECT_EQ(engine.recycleCacheARC(4, "/c/dl_sql_sdmap_v1/a.kpz"), 11);
  EXPECT_EQ(lnds->online.arcCalls, (std::vector<std::string>{"2:/c/dl_sql_lnds_v1/b.kpz"}));

  const std::map<uint64_t, int32_t> counts = {{1, 1}, {2, 5}};
  // Types 36, 37 and 39 belong to the lane-level provider, but 38 goes to the standard one, so a
  // plain range check from 36 to 39 would fail here. The expected 2 is the size of the counts map.
  for (int32_t type : {36, 37, 39, 38, 1}) EXPECT_EQ(engine.updateFrequency(type, counts), 2);
  EXPECT_EQ(lnds->online.frequencyTypes, (std::vector<int32_t>{36, 37, 39}));
  EXPECT_EQ(sd->online.frequencyTypes, (std::vector<int32_t>{38, 1}));

  // Both managers are asked even when the first says no.
  sd->online.clearAnswer = false;
  EXPECT_FALSE(engine.clearCache());
  // The standard manager, which refuses, would hide this call if the engine stopped at the first
  // false.
  EXPECT_EQ(lnds->online.clears, 1);
  sd->online.clearAnswer = true;
  EXPECT_TRUE(engine.clearCache());
  lnds->online.clearAnswer = false;
  EXPECT_FALSE(engine.clearCache());
  // Three calls, three clears: the engine answers true only when both managers do, but it asks
  // them each time.
  EXPECT_EQ(sd->online.clears, 3);

  EXPECT_TRUE(engine.recycle(25));
  EXPECT_EQ(sd->online.recycleLevels, (std::vector<int32_t>{25}));
  EXPECT_EQ(lnds->online.recycleLevels, (std::vector<int32_t>{25}));

  veld::sd::SDTileServiceImpl* tiles = sd->getSDTileService();
  ASSERT_NE(tiles, nullptr);
  EXPECT_TRUE(engine.IsNetworkAvailable());
  // The status is fed straight into the standard provider's tile service, from which the engine
  // takes its answer.
  tiles->onNetworkStatusChanged(veld::sd::kNetworkStateNone);
  EXPECT_FALSE(engine.IsNetworkAvailable());
  // The container sees the same state through its callbacks, and the next check shows that
  // clearing through them is routed like the direct call.
  EXPECT_FALSE(engine.renderContainer()->callbacks().networkAvailable());
  EXPECT_EQ(engine.renderContainer()->callbacks().clearCacheByFilePath(onlyLnds), 1000);
}

TEST_F(DataEngineFactoryTest, FunctionsWithoutProvidersAnswerNothingDone) {
  // init is not called in this test, so the engine has no providers to forward to.
  OrvoDataEngineFactoryImp engine;
  std::vector<veld::RenderFileInfo> files = {{"/c/dl_sql_lnds_v1/b.kpz", 2}, {"/c/a", 4}};
  EXPECT_FALSE(engine.clearCache());
  EXPECT_FALSE(engine.recycle(25));
  EXPECT_EQ(engine.clearCacheByFilePath(files), 0);
  // The functions that answer a number differ here: clearing reports 0 bytes, while this one and
  // updateFrequency answer -1, which cannot be mistaken for a count.
  EXPECT_EQ(engine.recycleCacheARC(2, "/c/a"), -1);
  EXPECT_EQ(engine.updateFrequency(1, {}), -1);
  EXPECT_FALSE(engine.IsNetworkAvailable());
  // stop must also cope with an engine that was never initialised.
  engine.stop();
}

// The engine's profiler measures the render cache of the standard provider
// and keeps its records in that provider's configuration-data file.
TEST_F(DataEngineFactoryTest, TheProfilerIsInstalledAndReachesTheProviders) {
  qtk_test::TempDir dir("factory_profiler");
  ASSERT_TRUE(data_engine_test::MakeDir(dir / "online"));
  ASSERT_TRUE(data_engine_test::MakeDir(dir / "online/dl_sql_sdmap_v1"));
  // 3 << 20 is 3145728 bytes, exactly 3 MiB, which the profiler is expected to report below as a
  // disk cost of 3.
  ASSERT_TRUE(data_engine_test::WriteFile(dir / "online/dl_sql_sdmap_v1/a.kpz", std::string(3 << 20, 'x')));
  {
    OrvoDataEngineFactoryImp engine;
    data_engine::DataInitParam param;
    param.online_data_path = dir / "online";
    param.root_path = dir / "root";
    param.offline_data_path = dir / "offline";
    engine.setParam(param);
    engine.init();
    ASSERT_NE(engine.profiler(), nullptr);
    EXPECT_EQ(data_profiler::getDataProfiler(), engine.profiler());
    EXPECT_EQ(engine.profiler()->getActualDiskCost(), 3);
    // The engine cannot send profile documents: the upload says so.
    EXPECT_FALSE(engine.profiler()->upload("{\"RunningTime\":3}"));
    // The round trip through write and read is checked only when the provider has a runtime cache
    // loader; otherwise this part is passed over.
    if (engine.getSDDataProvider()->getRuntimeCacheLoader() != nullptr) {
      EXPECT_TRUE(engine.profiler()->write(5, "record"));
      std::string back;
      EXPECT_TRUE(engine.profiler()->read(5, back));
      EXPECT_EQ(back, "record");
    }
    engine.stop();
    EXPECT_EQ(data_profiler::getDataProfiler(), nullptr);
    // stop has already cleared the register, so the profiler is put back by hand. Only then can
    // the check after the block show that the destructor clears it as well.
    data_profiler::setDataProfiler(engine.profiler());
  }
  // The teardown uninstalls the profiler it deletes.
  EXPECT_EQ(data_profiler::getDataProfiler(), nullptr);
}

// The storage manager keeps no container that the teardown deletes.
TEST_F(DataEngineFactoryTest, TheRenderContainerIsRegisteredOnceAndRemovedBeforeItIsDeleted) {
  // The manager and the hook table are declared outside the block, so they outlive the engine,
  // whose destructor still has to remove its container from the manager.
  orvo_app::StorageManager storage;
  qtk::HostHooks hooks;
  hooks.SetFileHook(&storage);
  qtk::HostHooks::Install(&hooks);
  {
    OrvoDataEngineFactoryImp engine;
    engine.init();
    std::vector<orvo_app::ICacheContainer*> containers = storage.containers();
    ASSERT_EQ(containers.size(), 1u);
    EXPECT_EQ(containers[0], engine.renderContainer());
    EXPECT_EQ(containers[0]->getContainerType(), 0);
    engine.stop();
    EXPECT_EQ(storage.containers().size(), 1u);  // stop keeps the objects
    // Even when the hook table changes, the container leaves its own manager.
    qtk::HostHooks::Install(nullptr);
  }
  // Read after the block, once the engine's destructor has run.
  EXPECT_TRUE(storage.containers().empty());
}

}  // namespace
