/*
 * Runs a render device with its own threads for about 600 ms and prints the frame handshake to
 * stderr. The delegate's onRender takes the device's thread lock and onRenderASync releases it, so
 * the LOGIC and RENDER lines show how the two sides alternate. The test checks nothing itself; the
 * trace is its result.
 */
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include "map_modules/framework/device_event_delegate.h"
#include "map_modules/framework/render_devices_manager.h"
#include "map_modules/framework/render_operator.h"
#include "qtk/clock.h"
#include "render/engine_types.h"
namespace veld {
class PL : public vitrel::EngineLogger {
 public:
  void Log(uint32_t, int, uint32_t, const char* m, const char* tag, const char*, int, const char* f, ...) override {
    if (strcmp(m, "map") != 0) return;
    // strcmp gives 0 on a match, so a line is dropped only when its tag differs from all four.
    if (strcmp(tag, "async_render") && strcmp(tag, "mutil") && strcmp(tag, "maps") && strcmp(tag, "render")) return;
    char t[600]; va_list a; va_start(a, f); vsnprintf(t, sizeof t, f, a); va_end(a);
    fprintf(stderr, "%ld %s %s\n", (long)(qtk::MonotonicMillis() % 100000), tag, t);
  }
};
class D : public DeviceEventDelegate {
 public:
  explicit D(CRenderDevicesManager* d) : DeviceEventDelegate(nullptr), d_(d) {}
  void onRender(EGLDeviceID id) override { auto dev = d_->GetDevice(id); dev->MutexThreadLock(); fprintf(stderr, "LOGIC\n"); }
  void onRenderASync(EGLDeviceID id) override { auto dev = d_->GetDevice(id); dev->MutexThreadUnlock(); fprintf(stderr, "RENDER\n"); }
  CRenderDevicesManager* d_;
};
TEST(Dbg, Loop) {
  PL pl; vitrel::SetLogger(&pl);
  CRenderDevicesManager devs; D del(&devs);
  auto op = vitrel::SmartPtr<CRenderOperatorImplEx>::Adopt(new CRenderOperatorImplEx(&devs, false));
  op->setDelegate(&del);
  CGLRenderDevice* device = new CGLRenderDevice(0, true, true, nullptr, kVendorOpenGLES3, false, false);
  device->setRenderOperator(op.Get());
  device->initThreads(nullptr, kThreadModeOwned, nullptr, 0);
  // Registered before the first render request, because the delegate's callbacks look the device
  // up by id.
  devs.SetDevice(0, device);
  op->RequireRenderImmediately(0, false);
  qtk::SleepMillis(600);
  // Releases a logic thread that may still be waiting in the handshake before the device is
  // cleared.
  device->MutexThreadUnlock();
  devs.ClearDevice(0);
  // The logger lives on this stack frame, so it is unset before the frame ends.
  vitrel::SetLogger(nullptr);
}
}
