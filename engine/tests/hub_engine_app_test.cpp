// The engine application: process initialisation once, the hub only for
// modes 0 and 1, the map module as module 2 of the application context, and
// a controller start that is retried until the map data path exists.
//
// The application is process-wide, so the steps run in one scenario.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/app_context.h"
#include "engine/map_module.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"
#include "map_data/engine/data_module.h"
#include "map_data/provider/data_provider.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/framework/controller/map_controller.h"
#include "platform/log.h"
#include "qtk/tests/fresh_process.h"

namespace {

std::string AppTestTempDir() {
  char pattern[] = "/tmp/hub_engine_app_XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir != nullptr ? dir : "";
}

// The application object initialises once per process, so its first init is
// looked at in a fresh copy of the program (the test then holds in any order
// and when repeated). The checks' failures are printed by that copy.
void InitialisesOnceAndRetriesTheController() {
  veld::maptest::MapLogCapture engineLog;
  platform::LogCapture log;
  OrvoEngineApp* app = OrvoEngineApp::GetInstance();
  ASSERT_NE(nullptr, app);
  EXPECT_EQ(app, OrvoEngineApp::GetInstance());
  orvo_app::AppContext& context = orvo_app::AppContext::get();

  // Nothing exists before the first init.
  EXPECT_EQ(nullptr, app->getHub());
  EXPECT_EQ(nullptr, app->getDataService());
  EXPECT_EQ(nullptr, EngineInitParamsCopy());
  EXPECT_EQ(nullptr, app->getReserved());
  EXPECT_FALSE(app->init(nullptr));
  app->clearMapDataCache();

  // Mode 2: data service, record copy and map module, but no hub.
  EngineInitParams params;
  params.text1 = "/tmp/";
  params.text2 = "second";
  params.mode = 2;
  params.languageIndex = 2;
  EXPECT_TRUE(app->init(&params));
  EXPECT_EQ(nullptr, app->getHub());
  EXPECT_EQ(2u, app->getMode());
  ASSERT_NE(nullptr, EngineInitParamsCopy());
  EXPECT_EQ("second", EngineInitParamsCopy()->text2);
  data_engine::DataProvider* provider = app->getDataService();
  ASSERT_NE(nullptr, provider);
  orvo_app::MapModuleHolder* holder = app->getMapModuleHolder();
  ASSERT_NE(nullptr, holder);
  EXPECT_EQ(holder, context.module(orvo_app::AppContext::kModuleMap));
  EXPECT_EQ(nullptr, holder->module()->getController());

  // Mode 1 without a map data path: the hub exists and the map module has
  // its controller, but the controller is not started and init says so.
  data_engine::DataEngineSettings::get().setDataFolder("");
  const int32_t startsBefore = holder->startCount();
  params.mode = 1;
  params.text2 = "changed";
  EXPECT_FALSE(app->init(&params));
  OrvoControllerHub* hub = app->getHub();
  ASSERT_NE(nullptr, hub);
  EXPECT_FALSE(app->isHubInitialized());
  EXPECT_FALSE(hub->getController()->isInitialized());
  EXPECT_EQ(hub->getController(), holder->module()->getController());
  // The module's start, at the end of init, took the controller change.
  EXPECT_FALSE(holder->module()->controllerChanged());
  EXPECT_EQ(1, holder->startCount() - startsBefore);
  EXPECT_TRUE(log.Contains("paas.main", "not initialised"));
  // The first record stays the process-wide copy; the service stays too.
  EXPECT_EQ("second", EngineInitParamsCopy()->text2);
  EXPECT_EQ(provider, app->getDataService());

  // The next init, with map data, starts the controller with the path and
  // the record's language.
  const std::string folder = AppTestTempDir();
  ASSERT_FALSE(folder.empty());
  data_engine::DataEngineSettings::get().setDataFolder(folder);
  params.languageIndex = 8;
  EXPECT_TRUE(app->init(&params));
  EXPECT_TRUE(app->isHubInitialized());
  EXPECT_EQ(hub, app->getHub());
  veld::CZvOrvoController* controller = hub->getController();
  ASSERT_TRUE(controller->isInitialized());
  EXPECT_EQ("ja", controller->getLanguageController()->getLanguageTag());
  ASSERT_NE(nullptr, controller->getCloudConfig());
  EXPECT_EQ(provider->pathProvider()->getMapDataPath(), controller->getCloudConfig()->getMapDataPath());
  EXPECT_EQ(0u, controller->getCloudConfig()->getMapDataPath().find(folder));
  EXPECT_EQ(provider, controller->getDataService());

  // Later calls repeat the hand-overs and leave the controller alone.
  data_engine::DataEngineSettings::get().setDataFolder("");
  EXPECT_TRUE(app->init(&params));
  EXPECT_TRUE(controller->isInitialized());
  EXPECT_EQ(hub, app->getHub());

  // The data module of the context clears its cache on request.
  data_engine::DataModule* module =
      data_engine::DataModule::FromFacet(context.getService(orvo_app::kServiceDataModule));
  auto* data = dynamic_cast<data_engine::OrvoAppDataModuleImp*>(module);
  ASSERT_NE(nullptr, data);
  app->clearMapDataCache();

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

TEST(HubEngineAppTest, InitialisesOnceAndRetriesTheControllerUntilThereIsMapData) {
  qtktest::ExpectInFreshProcess([] {
    InitialisesOnceAndRetriesTheController();
    return ::testing::Test::HasFailure() ? std::string("the checks above failed in the fresh copy") : std::string();
  });
}

}  // namespace
