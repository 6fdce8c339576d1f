// End to end on Mesa: a render device with its own GL and logic threads
// renders a real map view while a host thread drives the view's posture
// through its posture facet and animates it through its animations facet.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

constexpr int32_t kPostureE2eEngineId = 6;
// Mesa's rasteriser draws on the calling thread (see the frame test).
const int kPostureE2eSerialRasteriser = setenv("LP_NUM_THREADS", "0", 1);

struct PostureE2eProbe {
  std::atomic<int> clears{0};
};

void PostureE2eBeginRender(void* target, void*) {
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ++static_cast<PostureE2eProbe*>(target)->clears;
}

// Notices of the animations facet, in arrival order (logic thread).
struct PostureE2eNotices : IMapAnimationOperatorObserver {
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

TEST(MapPostureAnimationE2eTest, HostDrivesAndAnimatesThePostureWhileTheDeviceRenders) {
  ASSERT_EQ(kPostureE2eSerialRasteriser, 0);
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
  PostureE2eProbe probe;
  MapViewResourceManager resources;
  MapViewInitParam init = maptest::MainViewInit(device.Get(), kPostureE2eEngineId, id, 64, 48);
  DeviceAttr attr;
  attr.deviceId = id;
  MapBaseViewImpl* view = maptest::RunOnDevice<MapBaseViewImpl*>(device.Get(), kExecutorLogical, [&]() {
    MapBusinessFactory* factory = GetMapBusinessFactory(device->identity().getVendor());
    MapBaseViewImpl* created =
        factory->createMapView(nullptr, &attr, &init, &resources, device->threads().getThreadMessageProxy(), nullptr);
    vitrel::StateMachine* states = created->GetFramework()->GetStateMachine();
    if (!states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning)) states->SetupEntries();
    states->SetBool(vitrel::kBoolStateMapRunning, true);
    states->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
    created->GetFramework()->AddFrameListener(vitrel::kPhaseBeginRender,
                                              vitrel::StateObserver::BindFunction(&PostureE2eBeginRender, &probe));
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
    frame->setMapCenter(221000000.0, 101000000.0, 0.0);
    frame->setZoomLevel(3.0f);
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

  // 1. A host thread sets the zoom: read back at once, on the map after one
  // frame.
  vitrel::SmartPtr<CMapPostureOperator> posture = GetMapPostureOperator(map);
  ASSERT_TRUE(posture);
  std::thread([&] {
    posture->setZoomLevel(12.0f);
    EXPECT_FLOAT_EQ(posture->getZoomLevel(), 12.0f);
  }).join();
  maptest::RunDeviceFrame(device.Get());
  EXPECT_FLOAT_EQ(viewZoom(), 12.0f);

  // 2. A host thread animates the zoom to 15 over 300 ms: added, then
  // finished, and the map passes through the levels between.
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations = GetMapAnimationsOperator(map);
  ASSERT_TRUE(animations);
  PostureE2eNotices notices;
  animations->addObserver(&notices);
  uint32_t animationId = 0;
  const auto started = std::chrono::steady_clock::now();
  std::thread([&] {
    MapAnimationData data;
    data.token = kMapAnimationTokenZoom;
    data.duration = 1000;
    data.params[kMapAnimationKeyZoom] = 15.0;
    animationId = animations->addAnimationData(data);
  }).join();
  ASSERT_NE(animationId, 0u);
  std::vector<float> seen;
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
    maptest::RunDeviceFrame(device.Get());
    seen.push_back(viewZoom());
    if (notices.statusesOf(animationId).size() >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  const std::vector<int32_t> statuses = notices.statusesOf(animationId);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], 1);  // added
  EXPECT_EQ(statuses[1], 3);  // finished
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
  maptest::RunDeviceFrame(device.Get());
  EXPECT_NEAR(viewZoom(), 15.0f, 1e-3f);
  EXPECT_NEAR(posture->getZoomLevel(), 15.0f, 1e-3f);
  bool between = false;
  for (float zoom : seen) between = between || (zoom > 12.05f && zoom < 14.95f);
  EXPECT_TRUE(between);
  animations->removeObserver(&notices);
  EXPECT_GE(probe.clears.load(), 4);

  // Teardown: the view goes first, then the device's EGL side.
  animations = nullptr;
  posture = nullptr;
  ASSERT_TRUE(device->destroyMapView(kPostureE2eEngineId));
  ASSERT_TRUE(device->viewTasks().waitViewTasksDone(10000));
  maptest::DestroyDeviceEgl(device.Get());
  controller.getDevicesManager().ClearDevice(id);
  device = nullptr;
  platform::NativeWindowRelease(window);
  platform::ClearSystemProperty("ro.build.version.sdk");
}

}  // namespace
}  // namespace veld
