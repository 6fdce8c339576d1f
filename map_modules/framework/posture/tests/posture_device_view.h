// A real map view on a render device with its own GL and logic threads, for
// the posture's end-to-end tests on Mesa: a 64 x 48 window, the view made on
// the logic thread and initialised on the GL thread, its begin-render phase
// clearing the surface blue (counted), its starting posture (centre, zoom
// level, no roll or pitch) written as the controller writes it, and the
// first frames run so that the view is ready. Close takes it down, the view
// first, then the device's EGL side; the destructor does it for a test that
// stopped before.
//
// With the notices of the animations facet, in arrival order.
#pragma once

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "map_modules/business/facets/map_animations_operator_impl.h"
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
namespace maptest {

// Mesa's rasteriser draws on the calling thread (see the frame test).
inline const int kPostureDeviceSerialRasteriser = setenv("LP_NUM_THREADS", "0", 1);

// Notices of the animations facet, in arrival order (logic thread).
struct PostureAnimationNotices : IMapAnimationOperatorObserver {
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

class PostureDeviceView {
 public:
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 48;

  PostureDeviceView() = default;
  ~PostureDeviceView() {
    if (m_open) Close();
  }
  PostureDeviceView(const PostureDeviceView&) = delete;
  PostureDeviceView& operator=(const PostureDeviceView&) = delete;

  // The view of engine `engineId` centred on (x, y) at zoom level `zoom`.
  // Fails the test (fatally) when a step does not succeed.
  void Open(int32_t engineId, double x, double y, float zoom) {
    ASSERT_EQ(kPostureDeviceSerialRasteriser, 0);
    egl_test::DisplayKeeper::Hold();
    platform::SetSystemProperty("ro.build.version.sdk", "30");
    DeviceCreateParam deviceParam;
    m_id = m_controller.createDevice(deviceParam);
    ASSERT_GE(m_id, 0);
    m_device = m_controller.getDevicesManager().GetDevice(m_id);
    ASSERT_NE(m_device.Get(), nullptr);
    m_window = platform::CreateNativeWindow(kWidth, kHeight, platform::kWindowFormatRgba8888);
    ASSERT_NE(m_window, nullptr);
    m_engineId = engineId;
    m_open = true;
    ASSERT_TRUE(AttachDeviceWindow(m_device.Get(), m_window, kWidth, kHeight));

    // The view, made on the logic thread and initialised on the GL thread.
    MapViewInitParam init = MainViewInit(m_device.Get(), engineId, m_id, kWidth, kHeight);
    DeviceAttr attr;
    attr.deviceId = m_id;
    CGLRenderDevice* device = m_device.Get();
    m_view = RunOnDevice<MapBaseViewImpl*>(device, kExecutorLogical, [&]() {
      MapBusinessFactory* factory = GetMapBusinessFactory(device->identity().getVendor());
      MapBaseViewImpl* created = factory->createMapView(nullptr, &attr, &init, &m_resources,
                                                        device->threads().getThreadMessageProxy(), nullptr);
      vitrel::StateMachine* states = created->GetFramework()->GetStateMachine();
      if (!states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning)) states->SetupEntries();
      states->SetBool(vitrel::kBoolStateMapRunning, true);
      states->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
      created->GetFramework()->AddFrameListener(vitrel::kPhaseBeginRender,
                                                vitrel::StateObserver::BindFunction(&BeginRender, &m_clears));
      EXPECT_NE(device->viewTasks().addMapBaseView(created), INT_MAX);
      EXPECT_TRUE(device->prepareMapView(nullptr, &created->getMapView(), &init));
      device->addTask(factory->createViewInitTask(&created->getMapView(), m_id), false);
      // The view's cameras, then its starting posture as the controller
      // writes it.
      CMapView& map = created->getMapView();
      map.parts().config.GetFrameworkEnv()->BindFramework(map.GetMapEnv());
      CMapPostureOperator* posture = map.parts().postures.getPostureOperator();
      CMapPostureImpl* frame = posture->frameSync().cloneMapPostureInner();
      frame->controls().setMapViewport(MapPostureViewport{0, 0, kWidth, kHeight}, kWidth, kHeight, 1.0f);
      frame->setMapCenter(x, y, 0.0);
      frame->setZoomLevel(zoom);
      frame->setRollAngle(0.0f);
      frame->setPitchAngle(0.0f);
      posture->frameSync().updatePostureInner(frame);
      created->Release();  // the device hosts it
      return created;
    });
    for (int i = 0; i < 3; ++i) RunDeviceFrame(device);
    ASSERT_TRUE(m_view->getMapView().parts().resources.isReady());
  }

  // Takes the view down, then the device's EGL side. The test lets go of
  // the view's facets first.
  void Close() {
    m_open = false;
    if (m_view != nullptr) {
      m_view = nullptr;
      ASSERT_TRUE(m_device->destroyMapView(m_engineId));
      ASSERT_TRUE(m_device->viewTasks().waitViewTasksDone(10000));
    }
    if (m_device.Get() != nullptr) {
      DestroyDeviceEgl(m_device.Get());
      m_controller.getDevicesManager().ClearDevice(m_id);
      m_device = nullptr;
    }
    if (m_window != nullptr) platform::NativeWindowRelease(m_window);
    m_window = nullptr;
    platform::ClearSystemProperty("ro.build.version.sdk");
  }

  CGLRenderDevice* device() const { return m_device.Get(); }
  CMapView* map() const { return &m_view->getMapView(); }
  // The zoom level of the view's own posture, read on the logic thread.
  float viewZoom() const {
    CMapView* view = map();
    return RunOnDevice<float>(m_device.Get(), kExecutorLogical,
                              [view]() { return view->parts().postures.getMapPosture()->getZoomLevel(); });
  }
  // The begin-render phases run so far.
  int clears() const { return m_clears.load(); }

 private:
  static void BeginRender(void* target, void*) {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ++*static_cast<std::atomic<int>*>(target);
  }

  CZvOrvoController m_controller;
  MapViewResourceManager m_resources;
  RenderDeviceWrap m_device;
  platform::NativeWindow* m_window = nullptr;
  MapBaseViewImpl* m_view = nullptr;
  std::atomic<int> m_clears{0};
  int32_t m_id = -1;
  int32_t m_engineId = 0;
  bool m_open = false;
};

}  // namespace maptest
}  // namespace veld
