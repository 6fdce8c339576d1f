// Runs work on a render device's own threads for the map module tests.
#pragma once

#include <functional>
#include <future>

#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "platform/native_window.h"

namespace veld {
namespace maptest {

// Runs `fn` on the device's executor `type` and waits for its result.
template <class T>
T RunOnDevice(CGLRenderDevice* device, EMsgExecutorThreadType type, std::function<T()> fn) {
  std::promise<T> done;
  device->post(
      type, [&]() { done.set_value(fn()); }, nullptr);
  return done.get_future().get();
}

// Runs `fn` on the device's GL thread and waits for its result.
template <class T>
T RunOnGL(CGLRenderDevice* device, std::function<T()> fn) {
  return RunOnDevice<T>(device, kExecutorGL, std::move(fn));
}

// The device-created and surface-created steps on the GL thread: makes the
// device's context and render system, binds `window` and makes a surface of
// `width` x `height` on it. False when the context or the render system
// cannot be made.
inline bool AttachDeviceWindow(CGLRenderDevice* device, platform::NativeWindow* window, int32_t width, int32_t height) {
  if (!RunOnGL<bool>(device, [device]() { return device->createEGLContext(); })) return false;
  if (!RunOnGL<bool>(device, [device]() { return device->initRenderSystem(); })) return false;
  device->surface().setDisplayAndWindow(0, reinterpret_cast<int64_t>(window));
  device->identity().setSurfaceDettach(false);
  device->setSurfaceAttached(true);
  device->surface().setSurfaceSize(width, height);
  RunOnGL<bool>(device, [device, width, height]() {
    device->createEGLSurface(width, height);
    return true;
  });
  return true;
}

// The init parameters of the main view `engineId` of device `deviceId`,
// `width` x `height` pixels on a screen of the same size, run by the
// device's GL and logic threads.
inline MapViewInitParam MainViewInit(CGLRenderDevice* device, int32_t engineId, int32_t deviceId, int32_t width,
                                     int32_t height) {
  MapViewInitParam init;
  init.engineId = engineId;
  init.deviceId = deviceId;
  init.mainView = true;
  init.width = width;
  init.height = height;
  init.screenWidth = width;
  init.screenHeight = height;
  init.glThreadId = device->threads().glThreadId();
  init.logicThreadId = device->threads().logicalThreadId();
  return init;
}

// One frame as the controller runs it: the logic frame on the logic thread,
// then the render on the GL thread. False when the render was skipped.
inline bool RunDeviceFrame(CGLRenderDevice* device) {
  RunOnDevice<bool>(device, kExecutorLogical, [device]() {
    device->PreCulling();
    device->processLogicalTasks(kLogicFrameTaskMask);
    device->DoCulling();
    device->commitFrameData();
    return true;
  });
  return RunOnGL<bool>(device, [device]() {
    if (!device->prepareContext()) {
      device->frame().skipRender();
      return false;
    }
    device->PreRender();
    device->processRenderTasks(kRenderStepTaskMask);
    device->DoRender();
    device->presentFrame();
    device->frame().finishFrame();
    return true;
  });
}

// Tears the device's EGL side down as the device-destroyed step does: marks
// the device for destruction and its surface as detached, releases a logic
// thread waiting in the frame handshake, then destroys the surface, the
// context and the render system on the GL thread.
inline void DestroyDeviceEgl(CGLRenderDevice* device) {
  device->identity().setBeToDestroy(true);
  device->identity().setSurfaceDettach(true);
  device->setSurfaceAttached(false);
  device->frameSync().MutexThreadUnlock();
  RunOnGL<bool>(device, [device]() {
    device->destroyEGLSurface();
    device->destroyEGLContext();
    device->releaseRenderSystem();
    return true;
  });
}

}  // namespace maptest
}  // namespace veld
