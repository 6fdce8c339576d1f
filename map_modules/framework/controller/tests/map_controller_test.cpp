// The map controller's initialisation, view creation and destruction, and
// its cache clearing.
#include "map_modules/framework/controller/map_controller.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_storage.h"
#include "app/resource_request.h"
#include "app/statistics_service.h"
#include "glyph/engine/glyph_engine.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "labels/poi_layout/tests/poi_layout_fixture.h"
#include "map_base/core/data_access/data_access_constants.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/config/default_map_profile_document.h"
#include "map_modules/config/zv_config_manager.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/controller/map_controller_adapter.h"
#include "map_modules/framework/device/canvas_view_manager.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/frame/map_view_canvas_pair.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/core/map_widget_overlay.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "platform/tests/wait_until.h"
#include "qtk/clock.h"
#include "qtk/file.h"
#include "qtk/tests/temp_dir.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

// Notes the configuration tables a view is given; the table named in
// `failing` cannot be loaded.
class CtrlTablesController : public CZvOrvoController {
 public:
  std::vector<std::string> tables;
  std::string failing;

 protected:
  bool SetConfigTable(CMapView*, const std::string& table) override {
    tables.push_back("view:" + table);
    return table != failing;
  }
  bool SetGlobalConfigTable(CMapView*, int32_t index, const std::string& table) override {
    tables.push_back(std::to_string(index) + ":" + table);
    return table != failing;
  }
};

// The controller's own table loading.
class CtrlDefaultTablesController : public CZvOrvoController {
 public:
  using CZvOrvoController::SetGlobalConfigTable;
};

// Without a view or a name no table is loaded.
TEST(MapControllerTablesTest, NoTableLoadsWithoutAViewOrAName) {
  CtrlDefaultTablesController controller;
  EXPECT_FALSE(controller.SetGlobalConfigTable(nullptr, 1, "laneprofile_1_25"));
  EXPECT_FALSE(controller.SetGlobalConfigTable(nullptr, 0, "mapprofile_1_25")) << "no view";
  EXPECT_FALSE(controller.SetGlobalConfigTable(nullptr, 1, ""));
}

MapViewCreateParam CtrlViewParam(int32_t engineId = 0) {
  MapViewCreateParam param;
  param.engineId = engineId;
  param.width = 64;
  param.height = 48;
  param.screenWidth = 64;
  param.screenHeight = 48;
  param.configTableName = "config_1";
  return param;
}

// The host's resource loader of the widget picture test: it answers each
// URI it knows with a copy of that answer (pixel bytes in a malloc'd
// block, as a host gives them) and refuses every other.
class CtrlPictureHost : public orvo_app::IResourceLoader {
 public:
  struct Answer {
    int32_t resourceType = orvo_app::kResourceTypeImage;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    std::vector<uint8_t> bytes;
  };
  std::map<std::string, Answer> answers;
  std::vector<std::string> asked;

  int32_t requestAsync(const orvo_app::ResourceRequest&) override { return -1; }
  bool loadSync(const orvo_app::ResourceRequest& request, orvo_app::ResourceItem* item, std::string* error) override {
    asked.push_back(request.uri);
    auto it = answers.find(request.uri);
    if (it == answers.end() || request.resourceType != orvo_app::kResourceTypeImage) {
      if (error != nullptr) *error = "no such picture";
      return false;
    }
    const Answer& a = it->second;
    item->resourceType = a.resourceType;
    item->imageWidth = a.width;
    item->imageHeight = a.height;
    item->rowBytes = a.rowBytes;
    item->size = static_cast<int64_t>(a.bytes.size());
    item->data = malloc(a.bytes.empty() ? 1 : a.bytes.size());
    if (!a.bytes.empty()) memcpy(item->data, a.bytes.data(), a.bytes.size());
    return true;
  }
  int32_t scaleTier() override { return 2; }
};

class MapControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(controller_.initialize(MapEnv()));
    DeviceCreateParam param;
    param.attr.density = 2.0f;
    param.attr.dpi = 320;
    ASSERT_EQ(0, controller_.createDevice(param));
    device_ = controller_.getDevicesManager().GetDevice(0);
    ASSERT_NE(nullptr, device_.Get());
  }
  void TearDown() override {
    device_ = nullptr;
    controller_.unInitialize();
  }

  std::vector<uint32_t> Bound(EGLDeviceID id) {
    uint32_t engines[8];
    const int32_t count = controller_.getBoundEngineIds(id, engines, 8);
    return std::vector<uint32_t>(engines, engines + count);
  }

  // Outlives the device threads, which log until the controller stops them.
  maptest::MapLogCapture log_;
  CtrlTablesController controller_;
  RenderDeviceWrap device_;
};

TEST_F(MapControllerTest, CreateMapViewRefusesBadRequestsWithTheirCodes) {
  // Engine 7 exists on device 0.
  int32_t error = 99;
  ASSERT_EQ(7u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(7), &error));
  ASSERT_EQ(kCreateViewOk, error);

  struct Case {
    const char* name;
    EGLDeviceID device;
    void (*change)(MapViewCreateParam*);
    int32_t code;
  };
  const Case cases[] = {
      {"device id 9", 9, nullptr, kCreateViewBadDevice},
      {"negative device id", -1, nullptr, kCreateViewBadDevice},
      {"zero width", 0, [](MapViewCreateParam* p) { p->width = 0; }, kCreateViewZeroSize},
      {"zero height", 0, [](MapViewCreateParam* p) { p->height = 0; }, kCreateViewZeroSize},
      {"zero screen width", 0, [](MapViewCreateParam* p) { p->screenWidth = 0; }, kCreateViewZeroSize},
      {"zero screen height", 0, [](MapViewCreateParam* p) { p->screenHeight = 0; }, kCreateViewZeroSize},
      {"engine id in use", 0, [](MapViewCreateParam* p) { p->engineId = 7; }, kCreateViewEngineInUse},
      {"empty device slot", 5, nullptr, kCreateViewNoDevice},
      {"empty configuration table", 0, [](MapViewCreateParam* p) { p->configTableName.clear(); },
       kCreateViewNoConfigTable},
      // Validation order: the size is checked before the slot.
      {"zero size on an empty slot", 5, [](MapViewCreateParam* p) { p->height = 0; }, kCreateViewZeroSize},
  };
  for (const Case& c : cases) {
    MapViewCreateParam param = CtrlViewParam();
    if (c.change != nullptr) c.change(&param);
    error = 99;
    EXPECT_EQ(0u, controller_.createMapView(nullptr, nullptr, c.device, param, &error)) << c.name;
    EXPECT_EQ(c.code, error) << c.name;
  }
  // Nothing was made by the refused requests (no engine id was taken).
  EXPECT_EQ(1u, device_->views().getMapViewCount());
  EXPECT_EQ(std::vector<uint32_t>({7}), Bound(0));
  EXPECT_EQ(1u, controller_.getNextEngineId());

  // Not initialised comes first of all.
  CZvOrvoController idle;
  error = 99;
  EXPECT_EQ(0u, idle.createMapView(nullptr, nullptr, 9, CtrlViewParam(), &error));
  EXPECT_EQ(kCreateViewNotInitialized, error);
  // The error out-parameter is optional.
  EXPECT_EQ(0u, idle.createMapView(nullptr, nullptr, 0, CtrlViewParam(), nullptr));
}

TEST_F(MapControllerTest, ViewsTakeEngineIdsFromOneAndBindToTheirDevice) {
  int32_t error = 99;
  EXPECT_EQ(1u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(), &error));
  EXPECT_EQ(kCreateViewOk, error);
  EXPECT_EQ(2u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(), nullptr));
  EXPECT_EQ(std::vector<uint32_t>({1, 2}), Bound(0));
  EXPECT_EQ(0, controller_.findDeviceOfEngine(2));
  EXPECT_EQ(-1, controller_.findDeviceOfEngine(3));

  // The view carries its engine, device and the device's threads, and the
  // density and DPI states of its device.
  vitrel::SmartPtr<CMapView> view = device_->views().findMapView(2);
  ASSERT_NE(nullptr, view.Get());
  EXPECT_EQ(0, view->getDeviceId());
  EXPECT_EQ(device_->threads().glThreadId(), view->getInitParam().glThreadId);
  EXPECT_EQ(device_->threads().logicalThreadId(), view->getInitParam().logicThreadId);
  // Its posture starts at the initial centre, zoom 3, projection centred.
  if (CMapPostureImpl* posture = view->parts().postures.getMapPosture()) {
    double x = 0.0;
    double y = 0.0;
    EXPECT_TRUE(posture->getMapCenter(x, y));
    EXPECT_DOUBLE_EQ(211642156.0, x);
    EXPECT_DOUBLE_EQ(105354703.0, y);
    EXPECT_FLOAT_EQ(3.0f, posture->getZoomLevel());
    float px = 0.0f;
    float py = 0.0f;
    posture->getProjectionCenter(px, py);
    EXPECT_FLOAT_EQ(32.0f, px);
    EXPECT_FLOAT_EQ(24.0f, py);
  } else {
    ADD_FAILURE() << "no posture";
  }
  if (vitrel::StateMachine* states = view->getStateMachine()) {
    if (states->IsValidId(vitrel::kStateTableFloat, vitrel::kFloatStateDensity)) {
      EXPECT_FLOAT_EQ(2.0f, states->GetFloat(vitrel::kFloatStateDensity));
    }
    if (states->IsValidId(vitrel::kStateTableFloat, vitrel::kFloatStateDpi)) {
      EXPECT_FLOAT_EQ(1.0f, states->GetFloat(vitrel::kFloatStateDpi));
    }
  }
  view = nullptr;

  // Tables of a view without names of its own: the defaults, each "%s_25".
  EXPECT_EQ(std::vector<std::string>({"view:config_1_25", "0:mapprofile_1_25", "1:laneprofile_1_25"}),
            std::vector<std::string>(controller_.tables.begin(), controller_.tables.begin() + 3));
  controller_.tables.clear();
  MapViewCreateParam named = CtrlViewParam();
  named.configName = "night";
  named.laneProfileName = "lanes";
  EXPECT_EQ(3u, controller_.createMapView(nullptr, nullptr, 0, named, nullptr));
  EXPECT_EQ(std::vector<std::string>({"view:config_1_25", "0:night_25", "1:lanes_25"}), controller_.tables);

  // Destruction unbinds the engine; an unknown engine is refused.
  EXPECT_TRUE(controller_.destroyMapView(1));
  EXPECT_FALSE(controller_.destroyMapView(1));
  EXPECT_FALSE(controller_.destroyMapView(42));
  EXPECT_EQ(std::vector<uint32_t>({2, 3}), Bound(0));
  EXPECT_EQ(nullptr, device_->views().findMapView(1).Get());
  EXPECT_EQ(2u, device_->views().getMapViewCount());
}

TEST_F(MapControllerTest, AConfigurationTableFailureTakesTheAttachedViewAway) {
  maptest::MapLogCapture& log = log_;
  log.Clear();
  const char* required[] = {"config_1_25", "mapprofile_1_25"};
  for (const char* table : required) {
    controller_.failing = table;
    int32_t error = 99;
    EXPECT_EQ(0u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(9), &error)) << table;
    EXPECT_EQ(kCreateViewConfigFailed, error) << table;
    // Neither attached nor bound: the engine id is free again.
    EXPECT_EQ(0u, device_->views().getMapViewCount()) << table;
    EXPECT_EQ(nullptr, device_->views().findMapView(9).Get()) << table;
    EXPECT_TRUE(Bound(0).empty()) << table;
  }
  EXPECT_EQ(1, log.Count("load config fail."));
  EXPECT_EQ(1, log.Count("load mapprofile fail."));

  // The lane table is optional.
  controller_.failing = "laneprofile_1_25";
  int32_t error = 99;
  EXPECT_EQ(9u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(9), &error));
  EXPECT_EQ(kCreateViewOk, error);
  EXPECT_EQ(1, log.Count("load laneProfile fail."));
  EXPECT_EQ(std::vector<uint32_t>({9}), Bound(0));
}

// A device whose eight engine slots are taken refuses the binding late, after
// the view was attached: the view goes again and no orphan stays.
TEST_F(MapControllerTest, ARefusedBindingTakesTheAttachedViewAway) {
  CDevicesOperatorImpl* facet = controller_.getDevicesOperator();
  for (int32_t engine = 100; engine < 100 + kMaxEnginesPerDevice; ++engine) {
    ASSERT_TRUE(facet->bindMapEngineToDevice(0, engine, false));
  }
  int32_t error = 99;
  EXPECT_EQ(0u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(9), &error));
  EXPECT_EQ(kCreateViewConfigFailed, error);
  EXPECT_EQ(nullptr, device_->views().findMapView(9).Get());
  EXPECT_EQ(0u, device_->views().getMapViewCount());
  EXPECT_EQ(-1, controller_.findDeviceOfEngine(9));
}

// A new surface drops the taps and long presses its views still hold (they
// point at places on the old surface); a size change alone keeps them.
TEST_F(MapControllerTest, ANewSurfaceDropsThePendingTapsOfItsViews) {
  ASSERT_EQ(4u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(4), nullptr));
  vitrel::SmartPtr<CMapView> view = device_->views().findMapView(4);
  ASSERT_NE(nullptr, view.Get());
  CMapMessageManager* messages = view->getMessageManager();
  ASSERT_NE(nullptr, messages);
  const int64_t gestures = messages->getRemoveTime(MapMessageTypeGesture);
  const int64_t clicks = messages->getRemoveTime(MapMessageTypeClick);
  const int64_t presses = messages->getRemoveTime(MapMessageTypeLongPress);
  EGLSurfaceParam param;
  param.deviceId = 0;
  param.width = 80;
  param.height = 60;

  param.isNew = 0;
  controller_.getDeviceEventDelegate()->onSurfaceSizeUpdate(param);
  EXPECT_EQ(clicks, messages->getRemoveTime(MapMessageTypeClick));
  EXPECT_EQ(presses, messages->getRemoveTime(MapMessageTypeLongPress));

  param.isNew = 1;
  const int64_t before = qtk::MonotonicMicros();
  controller_.getDeviceEventDelegate()->onSurfaceSizeUpdate(param);
  EXPECT_GE(messages->getRemoveTime(MapMessageTypeClick), before);
  EXPECT_GE(messages->getRemoveTime(MapMessageTypeLongPress), before);
  EXPECT_EQ(gestures, messages->getRemoveTime(MapMessageTypeGesture)) << "other messages stay";

  param.deviceId = 5;  // no such device
  controller_.getDeviceEventDelegate()->onSurfaceSizeUpdate(param);
}

// A surface size change reaches every map view of the device: each follows
// the new size on its own logic queue (the two maps of the device cover the
// surface); an empty size reaches none.
TEST_F(MapControllerTest, EveryViewOfTheDeviceFollowsItsSurfaceSize) {
  ASSERT_EQ(4u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(4), nullptr));
  ASSERT_EQ(5u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(5), nullptr));
  std::vector<vitrel::SmartPtr<CMapView>> views = {device_->views().findMapView(4), device_->views().findMapView(5)};
  for (const auto& view : views) ASSERT_NE(nullptr, view.Get());
  EGLSurfaceParam param;
  param.deviceId = 0;
  param.isNew = 0;
  controller_.getDeviceEventDelegate()->onSurfaceSizeUpdate(param);  // 0 x 0: refused
  param.width = 80;
  param.height = 60;
  controller_.getDeviceEventDelegate()->onSurfaceSizeUpdate(param);
  auto followed = [&views]() {
    for (const auto& view : views) {
      const MapViewportParam viewport = view->parts().viewportState.getViewport();
      if (viewport.width != 80 || viewport.height != 60 || viewport.screenWidth != 80 || viewport.screenHeight != 60) {
        return false;
      }
    }
    return true;
  };
  // The posts run on the device's logic thread.
  engine_test::WaitUntil(followed, std::chrono::seconds(60));
  EXPECT_TRUE(followed());
  EXPECT_EQ(2, log_.Count("surface size 0x0 refused"));
}

TEST_F(MapControllerTest, LifeCycleAndDevices) {
  // A second initialize changes nothing.
  CRenderOperatorImpl* op = controller_.getRenderOperator();
  ASSERT_NE(nullptr, op);
  EXPECT_FALSE(controller_.initialize(MapEnv()));
  EXPECT_EQ(op, controller_.getRenderOperator());
  EXPECT_EQ(op, device_->frame().getRenderOperator());

  // Eight more devices fit, the tenth is refused.
  for (EGLDeviceID id = 1; id < kMaxRenderDevices; ++id) EXPECT_EQ(id, controller_.createDevice(DeviceCreateParam()));
  EXPECT_EQ(-1, controller_.createDevice(DeviceCreateParam()));
  EGLDeviceID ids[kMaxRenderDevices];
  EXPECT_EQ(kMaxRenderDevices, controller_.getDeviceIds(ids, kMaxRenderDevices));

  EXPECT_EQ(1u, controller_.createMapView(nullptr, nullptr, 4, CtrlViewParam(), nullptr));
  EXPECT_EQ(4, controller_.findDeviceOfEngine(1));

  // unInitialize takes every device and view; the engine ids start again.
  device_ = nullptr;
  EXPECT_TRUE(controller_.unInitialize());
  EXPECT_FALSE(controller_.unInitialize());
  EXPECT_EQ(0, controller_.getDeviceIds(ids, kMaxRenderDevices));
  EXPECT_EQ(-1, controller_.findDeviceOfEngine(1));
  EXPECT_EQ(nullptr, controller_.getRenderOperator());
  int32_t error = 0;
  EXPECT_EQ(0u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(), &error));
  EXPECT_EQ(kCreateViewNotInitialized, error);
  ASSERT_TRUE(controller_.initialize(MapEnv()));
  EXPECT_EQ(1u, controller_.getNextEngineId());
}

TEST(MapControllerAdapterTest, InitialiseHandsTheHostObjectsOverOnlyWhenTheControllerStarts) {
  CZvOrvoController controller;
  CMapControllerAdapter adapter(&controller);
  // Opaque host objects: only kept, never called here.
  orvo_app::IPerfSchedule* center = reinterpret_cast<orvo_app::IPerfSchedule*>(static_cast<uintptr_t>(0x40));
  data_engine::DataProvider* data = reinterpret_cast<data_engine::DataProvider*>(static_cast<uintptr_t>(0x80));
  MapControllerAdapterInit init;
  init.perfScheduleCenter = center;
  init.dataService = data;
  ASSERT_TRUE(adapter.initialize(init));
  EXPECT_EQ(center, controller.perf().getPerfScheduleWrapper()->getScheduleCenter());
  EXPECT_EQ(data, controller.getDataService());
  // The controller refuses a second start: nothing is handed over.
  EXPECT_FALSE(adapter.initialize(MapControllerAdapterInit()));
  EXPECT_EQ(center, controller.perf().getPerfScheduleWrapper()->getScheduleCenter());
  EXPECT_EQ(data, controller.getDataService());
  controller.setDataService(nullptr);
  EXPECT_TRUE(adapter.unInitialize());
}

TEST(MapControllerEnvTest, TheEnvironmentBundleLivesFromInitialiseToUninitialise) {
  CZvOrvoController controller;
  EXPECT_EQ(nullptr, controller.getControllerEnv());
  MapEnv env;
  env.mapDataPath = "/tmp/ctrl-env-data";
  ASSERT_TRUE(controller.initialize(env));
  MapControllerEnv* bundle = controller.getControllerEnv();
  ASSERT_NE(nullptr, bundle);
  // The inner environment took the engine environment's data path.
  EXPECT_EQ(env.mapDataPath, bundle->innerEnv().GetResourceDirectory());
  EXPECT_NE(nullptr, bundle->dataAccess());
  EXPECT_NE(nullptr, bundle->configManager());
  EXPECT_TRUE(controller.unInitialize());
  EXPECT_EQ(nullptr, controller.getControllerEnv());
}

// A view reads its map configuration from its resource directory: the one
// the host names in the create parameters, else the engine environment's
// map data path.
TEST(MapControllerEnvTest, AViewsResourceDirectoryIsTheHostsElseTheMapDataPath) {
  maptest::MapLogCapture log;
  CtrlTablesController controller;
  MapEnv env;
  env.mapDataPath = "/tmp/ctrl-view-res/map/";
  ASSERT_TRUE(controller.initialize(env));
  ASSERT_EQ(0, controller.createDevice(DeviceCreateParam()));
  RenderDeviceWrap device = controller.getDevicesManager().GetDevice(0);
  ASSERT_NE(nullptr, device.Get());
  MapViewCreateParam named = CtrlViewParam(6);
  named.resPath = "/host/res";
  ASSERT_EQ(5u, controller.createMapView(nullptr, nullptr, 0, CtrlViewParam(5), nullptr));
  ASSERT_EQ(6u, controller.createMapView(nullptr, nullptr, 0, named, nullptr));
  const std::pair<int32_t, std::string> expected[] = {{5, env.mapDataPath}, {6, "/host/res"}};
  for (const auto& e : expected) {
    vitrel::SmartPtr<CMapView> view = device->views().findMapView(e.first);
    ASSERT_NE(nullptr, view.Get()) << e.first;
    EXPECT_EQ(e.second, view->getInitParam().resPath) << e.first;
    ASSERT_NE(nullptr, view->getFramework()) << e.first;
    EXPECT_EQ(e.second, view->getFramework()->GetInnerMapEnv()->GetResourceDirectory()) << e.first;
  }
  device = nullptr;
  EXPECT_TRUE(controller.unInitialize());
}

// A cloud-configuration service that notes its subscriptions.
class CtrlCloudService : public orvo_app::ICloudConfigService {
 public:
  bool getDefaultValue(const char* section, std::string* text) override {
    calls.push_back(std::string("get ") + section);
    if (document.empty()) return false;
    *text = document;
    return true;
  }
  bool subscribe(const char* section, orvo_app::ICloudConfigListener* given, int32_t extra) override {
    calls.push_back(std::string("subscribe ") + section + " " + std::to_string(extra));
    listener = given;
    return true;
  }
  bool unsubscribe(orvo_app::ICloudConfigListener* given) override {
    calls.push_back(given == listener ? "unsubscribe" : "unsubscribe of another listener");
    return true;
  }
  std::string document;
  std::vector<std::string> calls;
  orvo_app::ICloudConfigListener* listener = nullptr;
};

TEST(MapControllerCloudTest, TheCloudConfigurationIsLoadedAndFollowedWhileInitialised) {
  CtrlCloudService service;
  service.document = "{\"maxRecordGLErrorCount\": 3}";
  MapEnv env;
  env.cloudConfigSwitch = true;
  env.cloudConfigService = &service;
  CZvOrvoController controller;
  EXPECT_EQ(nullptr, controller.getCloudConfig());
  ASSERT_TRUE(controller.initialize(env));
  ASSERT_NE(nullptr, controller.getCloudConfig());
  EXPECT_TRUE(controller.getCloudConfig()->isCloudSwitchOn());
  // The section's values reach the controller (its GPU error log limit).
  EXPECT_EQ(3, controller.getCloudConfig()->maxRecordGLErrorCount);
  ASSERT_NE(nullptr, service.listener);
  ASSERT_FALSE(service.calls.empty());
  EXPECT_EQ("subscribe engine_render 296", service.calls.back());
  EXPECT_TRUE(controller.unInitialize());
  EXPECT_EQ("unsubscribe", service.calls.back());
  EXPECT_EQ(nullptr, controller.getCloudConfig());

  // Without a service nothing is subscribed and initialisation goes on.
  maptest::MapLogCapture log;
  ASSERT_TRUE(controller.initialize(MapEnv()));
  EXPECT_EQ(1, log.Count("m_cloudService is NULL"));
}

TEST(MapControllerPoiLayoutTest, InitializeMakesThePoiLayoutCacheOverTheMapDataDirectory) {
  qtk_test::TempDir dir("ctrl-poi-layout");
  MapEnv env;
  env.mapDataPath = dir.path();
  CZvOrvoController controller;
  EXPECT_EQ(nullptr, controller.getPoiLayoutCache());
  ASSERT_TRUE(controller.initialize(env));
  PoiLayoutCache* cache = controller.getPoiLayoutCache();
  ASSERT_NE(nullptr, cache);
  cache->Init(nullptr, "view1");
  for (uint64_t id = 1; id <= PoiLayoutCache::kFlushBatch; ++id) {
    cache->Put(id, poi_layout_test::MakeLayout().Get());
  }
  EXPECT_TRUE(cache->NeedsFlush());
  const std::string file = dir / cache->FileName();
  // What the views left pending is written when the controller goes.
  EXPECT_TRUE(controller.unInitialize());
  EXPECT_EQ(nullptr, controller.getPoiLayoutCache());
  FILE* f = fopen(file.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  fclose(f);

  // Without a map data directory there is no storage.
  ASSERT_TRUE(controller.initialize(MapEnv()));
  EXPECT_FALSE(controller.getPoiLayoutCache()->NeedsFlush());
}

TEST(MapControllerPoiLayoutTest, AViewFrameworkInitialisesAndFlushesTheControllersCache) {
  qtk_test::TempDir dir("ctrl-poi-layout-view");
  MapEnv env;
  env.mapDataPath = dir.path();
  CZvOrvoController controller;
  ASSERT_TRUE(controller.initialize(env));
  PoiLayoutCache* cache = controller.getPoiLayoutCache();
  ASSERT_NE(nullptr, cache);
  {
    vitrel::Framework render;
    render.GetStateMachine()->SetupEntries();
    CZvFrameworkStartParam start;
    start.engineId = 31;
    CZvOrvoFramework framework(start, dir.path(), &render, nullptr);
    // Without a cache the frame does nothing with it.
    framework.ServePoiLayoutCache();
    EXPECT_FALSE(cache->IsInitialised());

    framework.SetPoiLayoutCache(cache);
    framework.ServePoiLayoutCache();
    ASSERT_TRUE(cache->IsInitialised());
    const std::string file = dir / cache->FileName();
    EXPECT_EQ(0u, cache->FileName().find("poilayoutpers_"));
    // Seven pending layouts stay pending; the eighth makes the frame write
    // them out.
    for (uint64_t id = 1; id < PoiLayoutCache::kFlushBatch; ++id) cache->Put(id, poi_layout_test::MakeLayout().Get());
    framework.ServePoiLayoutCache();
    EXPECT_FALSE(cache->NeedsFlush());
    cache->Put(PoiLayoutCache::kFlushBatch, poi_layout_test::MakeLayout().Get());
    EXPECT_TRUE(cache->NeedsFlush());
    framework.ServePoiLayoutCache();
    EXPECT_FALSE(cache->NeedsFlush());
    FILE* f = fopen(file.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    fclose(f);
    framework.Destroy();
  }
  EXPECT_TRUE(controller.unInitialize());
}

// A statistics service that keeps what it is given.
class CtrlStatisticsEvent : public orvo_app::IStatisticsEvent {
 public:
  void setMainType(int32_t type) override { mainType = type; }
  void setSubType(int32_t type) override { subType = type; }
  void setHeader(int64_t) override {}
  void addText(const char* key, const char* text) override { fields.push_back(std::string(key) + "=" + text); }
  void addInt(const char* key, int64_t value) override {
    fields.push_back(std::string(key) + "=" + std::to_string(value));
  }
  bool hasData() const override { return !fields.empty(); }
  int32_t mainType = 0;
  int32_t subType = 0;
  std::vector<std::string> fields;
};

class CtrlStatisticsService : public orvo_app::IStatisticsService {
 public:
  bool isEnabled(int32_t mainType, int32_t subType) override { return enabled && mainType == 12 && subType == 13; }
  orvo_app::IStatisticsEvent* createEvent() override { return new CtrlStatisticsEvent(); }
  void submitEvent(orvo_app::IStatisticsEvent* event) override {
    submitted.push_back(*static_cast<CtrlStatisticsEvent*>(event));
    delete event;
  }
  void dropEvent(orvo_app::IStatisticsEvent* event) override {
    ++dropped;
    delete event;
  }
  orvo_app::IStatisticsContext* acquireContext() override { return nullptr; }
  void releaseContext(orvo_app::IStatisticsContext*) override {}
  bool enabled = true;
  std::vector<CtrlStatisticsEvent> submitted;
  int dropped = 0;
};

// Business data of `type` the view's facet was sent.
int32_t CtrlSentBusinessData(CMapView* view, int32_t type) {
  IInterfaceBase* facet = view->getInterfaceInner(kFacetBusinessData);
  if (facet == nullptr) return -1;
  const int32_t count = static_cast<CMapBusinessDataOperatorImpl*>(facet)->getSentCount(type);
  facet->Release();
  return count;
}

TEST_F(MapControllerTest, ClearCachesReportsToTheStatisticsServiceWhenEnabled) {
  // Two bound views; each was told the network type when it was made.
  ASSERT_EQ(1u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(), nullptr));
  ASSERT_EQ(2u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(), nullptr));
  vitrel::SmartPtr<CMapView> views[] = {device_->views().findMapView(1), device_->views().findMapView(2)};
  for (const vitrel::SmartPtr<CMapView>& view : views) {
    ASSERT_NE(nullptr, view.Get());
    EXPECT_EQ(1, CtrlSentBusinessData(view.Get(), MAP_BUSINESSDATA_NETWORK_TYPE));
  }

  CtrlStatisticsService service;
  orvo_app::IStatisticsService* previous = orvo_app::SetStatisticsService(&service);
  EXPECT_TRUE(controller_.frameLoop().clearCaches());
  ASSERT_EQ(1u, service.submitted.size());
  EXPECT_EQ(12, service.submitted[0].mainType);
  EXPECT_EQ(13, service.submitted[0].subType);
  EXPECT_EQ(std::vector<std::string>({"clearcache=MAP_MAPCONTROLLER_BUSINESSDATA_CLEAR_CACHE"}),
            service.submitted[0].fields);
  // Each view: its cache database off and on again around the file clean.
  for (const vitrel::SmartPtr<CMapView>& view : views) {
    EXPECT_EQ(2, CtrlSentBusinessData(view.Get(), MAP_BUSINESSDATA_ON_OFF_DBLITE));
    EXPECT_EQ(1, CtrlSentBusinessData(view.Get(), MAP_BUSINESSDATA_CLEAN_OL_FILE_CACHE));
  }
  service.enabled = false;
  EXPECT_TRUE(controller_.frameLoop().clearCaches());
  EXPECT_EQ(1u, service.submitted.size());
  EXPECT_EQ(0, service.dropped);
  orvo_app::SetStatisticsService(nullptr);
  EXPECT_TRUE(controller_.frameLoop().clearCaches());
  orvo_app::SetStatisticsService(previous);
  EXPECT_EQ(6, CtrlSentBusinessData(views[0].Get(), MAP_BUSINESSDATA_ON_OFF_DBLITE));
}

// A font loader that answers nothing: the canvas views only hold it.
class CtrlSilentFontLoader : public glyph::FontLoader {
 public:
  static glyph::FontLoader* Create() { return new CtrlSilentFontLoader(); }
  bool loadGlyphMetrics(const glyph::GlyphDataRequest&, glyph::GlyphMetrics&) override { return false; }
  bool loadGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData&) override { return false; }
  bool loadFontMetrics(const glyph::FontMetricsRequest&, glyph::FontMetrics&) override { return false; }
};

TEST_F(MapControllerTest, CanvasViewsAreMadeForTheMapsOfItsDevicesAndReachTheWidgetOverlays) {
  // The process's normal glyph engine, as the engine container makes it
  // (kept for the program's life, as there).
  static std::unique_ptr<glyph::GlyphEngine> glyphEngine;
  if (glyph::GlyphEngine::getEngine(maco::kNormalGlyphEngineId) == nullptr) {
    glyphEngine = std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), maco::kNormalGlyphEngineId);
    glyphEngine->getDataLoader()->setFontLoaderCreator(&CtrlSilentFontLoader::Create, nullptr);
  }
  ASSERT_NE(nullptr, CanvasGlyphSource());
  ASSERT_EQ(7u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(7), nullptr));
  std::unique_ptr<canvas_2d::CanvasView> canvas = controller_.createCanvasView(7, 300, 200, "skarn");
  ASSERT_NE(nullptr, canvas);
  // Its text is measured and drawn with that engine's font loader.
  EXPECT_EQ(CanvasGlyphSource(), canvas->getDevice()->Glyphs().Source());
  EXPECT_EQ(7, canvas->getEngineId());
  EXPECT_EQ(300, canvas->getSize());
  EXPECT_EQ("skarn", canvas->getName());
  EXPECT_EQ(300, canvas->getViewport().width);
  EXPECT_EQ(200, canvas->getViewport().height);
  EXPECT_FLOAT_EQ(device_->surface().contextScale(), canvas->getScale());
  // The device holds it for its render thread (which attaches it to the
  // device's render system); given back, it leaves the device's list, and
  // the device tears it down and deletes it on that thread (here, without
  // a surface to render to, when the device goes: never attached, it holds
  // nothing of the render system and is deleted all the same).
  CCanvasViewManager* canvases = device_->viewTasks().getCanvasViewManager();
  ASSERT_NE(nullptr, canvases);
  EXPECT_EQ(1, canvases->getCanvasViewCount(0));
  EXPECT_FALSE(canvas->isInitialised());
  controller_.destroyCanvasView(std::move(canvas));
  EXPECT_EQ(0, canvases->getCanvasViewCount(0));
  EXPECT_EQ(nullptr, controller_.createCanvasView(8, 300, 200, "skarn")) << "no device holds engine 8";

  // A widget overlay added to the view makes its canvas view through the
  // controller in its first layout pass.
  vitrel::SmartPtr<CMapView> view = device_->views().findMapView(7);
  ASSERT_NE(nullptr, view.Get());
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays = GetMapOverlaysOperator(view.Get());
  ASSERT_NE(nullptr, overlays.Get());
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeWidget, false);
  ASSERT_TRUE(overlay);
  overlays->addOverlay(overlay);
  auto* widgets = static_cast<MapWidgetOverlay*>(overlay->getImpl());
  vitrel::LayoutParameter layout;
  widgets->Layout(&layout);
  ASSERT_NE(nullptr, widgets->getCanvasView());
  EXPECT_EQ(7, widgets->getCanvasView()->getEngineId());
  EXPECT_EQ(kWidgetCanvasSize, widgets->getCanvasView()->getSize());
  EXPECT_EQ(kWidgetCanvasName, widgets->getCanvasView()->getName());
  overlays->removeOverlay(overlay);
}

// A widget of a view asks for its pictures through the host's resource
// loader: a picture the host has becomes a canvas image of its size (and is
// shared by the next request without asking the host again); one the host
// does not have, or whose answer is not a whole RGBA image, fails and
// leaves no canvas image.
TEST_F(MapControllerTest, WidgetPicturesOfAViewComeThroughTheHostsResourceLoader) {
  CtrlPictureHost host;
  // 3 x 2 pixels in rows of 16 bytes (four bytes of padding a row).
  CtrlPictureHost::Answer car;
  car.width = 3;
  car.height = 2;
  car.rowBytes = 16;
  car.bytes.assign(16 + 12, 0x7F);
  host.answers["asset://widget/car.png"] = car;
  CtrlPictureHost::Answer shortRows = car;
  shortRows.bytes.resize(16 + 11);  // the last row one byte short
  host.answers["asset://widget/short.png"] = shortRows;
  CtrlPictureHost::Answer narrowStride = car;
  narrowStride.rowBytes = 8;  // less than a row's pixels
  host.answers["asset://widget/stride.png"] = narrowStride;
  CtrlPictureHost::Answer empty = car;
  empty.width = 0;
  host.answers["asset://widget/empty.png"] = empty;
  CtrlPictureHost::Answer bytesOnly = car;
  bytesOnly.resourceType = orvo_app::kResourceTypeBinary;
  host.answers["asset://widget/bytes.png"] = bytesOnly;
  CtrlPictureHost::Answer huge = car;
  huge.width = 70000;
  huge.rowBytes = 0;
  host.answers["asset://widget/huge.png"] = huge;
  controller_.setResourceLoader(&host);

  ASSERT_EQ(7u, controller_.createMapView(nullptr, nullptr, 0, CtrlViewParam(7), nullptr));
  vitrel::SmartPtr<CMapView> view = device_->views().findMapView(7);
  ASSERT_NE(nullptr, view.Get());
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays = GetMapOverlaysOperator(view.Get());
  ASSERT_NE(nullptr, overlays.Get());
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeWidget, false);
  ASSERT_TRUE(overlay);
  overlays->addOverlay(overlay);
  auto* widgets = static_cast<MapWidgetOverlay*>(overlay->getImpl());
  vitrel::LayoutParameter layout;
  widgets->Layout(&layout);
  canvas_2d::ICanvasContext* context = widgets->getCanvasContext();
  ASSERT_NE(nullptr, context);

  auto picture = [](const char* uri) {
    WidgetTexParam in;
    in.uri = uri;
    in.jsCtx = 1;
    return in;
  };
  MapWidgetTexParam got;
  ASSERT_TRUE(widgets->getWidgetImg(context, picture("asset://widget/car.png"), got));
  EXPECT_NE(0, got.textureID);
  EXPECT_EQ(3, got.imageWidth);
  EXPECT_EQ(2, got.imageHeight);
  ASSERT_TRUE(got.image);
  EXPECT_EQ(std::vector<uint8_t>(24, 0x7F), got.image->pixels) << "tight rows without the padding";
  MapWidgetTexParam again;
  ASSERT_TRUE(widgets->getWidgetImg(context, picture("asset://widget/car.png"), again));
  EXPECT_EQ(got.textureID, again.textureID);
  EXPECT_EQ(1u, host.asked.size()) << "the second request is served from the cache";

  for (const char* uri : {"asset://widget/none.png", "asset://widget/short.png", "asset://widget/stride.png",
                          "asset://widget/empty.png", "asset://widget/bytes.png", "asset://widget/huge.png"}) {
    MapWidgetTexParam failed;
    EXPECT_FALSE(widgets->getWidgetImg(context, picture(uri), failed)) << uri;
    EXPECT_EQ(0, failed.textureID) << uri;
  }
  EXPECT_EQ(1u, widgets->getCachedImageCount());
  widgets->delWidgetImg(context, again);
  widgets->delWidgetImg(context, got);
  EXPECT_EQ(0u, widgets->getCachedImageCount());
  overlays->removeOverlay(overlay);
  controller_.setResourceLoader(nullptr);
}

// The view's configuration loads; the map profile is the controller's own
// loading.
class CtrlProfileController : public CZvOrvoController {
 protected:
  bool SetConfigTable(CMapView*, const std::string&) override { return true; }
};

// A map profile of the host in the view's resource directory, named as the
// view loads it, is the view's profile when the style service has none;
// one that does not read, is too large or whose name would leave the
// directory gives the built-in profile.
TEST(MapControllerTablesTest, AMapProfileOfTheResourceDirectoryIsTheViewsProfile) {
  maptest::MapLogCapture log;
  qtk_test::TempDir dir("ctrl-profile");
  const uint32_t indoor = DefaultProfileContent() | (uint32_t{1} << 6);
  auto write = [&](const std::string& name, const std::string& text) {
    FILE* file = fopen((dir / (name + kMapProfileFileSuffix)).c_str(), "wb");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(text.size(), fwrite(text.data(), 1, text.size(), file));
    ASSERT_EQ(0, fclose(file));
  };
  write(VersionedConfigTableName("mapprofile_1"), MapProfileDocumentWithContent(indoor));
  write(VersionedConfigTableName("broken"), "{\"CONFIG_TYPE_CONTENT\": [");
  write(VersionedConfigTableName("large"),
        MapProfileDocumentWithContent(indoor) + std::string(static_cast<size_t>(kMapProfileMaxFileBytes), ' '));
  struct Case {
    const char* configName;
    uint32_t content;
  };
  const Case cases[] = {
      {"", indoor},  // the default name
      {"mapprofile_1", indoor},
      {"broken", DefaultProfileContent()},
      {"large", DefaultProfileContent()},
      {"../ctrl-profile/mapprofile_1", DefaultProfileContent()},
      {"absent", DefaultProfileContent()},
  };
  CtrlProfileController controller;
  ASSERT_TRUE(controller.initialize(MapEnv()));
  DeviceCreateParam device;
  ASSERT_EQ(0, controller.createDevice(device));
  uint32_t engine = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configName);
    MapViewCreateParam param = CtrlViewParam(static_cast<int32_t>(engine));
    param.resPath = dir.path();
    param.configName = c.configName;
    ASSERT_EQ(engine, controller.createMapView(nullptr, nullptr, 0, param, nullptr));
    vitrel::SmartPtr<CMapView> view = controller.getDevicesManager().GetDevice(0)->views().findMapView(engine);
    ASSERT_NE(nullptr, view.Get());
    CZvConfigManager* config = view->parts().config.GetFrameworkEnv()->GetConfigWriter().GetConfigManager();
    ASSERT_NE(nullptr, config);
    EXPECT_EQ(c.content, config->GetContentMask(config->GetCurrentSet()));
    // The view's container must be its last owner when the logic thread
    // takes the view down: the test lets go of it first.
    view = nullptr;
    EXPECT_TRUE(controller.destroyMapView(engine));
    ++engine;
  }
  controller.unInitialize();
}

// The lane profile is global table 1: "laneprofile_1" with the tables'
// version when the parameters name none, from the host's file of that name;
// without one the view logs the failure and starts, the map profile its
// current table.
// The log capture outlives the controller: the device's logic thread logs
// while a view goes, and a capture that left before the threads stop would
// take those lines into a destroyed list.
TEST(MapControllerTablesTest, TheLaneProfileIsTableOneAndOptional) {
  qtk_test::TempDir dir("ctrl-lane-profile");
  const uint32_t laneContent = uint32_t{1} << 3;
  const std::string text = MapProfileDocumentWithContent(laneContent);
  FILE* file = fopen((dir / (VersionedConfigTableName("laneprofile_1") + kMapProfileFileSuffix)).c_str(), "wb");
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(text.size(), fwrite(text.data(), 1, text.size(), file));
  ASSERT_EQ(0, fclose(file));
  struct Case {
    const char* laneProfileName;
    uint32_t laneContent;
    int32_t failures;
  };
  const Case cases[] = {{"", laneContent, 0}, {"absent", 0, 1}};
  maptest::MapLogCapture log;
  CtrlProfileController controller;
  ASSERT_TRUE(controller.initialize(MapEnv()));
  ASSERT_EQ(0, controller.createDevice(DeviceCreateParam()));
  uint32_t engine = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.laneProfileName);
    log.Clear();
    MapViewCreateParam param = CtrlViewParam(static_cast<int32_t>(engine));
    param.resPath = dir.path();
    param.laneProfileName = c.laneProfileName;
    ASSERT_EQ(engine, controller.createMapView(nullptr, nullptr, 0, param, nullptr));
    EXPECT_EQ(c.failures, log.Count("load laneProfile fail."));
    vitrel::SmartPtr<CMapView> view = controller.getDevicesManager().GetDevice(0)->views().findMapView(engine);
    ASSERT_NE(nullptr, view.Get());
    CZvConfigManager* config = view->parts().config.GetFrameworkEnv()->GetConfigWriter().GetConfigManager();
    ASSERT_NE(nullptr, config);
    EXPECT_EQ(kCtrlMapProfileTable, config->GetCurrentSet());
    EXPECT_EQ(c.laneContent, config->GetContentMask(kCtrlLaneProfileTable));
    EXPECT_EQ(DefaultProfileContent(), config->GetContentMask(kCtrlMapProfileTable));
    view = nullptr;
    EXPECT_TRUE(controller.destroyMapView(engine));
    ++engine;
  }
  controller.unInitialize();
}

// The views' smart maps keep their tiled layers' tiles in the controller's
// stores: store type 78 in the map data directory's "smart_tiles" folder.
TEST(MapControllerSmartTilesTest, ViewsGetTheSmartTileStoreOfTheMapDataDirectory) {
  qtk_test::TempDir dir("ctrl-smart-tiles");
  MapEnv env;
  env.mapDataPath = dir.path();
  CZvOrvoController controller;
  ASSERT_TRUE(controller.initialize(env));
  ASSERT_EQ(0, controller.createDevice(DeviceCreateParam()));
  RenderDeviceWrap device = controller.getDevicesManager().GetDevice(0);
  ASSERT_NE(nullptr, device.Get());
  ASSERT_EQ(5u, controller.createMapView(nullptr, nullptr, 0, CtrlViewParam(5), nullptr));
  vitrel::SmartPtr<CMapView> view = device->views().findMapView(5);
  ASSERT_NE(nullptr, view.Get());
  orvo_app::IAppStorage* store = view->parts().resources.getSmartTileStore();
  ASSERT_NE(nullptr, store);
  const std::string tiles = dir / "smart_tiles";
  EXPECT_TRUE(qtk::IsDirectory(tiles.c_str()));
  EXPECT_EQ(tiles, store->GetStoreDirectory(orvo_app::kStoreTypeSmartTile));
  // A tile written there reads back.
  const std::string tile = "tile";
  std::map<uint64_t, orvo_app::StoreBytes> entries;
  entries[7] = {tile.data(), static_cast<uint32_t>(tile.size())};
  ASSERT_TRUE(store->WriteBatch(orvo_app::kStoreTypeSmartTile, "9100.kpz", entries));
  void* bytes = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(store->ReadBlob(orvo_app::kStoreTypeSmartTile, "9100.kpz", 7, &bytes, &size));
  EXPECT_EQ(tile, std::string(static_cast<const char*>(bytes), size));
  free(bytes);
  view = nullptr;
  device = nullptr;
  EXPECT_TRUE(controller.unInitialize());
}

}  // namespace
}  // namespace veld
