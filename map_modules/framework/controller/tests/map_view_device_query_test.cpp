// The controller's device-wide view queries and its clear-background-cache
// event, over devices with bare map views.
#include "map_modules/framework/controller/map_view_device_query.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/framework/controller/map_clear_background_cache_event.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/tests/map_host_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"

namespace veld {
namespace {

class ViewQueryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(controller_.initialize(MapEnv())); }
  void TearDown() override {
    controller_.unInitialize();
    views_.clear();
  }
  // A bare view of `engineId` attached to `deviceId`.
  CMapView* Attach(EGLDeviceID deviceId, int32_t engineId) {
    vitrel::SmartPtr<CMapView> view = vitrel::SmartPtr<CMapView>::Adopt(new CMapView(engineId));
    RenderDeviceWrap device = controller_.getDevicesManager().GetDevice(deviceId);
    EXPECT_NE(INT_MAX, device->addMapView(view.Get()));
    views_.push_back(view);
    return view.Get();
  }
  // A device whose logic and GL executors are this thread, through `proxy`.
  EGLDeviceID SingleThreadDevice(maptest::QueuedHostProxy* proxy) {
    DeviceCreateParam param;
    param.ownsEGL = false;
    param.threadMode = kThreadModeProxy;
    param.proxy = proxy;
    param.hostThread = orvo_app::GetMessageThreadFactory()->currentThreadId();
    return controller_.createDevice(param);
  }

  // Outlives the controller's teardown, which still posts through it.
  maptest::QueuedHostProxy proxy_;
  CZvOrvoController controller_;
  std::vector<vitrel::SmartPtr<CMapView>> views_;
};

TEST_F(ViewQueryTest, FindCollectAndCount) {
  ASSERT_EQ(0, controller_.createDevice(DeviceCreateParam()));
  ASSERT_EQ(1, controller_.createDevice(DeviceCreateParam()));
  Attach(0, 1);
  Attach(0, 2);
  CMapView* third = Attach(1, 3);
  MapViewDeviceQuery* query = controller_.getViewQuery();

  const int32_t before = third->GetRefCount();
  {
    vitrel::SmartPtr<CMapView> found = query->findMapView(3);
    EXPECT_EQ(third, found.Get());
    EXPECT_EQ(before + 1, third->GetRefCount()) << "a counted reference";
  }
  EXPECT_EQ(nullptr, query->findMapView(4).Get());
  EXPECT_EQ(3u, query->countViews());

  int32_t ids[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(3u, query->collectEngineIds(ids, 8));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, -1}), std::vector<int32_t>(ids, ids + 4)) << "device order";
  int32_t few[3] = {-1, -1, -1};
  EXPECT_EQ(2u, query->collectEngineIds(few, 2));
  EXPECT_EQ((std::vector<int32_t>{1, 2, -1}), std::vector<int32_t>(few, few + 3)) << "exactly max entries";
  EXPECT_EQ(0u, query->collectEngineIds(ids, 0));
  EXPECT_EQ(0u, query->collectEngineIds(nullptr, 8));

  // A view whose resources were destroyed is still registered but not found.
  third->destroyResource();
  EXPECT_EQ(nullptr, query->findMapView(3).Get());
  EXPECT_EQ(3u, query->countViews());
  // A device being destroyed hides its views.
  controller_.getDevicesManager().GetDevice(0)->identity().setBeToDestroy(true);
  EXPECT_EQ(nullptr, query->findMapView(1).Get());
  EXPECT_EQ(1u, query->countViews()) << "only the other device's view";
}

// The event with the views' cache clearing recorded.
class RecordingClearEvent : public CMapClearBackGroundCacheEvent {
 public:
  using CMapClearBackGroundCacheEvent::CMapClearBackGroundCacheEvent;
  std::vector<int32_t> cleared;

 protected:
  bool clearViewBackgroundCache(CMapView* view) override {
    cleared.push_back(view->getEngineId());
    return true;
  }
};

TEST_F(ViewQueryTest, ClearBackgroundCacheOnASingleThreadDevice) {
  const EGLDeviceID single = SingleThreadDevice(&proxy_);
  ASSERT_EQ(0, single);
  CDevicesOperatorImpl* facet = controller_.getDevicesOperator();
  // Nine engines asked for, eight bound; a view for each but engine 25.
  for (int32_t engine = 21; engine <= 29; ++engine) {
    facet->bindMapEngineToDevice(single, engine, false);
    if (engine != 25) Attach(single, engine);
  }
  // Registry order: a freed slot is taken by the next engine.
  EXPECT_TRUE(facet->unBindMapEngineFromDevice(single, 23));
  EXPECT_TRUE(facet->bindMapEngineToDevice(single, 29, false));

  RecordingClearEvent event(&controller_, static_cast<uint32_t>(single));
  EXPECT_EQ(7, event.run());
  EXPECT_EQ((std::vector<int32_t>{21, 22, 29, 24, 26, 27, 28}), event.cleared);

  // A two-thread device and an id without a device: nothing.
  ASSERT_EQ(1, controller_.createDevice(DeviceCreateParam()));
  facet->bindMapEngineToDevice(1, 40, false);
  Attach(1, 40);
  for (uint32_t id : {1u, 5u, 9u}) {
    RecordingClearEvent other(&controller_, id);
    EXPECT_EQ(0, other.run()) << id;
    EXPECT_TRUE(other.cleared.empty()) << id;
  }
  RecordingClearEvent orphan(nullptr, 0);
  EXPECT_EQ(0, orphan.run());

  // The controller makes kind 1 only and runs it on the device's thread.
  EXPECT_EQ(nullptr, controller_.createDeviceEvent(2, single).get());
  EXPECT_NE(nullptr, controller_.createDeviceEvent(kDeviceEventClearBackgroundCache, single).get());
  maptest::MapLogCapture log;
  EXPECT_TRUE(controller_.clearBackGroundCache(single));
  EXPECT_FALSE(log.Contains("ClearBackGroundCache doExecuter!")) << "posted, not run here";
  proxy_.Drain();
  EXPECT_TRUE(log.Contains("ClearBackGroundCache doExecuter!"));
  EXPECT_FALSE(controller_.clearBackGroundCache(7));
}

// A view with its framework and state tables, attached to `deviceId`, with
// view state 8 at `modeState`.
CMapView* AttachStatefulView(CZvOrvoController& controller, std::vector<vitrel::SmartPtr<MapBaseViewImpl>>* keep,
                             MapViewResourceManager* resources, EGLDeviceID deviceId, int32_t engineId,
                             int32_t modeState) {
  keep->push_back(maptest::MakeTestView(maptest::SameThreadViewInit(engineId, deviceId, 32, 32), resources));
  CMapView* view = &keep->back()->getMapView();
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = GetMapViewStatesOperator(view);
  EXPECT_NE(nullptr, states.Get());
  if (states != nullptr) states->set(MapViewDeviceQuery::kModeViewState, modeState, nullptr);
  EXPECT_NE(INT_MAX, controller.getDevicesManager().GetDevice(deviceId)->addMapView(view));
  return view;
}

TEST_F(ViewQueryTest, AuxiliaryFlagQueriesReadViewsInTheMode) {
  ASSERT_EQ(0, controller_.createDevice(DeviceCreateParam()));
  ASSERT_EQ(1, controller_.createDevice(DeviceCreateParam()));
  MapViewResourceManager resources;
  std::vector<vitrel::SmartPtr<MapBaseViewImpl>> keep;
  CMapView* outOfMode = AttachStatefulView(controller_, &keep, &resources, 0, 51, 0);
  CMapView* inMode = AttachStatefulView(controller_, &keep, &resources, 1, 52, 1);
  CMapView* bare = Attach(1, 53);
  MapViewDeviceQuery* query = controller_.getViewQuery();

  EXPECT_FALSE(query->anyViewInMode());
  EXPECT_EQ(0, query->firstViewModeValue());
  // A flag on a view outside the mode (state 8 is 0) and on a bare view
  // (no states) counts for nothing.
  query->setViewAuxFlag(51, 7);
  query->setViewAuxFlag(53, 9);
  EXPECT_EQ(7, outOfMode->deviceSide().getAuxFlagValue());
  EXPECT_EQ(9, bare->deviceSide().getAuxFlagValue());
  EXPECT_FALSE(query->anyViewInMode());
  EXPECT_EQ(0, query->firstViewModeValue());

  query->setViewAuxFlag(52, 3);
  EXPECT_TRUE(query->anyViewInMode());
  EXPECT_EQ(3, query->firstViewModeValue());
  // A view whose resources were destroyed is not asked.
  inMode->destroyResource();
  EXPECT_FALSE(query->anyViewInMode());
  EXPECT_EQ(0, query->firstViewModeValue());
  query->setViewAuxFlag(52, 0);
  EXPECT_EQ(3, inMode->deviceSide().getAuxFlagValue()) << "not set on a view that is not usable";
  // The views are members of their base views: off the devices before
  // those go.
  EXPECT_TRUE(controller_.getDevicesManager().GetDevice(0)->removeMapView(51));
  EXPECT_TRUE(controller_.getDevicesManager().GetDevice(1)->removeMapView(52));
}

TEST_F(ViewQueryTest, ResettingADevicesViewsClearsTheirModeOptionAndTellsTheDevice) {
  ASSERT_EQ(0, controller_.createDevice(DeviceCreateParam()));
  CMapView* set = Attach(0, 61);
  CMapView* clear = Attach(0, 62);
  set->deviceSide().setRenderOptionBits(MapViewDeviceSide::kRenderOptionDeviceMode | 1u);
  CGLRenderDevice* device = controller_.getDevicesManager().GetDevice(0).Get();

  // Mode 2 changes no option but tells the device.
  EXPECT_FALSE(MapViewDeviceQuery::applyModeToDevice(device, 2));
  EXPECT_TRUE(device->identity().isViewModeTwo());
  EXPECT_FALSE(set->deviceSide().takeRenderOptionsChanged());

  EXPECT_TRUE(MapViewDeviceQuery::applyModeToDevice(device, 0));
  EXPECT_FALSE(device->identity().isViewModeTwo());
  EXPECT_EQ(1u, set->deviceSide().getRenderOptions()) << "only the mode bit goes";
  EXPECT_TRUE(set->deviceSide().takeRenderOptionsChanged());
  EXPECT_FALSE(clear->deviceSide().takeRenderOptionsChanged()) << "its bit was not set";
  // Nothing left to clear.
  EXPECT_FALSE(MapViewDeviceQuery::applyModeToDevice(device, 0));
  EXPECT_FALSE(set->deviceSide().takeRenderOptionsChanged());
  EXPECT_FALSE(MapViewDeviceQuery::applyModeToDevice(nullptr, 0));
}

TEST_F(ViewQueryTest, TheEventClearsTheLiveViewsOfASingleThreadDevice) {
  const EGLDeviceID single = SingleThreadDevice(&proxy_);
  ASSERT_EQ(0, single);
  CDevicesOperatorImpl* facet = controller_.getDevicesOperator();
  for (int32_t engine : {71, 72}) {
    facet->bindMapEngineToDevice(single, engine, false);
    Attach(single, engine)->deviceSide().setRenderOptionBits(MapViewDeviceSide::kRenderOptionDeviceMode);
  }
  views_.back()->destroyResource();
  CMapClearBackGroundCacheEvent event(&controller_, static_cast<uint32_t>(single));
  EXPECT_EQ(1, event.run()) << "the view without resources is left alone";
  EXPECT_TRUE(views_[0]->deviceSide().takeRenderOptionsChanged()) << "the device's views were reset with mode 0 first";
}

}  // namespace
}  // namespace veld
