// The map view object: what it builds on a device and the order it tears it
// down in, its facets by id, the dpi-derived map scale, the render string
// restore on older systems, posting through the device and the alive flag.
#include "map_modules/framework/view/map_view.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/host_file_store.h"
#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/map_engine_dumps.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/components/map_skeleton_component_cache.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/device/tests/map_host_proxy.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/smart_touch/smart_message_proxy.h"
#include "map_modules/framework/view/animation/map_json_create_animations.h"
#include "map_modules/framework/view/frame/fluency_statistics.h"
#include "map_modules/framework/view/frame/map_view_fps_controller.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "map_modules/framework/view/map_view_json_animations.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "platform/properties.h"
#include "qtk/clock.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework_service_keys.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/pipeline/base_view.h"
#include "smartmap/service/smart_map_controller.h"
#include "smartmap/service/smart_scene_node.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/cloud/style_load_async_task.h"
#include "style/framework/map_style_controler_impl.h"
#include "style/framework/zv_style_framework.h"

namespace {

using egl_test::LogCollector;

// A file store holding one file in memory and counting reads.
class ViewFileStore : public HostFileStore {
 public:
  bool read(int32_t module, const char* name, int32_t, void** data, int64_t* length) override {
    ++reads;
    lastModule = module;
    lastName = name != nullptr ? name : "";
    if (!exists) return false;
    *data = malloc(content.size());
    memcpy(*data, content.data(), content.size());
    *length = static_cast<int64_t>(content.size());
    return true;
  }
  bool write(int32_t, const char*, int32_t, void* data, int64_t, bool handOver) override {
    if (handOver) free(data);
    return true;
  }
  bool exists = true;
  std::string content;
  int reads = 0;
  int32_t lastModule = 0;
  std::string lastName;
};

uint64_t ViewTestThreadId() { return orvo_app::GetMessageThreadFactory()->currentThreadId(); }

// A device in single-thread mode on the test thread, a base view with a
// running framework, and the parameters of one view.
class MapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearSystemProperty("ro.build.version.sdk");
    device_ = new veld::CGLRenderDevice(0, true, true, nullptr, veld::kVendorOpenGLES3, false, false);
    device_->initThreads(&host_, veld::kThreadModeProxy, nullptr, orvo_app::CurrentKernelThreadId());
    base_ = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    base_->GetFramework()->GetStateMachine()->SetupEntries();
    ASSERT_TRUE(base_->Init());
    param_.engineId = 7;
    param_.deviceId = 0;
    param_.screenWidth = 1080;
    param_.screenHeight = 1920;
    param_.width = 1080;
    param_.height = 1920;
    param_.glThreadId = ViewTestThreadId();
    param_.logicThreadId = ViewTestThreadId() + 1;
    attr_.dpi = 480;
    attr_.density = 3.0f;
    attr_.viewportDensity = 2.5f;
  }
  void TearDown() override {
    SetHostFileStore(nullptr);
    platform::ClearSystemProperty("ro.build.version.sdk");
    if (base_) base_->Shutdown();
    base_ = nullptr;
    device_->Release();
  }

  veld::CMapView* NewView() {
    return new veld::CMapView(base_.Get(), nullptr, &attr_, &param_, &resources_,
                              device_->threads().getThreadMessageProxy(), device_->frame().getRenderOperator(),
                              nullptr);
  }

  veld::maptest::QueuedHostProxy host_;
  veld::CGLRenderDevice* device_ = nullptr;
  vitrel::SmartPtr<vitrel::BaseView> base_;
  veld::MapViewInitParam param_;
  veld::DeviceAttr attr_;
  veld::MapViewResourceManager resources_;
};

// The "~Name" lines the view's objects write as they go, in order.
std::vector<std::string> DestructionLines(LogCollector* log) {
  std::vector<std::string> names;
  for (const LogCollector::Line& line : log->Lines()) {
    if (line.tag != "lifecycle") continue;
    size_t tilde = line.text.find("]~");
    if (tilde == std::string::npos) continue;
    std::string name = line.text.substr(tilde + 1);
    size_t end = name.find(' ');
    names.push_back(end == std::string::npos ? name : name.substr(0, end));
  }
  return names;
}

TEST_F(MapViewTest, ViewOnADeviceOwnsItsObjectsAndTearsThemDownInOrder) {
  int32_t tracesBefore = veld::GetLifecycleTraceCount(1);
  veld::CMapView* view = NewView();
  EXPECT_EQ(0, device_->addMapView(view));

  // Construction: everything the view owns exists and is linked.
  EXPECT_TRUE(view->isAlive());
  EXPECT_EQ(7, view->getEngineId());
  ASSERT_NE(nullptr, view->getFramework());
  CZvInnerMapEnv* env = view->getInnerMapEnv();
  EXPECT_EQ(device_->threads().getThreadMessageProxy(), env->getMessageProxy());
  EXPECT_EQ(view->parts().resources.getCollisionController(), env->getCollisionController());
  EXPECT_NE(nullptr, view->getMapGesture());
  EXPECT_NE(nullptr, view->parts().selector.get());
  EXPECT_NE(nullptr, view->parts().observerMgr.get());
  EXPECT_EQ(static_cast<veld::IMapCoreEventSink*>(view->parts().observerMgr.get()),
            view->getFramework()->GetHostSettings()->GetObserverMgr());
  EXPECT_NE(nullptr, view->parts().resources.getViewConfig());
  EXPECT_NE(nullptr, view->parts().frameStep.getFPSController());
  EXPECT_NE(nullptr, view->parts().frameStep.getFluency().getFluencyStatistics());
  EXPECT_NE(nullptr, view->getMessageBuilder());
  EXPECT_NE(nullptr, view->parts().postures.getMapPosture());
  EXPECT_NE(nullptr, view->parts().postures.getAnimationPosture());
  EXPECT_EQ(view->parts().postures.getMapPosture(), view->parts().postures.getPostureOperator()->getMapPosture());
  EXPECT_EQ(2.5f, view->parts().metrics.viewportDensity);
  vitrel::SmartPtr<vitrel::RegistryObject> animations =
      vitrel::ServiceTable(base_->GetFramework()).Find(veld::kSceneAnimationManagerService);
  EXPECT_NE(nullptr, dynamic_cast<veld::CMapSceneAnimationManager*>(animations.Get()));
  // Card labels find the view's animation manager there and it plays their
  // element animations through the view's animation controller.
  auto* cards = dynamic_cast<veld::CardElementAnimationService*>(animations.Get());
  ASSERT_NE(nullptr, cards);
  veld::CardElementAnimationSpec spec;
  spec.durationMs = 300;
  vitrel::SmartPtr<veld::CardElementAnimationOutputs> outputs;
  const uint32_t started = cards->StartElementAnimation(spec, &outputs);
  EXPECT_NE(0u, started);
  EXPECT_NE(nullptr, outputs.Get());
  cards->StopElementAnimation(started);
  outputs = nullptr;
  animations = nullptr;
  EXPECT_EQ(tracesBefore + 1, veld::GetLifecycleTraceCount(1));
  // Facets 8 and 11 to 16 are in place; 16 is the posture operator.
  for (int32_t id : {8, 11, 12, 13, 14, 15, 16}) {
    veld::IInterfaceBase* facet = view->getInterfaceInner(id);
    ASSERT_NE(nullptr, facet) << id;
    EXPECT_EQ(id, facet->getInterfaceId());
    facet->Release();
  }

  auto* style = new CMapStyle();
  view->parts().styling.setMapStyle(style);
  style->Release();             // the view holds the last reference
  std::string builtinDocument;  // empty: the map core default
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  ASSERT_TRUE(view->parts().resources.isReady());

  LogCollector log;
  // GL thread: the GPU side, then the logic thread deletes the view.
  view->parts().deviceHooks.onDestroyBegin();
  EXPECT_FALSE(view->isAlive());
  view->destroyResource();
  EXPECT_FALSE(view->parts().resources.isReady());
  EXPECT_EQ(nullptr, view->getInterfaceInner(veld::kFacetMessageManager));  // released by destroyResource
  EXPECT_TRUE(device_->removeMapView(7));
  view->Release();

  const std::vector<std::string> expected = {
      // destroyResource
      "~MapViewConfig", "~MapResourceCache", "~MapTextureCache", "~MapCollisionSystemProxy",
      "~CMapSceneAnimationManager", "~CZvLaneCollisionProxy", "~CZvTripCollisionProxy",
      // destructor
      // (the collision controller and its system proxy go before the
      // framework; the user parameters' map and globe camera controls go
      // with the framework)
      "~MapViewFPSController", "~LaneAvoidBlock", "~MapCollisionSystemProxy", "~CZvOrvoFramework",
      "~CZvMapCameraControl", "~CZvMapCameraControl", "~CMapGesture", "~MapViewSelector", "~MapViewProxyImpl",
      "~CZvMapCameraControl", "~MapViewObserverMgr", "~CMapStyle", "~MapViewCanvasPair", "~MapViewStateDumper",
      "~CMapView", "~FluencyStatistics"};
  EXPECT_EQ(expected, DestructionLines(&log));
}

TEST_F(MapViewTest, ViewDeletedWithoutDestroyResourceStillReleasesEverything) {
  LogCollector log;
  veld::CMapView* view = NewView();
  view->Release();
  const std::vector<std::string> expected = {"~MapViewFPSController",
                                             "~LaneAvoidBlock",
                                             "~MapCollisionSystemProxy",  // the controller's
                                             "~CZvOrvoFramework",
                                             "~CZvMapCameraControl",
                                             "~CZvMapCameraControl",
                                             "~CMapGesture",
                                             "~MapViewSelector",
                                             "~MapViewProxyImpl",
                                             "~CZvMapCameraControl",
                                             "~MapViewObserverMgr",
                                             "~MapViewCanvasPair",
                                             "~MapViewStateDumper",
                                             "~CMapView",
                                             "~FluencyStatistics",
                                             "~CZvLaneCollisionProxy",
                                             "~CZvTripCollisionProxy",
                                             "~MapCollisionSystemProxy",
                                             "~MapViewConfig"};
  EXPECT_EQ(expected, DestructionLines(&log));
}

// The code below the view finds the view's diagnostics and configuration
// side in its framework's service table by key. The table outlives a view
// that does not live in its base view: a view takes out only what it put
// in, and a view that could not put its own in (another view's were there)
// leaves the other's in place.
TEST_F(MapViewTest, TheServiceTableHandsOutTheViewsRolesWhileItLives) {
  const vitrel::ServiceTable services(base_->GetFramework());
  veld::CMapView* first = NewView();
  vitrel::SmartPtr<veld::IMapViewDiagnostics> diagnostics = services.Find(veld::kMapViewDiagnosticsService);
  vitrel::SmartPtr<veld::IMapConfigView> config = services.Find(veld::kMapConfigViewService);
  ASSERT_EQ(&first->parts().diagnostics, diagnostics.Get());
  ASSERT_EQ(&first->parts().config, config.Get());
  vitrel::SmartPtr<veld::MapSkeletonComponentCache> skeletons = services.Find(veld::kSkeletonComponentCacheService);
  ASSERT_NE(nullptr, skeletons.Get());
  // The configuration's side answers for its view.
  EXPECT_EQ(first->getStateMachine(), config->getStateMachine());
  EXPECT_EQ(first->getFramework()->GetUserParameter(), config->GetFrameworkEnv());
  EXPECT_EQ(first->parts().styling.getStyleService(), config->getStyleService());

  // A second view on the same framework finds the slots taken; its teardown
  // leaves the first view's roles.
  veld::CMapView* second = NewView();
  second->Release();
  EXPECT_EQ(diagnostics.Get(), services.Find(veld::kMapViewDiagnosticsService).Get());
  EXPECT_EQ(config.Get(), services.Find(veld::kMapConfigViewService).Get());
  EXPECT_EQ(skeletons.Get(), services.Find(veld::kSkeletonComponentCacheService).Get());

  // Once the first view is gone, the table hands out neither; what a caller
  // still holds stays a live object.
  first->Release();
  EXPECT_EQ(nullptr, services.Find(veld::kMapViewDiagnosticsService).Get());
  EXPECT_EQ(nullptr, services.Find(veld::kMapConfigViewService).Get());
  EXPECT_EQ(nullptr, services.Find(veld::kSkeletonComponentCacheService).Get());
  EXPECT_EQ(vitrel::kRefCountBias, diagnostics->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias, config->GetRefCount());
}

// A view made on a base view it does not live in may be held longer than
// the base view's creator holds the base view: the view's teardown still
// reaches the base view's framework (registries, states, render system), so
// the base view lasts until the view is gone, whether or not its creator
// shut it down and whether or not the view was initialised and destroyed on
// the GL side first.
TEST_F(MapViewTest, ViewHeldAfterItsBaseViewIsReleasedTearsDownOnALiveBaseView) {
  struct Case {
    bool shutDownFirst;
    bool initialised;
  };
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shut down " << c.shutDownFirst << ", initialised " << c.initialised);
    if (!base_) {
      base_ = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
      base_->GetFramework()->GetStateMachine()->SetupEntries();
      ASSERT_TRUE(base_->Init());
    }
    veld::CMapView* view = NewView();
    if (c.initialised) {
      std::string builtinDocument;  // empty: the map core default
      view->parts().setup.InitMapStateAndRes(builtinDocument);
      ASSERT_TRUE(view->parts().resources.isReady());
    }
    vitrel::BaseView* base = base_.Get();
    ASSERT_EQ(base, view->deviceSide().getBaseView());
    if (c.shutDownFirst) base_->Shutdown();
    base_ = nullptr;  // the creator lets go; the view still holds it
    EXPECT_EQ(vitrel::kRefCountBias, base->GetRefCount());
    EXPECT_EQ(base->GetFramework(), view->GetMapEnv());
    EXPECT_NE(nullptr, view->getStateMachine());
    if (c.initialised) {
      view->parts().deviceHooks.onDestroyBegin();
      view->destroyResource();
    }
    LogCollector log;
    view->Release();
    const std::vector<std::string> names = DestructionLines(&log);
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "~CMapView"));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "~CZvOrvoFramework"));
  }
}

TEST_F(MapViewTest, InterfaceInnerHandsOutFacetsWithANewReference) {
  veld::CMapView* view = NewView();
  // Empty entries and ids outside the table give null.
  for (int32_t id : {0, 1, 9, 10, -1, 17, 1 << 30}) EXPECT_EQ(nullptr, view->getInterfaceInner(id)) << id;

  veld::IInterfaceBase* manager = view->getInterfaceInner(veld::kFacetMessageManager);
  ASSERT_NE(nullptr, manager);
  const int32_t held = manager->GetRefCount();
  EXPECT_LT(vitrel::kRefCountBias, held);  // the table's and ours
  veld::IInterfaceBase* again = view->getInterfaceInner(veld::kFacetMessageManager);
  EXPECT_EQ(manager, again);
  EXPECT_EQ(held + 1, manager->GetRefCount());
  again->Release();

  // A view being destroyed still answers, with an error line.
  LogCollector log;
  view->parts().deviceHooks.onDestroyBegin();
  veld::IInterfaceBase* late = view->getInterfaceInner(veld::kFacetMessageManager);
  ASSERT_EQ(manager, late);
  EXPECT_EQ(held + 1, late->GetRefCount());
  char expected[64];
  snprintf(expected, sizeof expected, "IDType[15] ptr[%p]", static_cast<void*>(late));
  EXPECT_EQ(1, log.Count(expected));
  EXPECT_EQ(nullptr, view->getInterfaceInner(9));  // still nothing for an empty entry
  manager->Release();
  late->Release();
  view->Release();
}

TEST(MapViewScaleTest, DpiTable) {
  struct Case {
    int32_t width, height, dpi;
    float density, scale;
  };
  const Case cases[] = {
      {480, 480, 120, 1.0f, 1.0f},   {480, 480, 160, 1.0f, 1.2f},   {481, 480, 160, 1.0f, 1.0f},
      {480, 481, 160, 1.0f, 1.0f},   {999, 999, 240, 1.5f, 0.7f},   {1000, 800, 240, 1.5f, 0.6f},
      {800, 1000, 161, 1.5f, 0.6f},  {1080, 1920, 320, 2.0f, 1.0f}, {1080, 1920, 300, 1.5f, 0.75f},
      {1080, 1920, 480, 3.0f, 0.5f}, {1440, 2560, 481, 3.5f, 0.4f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.scale, veld::ComputeDpiMapScale(c.width, c.height, c.dpi, c.density))
        << c.width << "x" << c.height << " dpi " << c.dpi;
  }
}

TEST_F(MapViewTest, MapScaleComesFromTheInitScreenAndTheDeviceDpi) {
  param_.screenWidth = 480;
  param_.screenHeight = 480;
  attr_.dpi = 160;
  attr_.density = 1.0f;
  veld::CMapView* view = NewView();
  EXPECT_FLOAT_EQ(1.2f, view->parts().metrics.mapScale);
  EXPECT_FLOAT_EQ(1.0f, view->getScreenScale());
  EXPECT_FLOAT_EQ(1.0f, view->parts().metrics.textScaleBase);
  view->Release();
  param_.screenWidth = 481;
  view = NewView();
  EXPECT_FLOAT_EQ(1.0f, view->parts().metrics.mapScale);
  view->Release();
}

TEST_F(MapViewTest, RenderStringIsRestoredOnlyOnOlderSystemsForTheMainView) {
  ViewFileStore store;
  store.content = std::string("Mesa GL 4.5\0junk", 17);
  SetHostFileStore(&store);
  struct Case {
    const char* sdk;  // null: unset
    bool mainView;
    const char* current;
    int reads;
    const char* result;
  };
  const Case cases[] = {
      {"29", true, "", 0, ""},
      {"33", true, "", 0, ""},
      {"28", true, "", 1, "Mesa GL 4.5"},
      {nullptr, true, "", 1, "Mesa GL 4.5"},
      {"abc", true, "", 1, "Mesa GL 4.5"},
      {"-3", true, "", 1, "Mesa GL 4.5"},
      {"28", false, "", 0, ""},
      {"21", true, "known", 0, "known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sdk != nullptr ? c.sdk : "unset");
    if (c.sdk != nullptr) {
      platform::SetSystemProperty("ro.build.version.sdk", c.sdk);
    } else {
      platform::ClearSystemProperty("ro.build.version.sdk");
    }
    param_.mainView = c.mainView;
    resources_.renderString() = c.current;
    store.reads = 0;
    veld::CMapView* view = NewView();
    EXPECT_EQ(c.reads, store.reads);
    EXPECT_EQ(c.result, resources_.renderString());
    view->Release();
  }
  EXPECT_EQ(101, store.lastModule);
  EXPECT_EQ("map_renderer_string.kpz", store.lastName);

  // A missing or empty file leaves the text empty.
  platform::SetSystemProperty("ro.build.version.sdk", "28");
  param_.mainView = true;
  for (bool exists : {false, true}) {
    store.exists = exists;
    store.content.clear();
    resources_.renderString().clear();
    veld::CMapView* view = NewView();
    EXPECT_EQ("", resources_.renderString());
    view->Release();
  }
}

TEST_F(MapViewTest, PostedWorkCarriesTheViewsLifeToken) {
  veld::CMapView* view = NewView();
  int ran = 0;
  view->postTask(
      veld::kExecutorLogical, [&] { ++ran; }, 0, nullptr);
  veld::CancelableHolderPtr handle;
  view->postTask(
      veld::kExecutorGL, [&] { ++ran; }, 5, &handle);
  EXPECT_NE(nullptr, handle);
  EXPECT_EQ(2, host_.Drain());
  EXPECT_EQ(2, ran);

  // Work still queued when the view goes away does not run.
  view->postTask(
      veld::kExecutorLogical, [&] { ++ran; }, 0, nullptr);
  veld::CancelableHolderPtr late = view->parts().posting.postCancelable(
      veld::kExecutorGL, [&] { ++ran; }, 0, veld::FailedFunc());
  view->Release();
  host_.Drain();
  EXPECT_EQ(2, ran);

  // A view without a thread message proxy posts nothing.
  veld::CMapView bare(3);
  veld::CancelableHolderPtr none = std::make_shared<veld::CancelableHolder>(nullptr);
  bare.postTask(
      veld::kExecutorLogical, [&] { ++ran; }, 0, &none);
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(nullptr, bare.parts().posting.postCancelable(
                         veld::kExecutorLogical, [&] { ++ran; }, 0, veld::FailedFunc()));
  EXPECT_EQ(0, host_.Drain());
}

// Keeps the business events it is handed with their liveness tokens.
class RecordingBusinessObserver : public IZvBusinessObserver {
 public:
  bool OnBusinessEvent(uint32_t eventCode, std::function<void()> event, const std::shared_ptr<bool>& alive) override {
    codes.push_back(eventCode);
    events.push_back(std::move(event));
    tokens.push_back(alive);
    return true;
  }
  std::vector<uint32_t> codes;
  std::vector<std::function<void()>> events;
  std::vector<std::shared_ptr<bool>> tokens;
};

// The view's business observer runs the events posted to its user
// parameters on the logic executor; an event whose user parameters are
// gone by then is dropped. The registration is counted: another observer
// may take its place and keeps every token it was handed.
TEST_F(MapViewTest, BusinessEventsRunOnTheLogicThreadWhileTheUserParametersLive) {
  veld::CMapView* view = NewView();
  std::string document;
  view->parts().setup.InitMapStateAndRes(document);
  CZvMapUserParameter* params = view->getFramework()->GetUserParameter();
  int ran = 0;
  EXPECT_TRUE(params->PostToBusinessObserver(1, [&] { ++ran; }));
  EXPECT_EQ(0, ran) << "posted, not run at once";
  EXPECT_EQ(1, host_.Drain());
  EXPECT_EQ(1, ran);
  EXPECT_FALSE(params->PostToBusinessObserver(1, std::function<void()>()));

  auto recorder = vitrel::MakeSmart<RecordingBusinessObserver>();
  params->GetServiceLinks().SetBusinessObserver(recorder.Get());
  EXPECT_TRUE(params->PostToBusinessObserver(7, [&] { ++ran; }));
  ASSERT_EQ(1u, recorder->tokens.size());
  EXPECT_EQ(7u, recorder->codes[0]);
  ASSERT_NE(nullptr, recorder->tokens[0]);
  EXPECT_TRUE(*recorder->tokens[0]);
  // Back to the view's own observer; the event is still dropped once the
  // view and its user parameters are gone.
  params->GetServiceLinks().SetBusinessObserver(view->parts().posting.businessObserver());
  EXPECT_TRUE(params->PostToBusinessObserver(1, [&] { ++ran; }));
  view->Release();
  host_.Drain();
  EXPECT_EQ(1, ran);
  EXPECT_FALSE(*recorder->tokens[0]) << "the token tells the parameters are gone";
}

TEST_F(MapViewTest, ThreadChecksCompareWithTheInitThreadIds) {
  veld::CMapView* view = NewView();
  EXPECT_TRUE(view->isOnGLThread());
  EXPECT_FALSE(view->isOnLogicThread());
  EXPECT_EQ(param_.glThreadId, view->getGLThreadId());
  EXPECT_EQ(param_.logicThreadId, view->getLogicThreadId());
  view->Release();
}

// Records the render requests that reach it; every query answers neutrally.
class RequestRecordingOperator : public veld::IRenderOperator {
 public:
  int32_t getMaxRenderFps(veld::EGLDeviceID) override { return 60; }
  int32_t getLowerFpsBound(veld::EGLDeviceID) override { return 0; }
  int32_t getSetFps(veld::EGLDeviceID) override { return 0; }
  float getRealRenderFps(veld::EGLDeviceID) override { return 0.0f; }
  int64_t getFrameCount(veld::EGLDeviceID) override { return 0; }
  void renderPause(veld::EGLDeviceID, int32_t) override {}
  void renderResume(veld::EGLDeviceID, int32_t) override {}
  bool isRenderPaused(veld::EGLDeviceID) override { return false; }
  void recordResumeFailed(veld::EGLDeviceID, int32_t, int32_t) override {}
  veld::RenderPauseDebugInfo getPauseResumeRecord(veld::EGLDeviceID) override { return veld::RenderPauseDebugInfo(); }
  void setMaxDuration(veld::EGLDeviceID, int32_t) override {}
  int32_t getRenderVendor() override { return 0; }
  void setRenderRequestFlag(bool) override {}
  bool getRenderRequestFlag() override { return false; }
  void setDevicePointer(veld::EGLDeviceID, void*) override {}
  int32_t getRenderSystemCounter(veld::EGLDeviceID) override { return 0; }
  void autoDropFrame(veld::EGLDeviceID) override {}
  void onRequireRenderMap(veld::EGLDeviceID deviceId, int32_t) override { requests.push_back(deviceId); }
  bool vsyncTick(veld::EGLDeviceID) override { return false; }

  std::vector<veld::EGLDeviceID> requests;  // device ids, in order
};

// Every way a view is asked to render (the host's refresh, a facet's
// request) reaches the render operator for the view's device, from the time
// its map state is ready until its destruction begins.
TEST_F(MapViewTest, RenderRequestsReachTheRenderOperatorForTheViewsDeviceWhileAlive) {
  RequestRecordingOperator op;
  param_.deviceId = 3;
  veld::CMapView* view = new veld::CMapView(base_.Get(), nullptr, &attr_, &param_, &resources_,
                                            device_->threads().getThreadMessageProxy(), &op, nullptr);
  // Nothing to draw before the map state is ready.
  view->RequireMapRender(2001);
  EXPECT_TRUE(op.requests.empty());
  std::string document;
  view->parts().setup.InitMapStateAndRes(document);
  ASSERT_TRUE(view->parts().resources.isReady());
  view->refresh(3, 60, false, 2003);
  view->RequireMapRender(2001);
  EXPECT_EQ((std::vector<veld::EGLDeviceID>{3, 3}), op.requests);
  view->parts().deviceHooks.onDestroyBegin();
  view->RequireMapRender(2001);
  view->refresh(3, 60, false, 2003);
  EXPECT_EQ(2u, op.requests.size());
  view->Release();

  // Without a render operator a request is dropped.
  veld::CMapView* alone = NewView();
  ASSERT_EQ(nullptr, device_->frame().getRenderOperator());
  alone->RequireMapRender(2001);
  alone->Release();
}

TEST_F(MapViewTest, JsonAnimationCreatorsAreListedOnceAndDetachedOnDestroy) {
  veld::CMapView* view = NewView();
  // A controller lists itself with its view and leaves the list when it goes.
  auto first = std::make_unique<veld::CMapJSONCreateAnimations>(view);
  auto second = std::make_unique<veld::CMapJSONCreateAnimations>(view);
  view->parts().jsonAnimations.attach(first.get());
  EXPECT_EQ(2u, view->parts().jsonAnimations.count());
  second.reset();
  EXPECT_EQ(1u, view->parts().jsonAnimations.count());
  view->parts().jsonAnimations.detachAll(view);
  EXPECT_EQ(0u, view->parts().jsonAnimations.count());
  EXPECT_EQ(nullptr, first->getView());
  first.reset();
  view->Release();
}

// Calls of a view's animation controller wait on the view's logic queue; a
// listener that deletes its controller from its callback there hands the
// destruction to the same queue instead of waiting for itself.
TEST_F(MapViewTest, JsonAnimationControllerCallsRunAsPostedSteps) {
  veld::CMapView* view = NewView();
  struct Listener : veld::MapAnimationsListener {
    veld::CMapJSONCreateAnimations* controller = nullptr;
    std::vector<std::string> events;
    void onMapAnimationsState(const std::string& name, int32_t state, void* /*userData*/) override {
      events.push_back(name + std::to_string(state));
      if (name == "b" && state == 0) veld::CMapJSONCreateAnimations::Delete(controller);
    }
  } listener;
  auto* controller = new veld::CMapJSONCreateAnimations(view);
  listener.controller = controller;
  EXPECT_EQ(1u, view->parts().jsonAnimations.count());
  const std::string text = R"({"animations":[{"name":"a"},{"name":"b"},{"name":"c"}]})";
  ASSERT_TRUE(controller->AddMapAnimations(text.data(), static_cast<uint32_t>(text.size()), &listener));
  // A second start before the queue runs replaces the first.
  ASSERT_TRUE(controller->StartAnimations());
  ASSERT_TRUE(controller->StartAnimations());
  EXPECT_TRUE(listener.events.empty());
  host_.Drain();
  // Nothing reaches the listener after its Delete; the controller is gone
  // from the view's list once the queue ran.
  EXPECT_EQ((std::vector<std::string>{"animations0", "a0", "a1", "b0"}), listener.events);
  EXPECT_EQ(0u, view->parts().jsonAnimations.count());
  view->Release();
}

// A smart scene's content with animations plays them through the view's
// JSON animation reader: the steps run on the view's logic queue and their
// camera move takes the view's zoom to the content's over the view's
// posture steps. A content whose animations have no step plays nothing.
TEST_F(MapViewTest, ASmartScenesContentAnimationsPlayOnTheView) {
  base_->GetFramework()->GetStateMachine()->SetBool(vitrel::kBoolStateSmartMap, true);
  param_.mainView = true;
  param_.logicThreadId = orvo_app::CurrentKernelThreadId();
  veld::CMapView* view = NewView();
  std::string builtinDocument;
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  veld::MapViewSmartController* smart = view->parts().resources.getSmartMap();
  ASSERT_NE(nullptr, smart);
  smartmap::SmartSceneNode* global = smart->controller()->globalScene();
  ASSERT_NE(nullptr, global);
  ASSERT_NE(nullptr, global->scene());
  veld::IMapViewPosture* posture = view->getPosture();
  ASSERT_NE(nullptr, posture);
  const float before = posture->getZoomLevel();
  const float target = before > 12.0f ? before - 2.0f : before + 2.0f;

  smartmap::CZvSmartMapInterfaceMessageProxy proxy;
  // No steps, steps of the wrong type, a text that does not parse and more
  // steps than a content may play: refused, nothing made.
  std::string many = R"({"animations":[)";
  for (size_t i = 0; i <= veld::kMaxContentAnimationSteps; ++i) many += (i == 0 ? "" : ",") + std::string("{}");
  many += "]}";
  for (const std::string& refused : {std::string(R"({"animations":[]})"), std::string(R"({"animations":"fly"})"),
                                     std::string(R"({"animations":[{"name":"fly")"), many}) {
    EXPECT_FALSE(proxy.setKMLContent(global, smart->controller(), 1, refused)) << refused.substr(0, 40);
  }
  EXPECT_EQ(0u, view->parts().jsonAnimations.count()) << "nothing to play, no reader";

  const std::string content =
      R"({"animations":[{"name":"fly","posture":{"zoomto":)" + std::to_string(target) + R"(,"duration":300}}]})";
  ASSERT_TRUE(proxy.setKMLContent(global, smart->controller(), 1, content));
  EXPECT_EQ(1u, view->parts().jsonAnimations.count());
  EXPECT_FLOAT_EQ(before, posture->getZoomLevel()) << "the steps wait for the view's logic queue";
  // The view's logic frames: its queue, its animation controller, then its
  // posture step, until the camera reached the content's zoom (bounded by
  // a generous deadline).
  const int64_t deadline = qtk::MonotonicMillis() + 20000;
  bool moved = false;
  while (!(fabsf(posture->getZoomLevel() - target) < 0.01f) && qtk::MonotonicMillis() < deadline) {
    host_.Drain();
    Animation::MapAnimationController* controller = view->getAnimationController();
    view->parts().postures.postureStep(controller != nullptr ? controller->update() : 0);
    moved = moved || fabsf(posture->getZoomLevel() - before) > 0.001f;
  }
  EXPECT_TRUE(moved);
  EXPECT_NEAR(target, posture->getZoomLevel(), 0.01f);
  smart->releaseResources();
  host_.Drain();
  view->Release();
}

// A custom style requirement without a name becomes a style load task on
// the view's task pool; without a cloud-resource operator it ends with
// state 10, which reaches the view's style controller.
TEST_F(MapViewTest, CustomStyleLoadTasksRunOnThePoolAndReportToTheStyleController) {
  veld::CMapView* view = NewView();
  EXPECT_EQ(0, device_->addMapView(view));
  auto* style = new CMapStyle();
  view->parts().styling.setMapStyle(style);
  style->Release();
  std::string builtinDocument;  // empty: the map core default
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  ASSERT_TRUE(view->parts().resources.isReady());
  CZvStyleFramework* styles = view->getFramework()->GetViewControlers()->GetStyleFramework();
  ASSERT_NE(nullptr, styles);
  CMapStyleControlerImpl* controller = styles->GetStyleControler();
  ASSERT_NE(nullptr, controller);

  EXPECT_EQ(style_cloud::kCloudDefaultThemeId, style->getRuntimeThemeId());
  ASSERT_TRUE(style->AddStyleLoadTask(1, 7, 0));
  const uint64_t key = style_cloud::kCustomStyleManagerKeyBit | 7;
  for (int i = 0; i < 60000 && controller->GetLoadState(key) == 0; ++i) qtk::SleepMillis(1);
  EXPECT_EQ(style_cloud::kStyleLoadNoTheme, controller->GetLoadState(key));
  // Custom style data that does not decode is not taken.
  const uint8_t junk[4] = {1, 2, 3, 4};
  EXPECT_FALSE(style->SetCustomStyleData(junk, 4, 5, 7, 1, 0, false));

  view->parts().deviceHooks.onDestroyBegin();
  view->destroyResource();
  EXPECT_TRUE(device_->removeMapView(7));
  // After its resources went the view takes no task.
  EXPECT_FALSE(style->AddStyleLoadTask(1, 8, 0));
  view->Release();
}

// The host's cloud-resource message reaches the operator attached to the
// view's style service; a request the operator has no bundle theme for ends
// there and leaves the tracker.
TEST_F(MapViewTest, CloudResourceMessagesGoToTheStyleServicesOperator) {
  veld::CMapView* view = NewView();
  veld::MapCloudResourceRecord record;
  record.value1 = 41;
  record.value2 = 1;
  record.text = "{\"code\":0}";
  veld::MapControllerBusinessDataPayload payload;
  payload.code = 8;
  payload.engineId = 7;
  payload.data = &record;
  EXPECT_FALSE(veld::Set_Cloud_Resource_Data_Msg_Functor(&payload, view)) << "no style service";

  auto* style = new CMapStyle();
  view->parts().styling.setMapStyle(style);
  style->Release();
  EXPECT_FALSE(veld::Set_Cloud_Resource_Data_Msg_Functor(&payload, view)) << "no operator attached";

  style_cloud::CZvCloudResUpdateOperator op(nullptr, nullptr);
  style->setCloudResUpdateOperator(&op);
  auto request = std::make_shared<style_cloud::CloudResRequestRecord>();
  request->themeId = "no_bundle_theme";
  request->requestId = 41;
  ASSERT_EQ(41, op.getEngineResTable()->AddRecord(request));
  EXPECT_TRUE(veld::Set_Cloud_Resource_Data_Msg_Functor(&payload, view));
  EXPECT_EQ(nullptr, op.getEngineResTable()->FindRecord(41));

  style->setCloudResUpdateOperator(nullptr);
  view->Release();
}

}  // namespace
