// A fly-to between two points of the fixture city, asked for by a host
// thread through the view's animations facet and played by the view's
// animation controller while a render device with its own GL and logic
// threads renders the view: the posture ends at the target camera.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/map_business_factory.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "platform/native_window.h"
#include "platform/properties.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/gles/tests/egl_test_support.h"

namespace veld {
namespace {

constexpr int32_t kFlyToE2eEngineId = 7;
constexpr uint64_t kFlyToE2eSeed = 7;
// Mesa's rasteriser draws on the calling thread (see the frame test).
const int kFlyToE2eSerialRasteriser = setenv("LP_NUM_THREADS", "0", 1);

struct FlyToE2eProbe {
  std::atomic<int> clears{0};
};

void FlyToE2eBeginRender(void* target, void*) {
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ++static_cast<FlyToE2eProbe*>(target)->clears;
}

// Notices of the animations facet, in arrival order (logic thread).
struct FlyToE2eNotices : IMapAnimationOperatorObserver {
  std::mutex mutex;
  std::vector<std::pair<uint32_t, int32_t>> list;  // id, status
  void onAnimationOperatorNotice(const MapAnimationOperatorNotice& notice) override {
    std::lock_guard<std::mutex> lock(mutex);
    list.emplace_back(notice.getAnimationId(), notice.getStatus());
  }
  std::vector<int32_t> statusesOf(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int32_t> statuses;
    for (const auto& entry : list) {
      if (entry.first == id) statuses.push_back(entry.second);
    }
    return statuses;
  }
};

TEST(MapPostureFlyToE2eTest, FlyToBetweenTwoCityPointsEndsAtTheTargetCamera) {
  // Two named points of the fixture city, far enough apart for a flight.
  const bmd::FixtureCity city(kFlyToE2eSeed);
  ASSERT_GE(city.pois().size(), 2u);
  const bmd::FixtureCity::Point from = city.pois().front().at;
  const bmd::FixtureCity::Point to = city.pois().back().at;
  ASSERT_TRUE(from.x != to.x || from.y != to.y);

  ASSERT_EQ(kFlyToE2eSerialRasteriser, 0);
  egl_test::DisplayKeeper::Hold();
  platform::SetSystemProperty("ro.build.version.sdk", "30");
  CZvOrvoController controller;
  DeviceCreateParam deviceParam;
  const int32_t id = controller.createDevice(deviceParam);
  ASSERT_GE(id, 0);
  RenderDeviceWrap device = controller.getDevicesManager().GetDevice(id);
  ASSERT_NE(device.Get(), nullptr);
  platform::NativeWindow* window = platform::CreateNativeWindow(64, 48, platform::kWindowFormatRgba8888);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(maptest::AttachDeviceWindow(device.Get(), window, 64, 48));

  // The view, made on the logic thread and initialised on the GL thread.
  FlyToE2eProbe probe;
  MapViewResourceManager resources;
  MapViewInitParam init = maptest::MainViewInit(device.Get(), kFlyToE2eEngineId, id, 64, 48);
  DeviceAttr attr;
  attr.deviceId = id;
  MapBaseViewImpl* view = maptest::RunOnDevice<MapBaseViewImpl*>(device.Get(), kExecutorLogical, [&, from]() {
    MapBusinessFactory* factory = GetMapBusinessFactory(device->identity().getVendor());
    MapBaseViewImpl* created =
        factory->createMapView(nullptr, &attr, &init, &resources, device->threads().getThreadMessageProxy(), nullptr);
    vitrel::StateMachine* states = created->GetFramework()->GetStateMachine();
    if (!states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning)) states->SetupEntries();
    states->SetBool(vitrel::kBoolStateMapRunning, true);
    states->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
    created->GetFramework()->AddFrameListener(vitrel::kPhaseBeginRender,
                                              vitrel::StateObserver::BindFunction(&FlyToE2eBeginRender, &probe));
    EXPECT_NE(device->viewTasks().addMapBaseView(created), INT_MAX);
    EXPECT_TRUE(device->prepareMapView(nullptr, &created->getMapView(), &init));
    device->addTask(factory->createViewInitTask(&created->getMapView(), id), false);
    // The view's cameras, then its starting posture as the controller
    // writes it.
    CMapView& map = created->getMapView();
    map.parts().config.GetFrameworkEnv()->BindFramework(map.GetMapEnv());
    CMapPostureOperator* posture = map.parts().postures.getPostureOperator();
    CMapPostureImpl* frame = posture->frameSync().cloneMapPostureInner();
    frame->controls().setMapViewport(MapPostureViewport{0, 0, 64, 48}, 64, 48, 1.0f);
    frame->setMapCenter(static_cast<double>(from.x), static_cast<double>(from.y), 0.0);
    frame->setZoomLevel(15.0f);
    frame->setRollAngle(0.0f);
    frame->setPitchAngle(0.0f);
    posture->frameSync().updatePostureInner(frame);
    created->Release();  // the device hosts it
    return created;
  });
  for (int i = 0; i < 3; ++i) maptest::RunDeviceFrame(device.Get());
  ASSERT_TRUE(view->getMapView().parts().resources.isReady());
  CMapView* map = &view->getMapView();
  auto viewZoom = [&]() {
    return maptest::RunOnDevice<float>(device.Get(), kExecutorLogical,
                                       [map]() { return map->parts().postures.getMapPosture()->getZoomLevel(); });
  };

  vitrel::SmartPtr<CMapPostureOperator> posture = GetMapPostureOperator(map);
  ASSERT_TRUE(posture);
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations = GetMapAnimationsOperator(map);
  ASSERT_TRUE(animations);
  FlyToE2eNotices notices;
  animations->addObserver(&notices);
  uint32_t animationId = 0;
  std::thread([&] {
    MapAnimationData data;
    data.token = kMapAnimationTokenCameraMove;
    data.duration = 600;
    data.params[kMapAnimationKeyCenterX] = static_cast<double>(to.x);
    data.params[kMapAnimationKeyCenterY] = static_cast<double>(to.y);
    data.params[kMapAnimationKeyZoom] = 16.0;
    data.params[kMapAnimationKeyRoll] = 30.0;
    animationId = animations->addAnimationData(data);
  }).join();
  ASSERT_NE(animationId, 0u);
  auto centre = [&]() {
    return maptest::RunOnDevice<std::pair<double, double>>(device.Get(), kExecutorLogical, [map]() {
      double x = 0.0, y = 0.0, z = 0.0;
      map->parts().postures.getMapPosture()->getMapCenter(x, y, z);
      return std::make_pair(x, y);
    });
  };
  // Frames until the facet reports the end (generous bound on a loaded
  // machine); the centre passes between the two points on the way.
  bool between = false;
  const auto started = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
    maptest::RunDeviceFrame(device.Get());
    const std::pair<double, double> c = centre();
    const double dx = static_cast<double>(to.x - from.x), dy = static_cast<double>(to.y - from.y);
    const double along = ((c.first - from.x) * dx + (c.second - from.y) * dy) / (dx * dx + dy * dy);
    between = between || (along > 0.05 && along < 0.95);
    if (notices.statusesOf(animationId).size() >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::vector<int32_t> statuses = notices.statusesOf(animationId);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], 1);  // added
  EXPECT_EQ(statuses[1], 3);  // finished
  maptest::RunDeviceFrame(device.Get());
  const std::pair<double, double> end = centre();
  EXPECT_NEAR(end.first, static_cast<double>(to.x), 1.0);
  EXPECT_NEAR(end.second, static_cast<double>(to.y), 1.0);
  EXPECT_NEAR(viewZoom(), 16.0f, 1e-2f);
  EXPECT_NEAR(posture->getRollAngle(), 30.0f, 1e-3f);
  EXPECT_TRUE(between);
  animations->removeObserver(&notices);

  animations = nullptr;
  posture = nullptr;
  ASSERT_TRUE(device->destroyMapView(kFlyToE2eEngineId));
  ASSERT_TRUE(device->viewTasks().waitViewTasksDone(10000));
  maptest::DestroyDeviceEgl(device.Get());
  controller.getDevicesManager().ClearDevice(id);
  device = nullptr;
  platform::NativeWindowRelease(window);
  platform::ClearSystemProperty("ro.build.version.sdk");
}

}  // namespace
}  // namespace veld
