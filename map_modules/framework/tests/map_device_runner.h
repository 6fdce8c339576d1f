// Runs work on a render device's own threads for the map module tests.
#pragma once

#include <functional>
#include <future>

#include "map_modules/framework/render_device.h"

namespace veld {
namespace maptest {

// Runs `fn` on the device's executor `type` and waits for its result.
template <class T>
T RunOnDevice(CGLRenderDevice* device, EMsgExecutorThreadType type, std::function<T()> fn) {
  std::promise<T> done;
  device->post(type, [&]() { done.set_value(fn()); }, nullptr);
  return done.get_future().get();
}

// Runs `fn` on the device's GL thread and waits for its result.
template <class T>
T RunOnGL(CGLRenderDevice* device, std::function<T()> fn) {
  return RunOnDevice<T>(device, kExecutorGL, std::move(fn));
}

// Tears the device's EGL side down as the device-destroyed step does: marks
// the device for destruction and its surface as detached, releases a logic
// thread waiting in the frame handshake, then destroys the surface, the
// context and the render system on the GL thread.
inline void DestroyDeviceEgl(CGLRenderDevice* device) {
  device->setBeToDestroy(true);
  device->setSurfaceDettach(true);
  device->setSurfaceAttached(false);
  device->MutexThreadUnlock();
  RunOnGL<bool>(device, [device]() {
    device->destroyEGLSurface();
    device->destroyEGLContext();
    device->releaseRenderSystem();
    return true;
  });
}

}  // namespace maptest
}  // namespace veld
