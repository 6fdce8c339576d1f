/*
 * Creates render devices in registry slots, drives their logic and render frames and destroys
 * them, with the slot number serving as the device id. Calls that take an id look the device up
 * and hold a counted reference until they return, so a device destroyed meanwhile stays valid for
 * them; an id without a device has no effect.
 */
#include "map_modules/framework/map_controller.h"

#include "map_modules/framework/frame_rate_controller.h"
#include "map_modules/framework/map_thread_message_proxy.h"
#include "map_modules/framework/render_device_tasks.h"
#include "qtk/clock.h"

namespace veld {

CZvOrvoController::~CZvOrvoController() {
  // Empty slots need no test, since destroyDevice just returns false for them.
  for (int32_t id = 0; id < kMaxRenderDevices; ++id) destroyDevice(id);
}

int32_t CZvOrvoController::createDevice(const DeviceCreateParam& param) {
  const int32_t slot = m_devices.FindFreeSlot();
  if (slot < 0) {
    VELD_REPORT("config", "[this=%p]createDevice: no free device slot", this);
    return -1;
  }
  CGLRenderDevice* device = new CGLRenderDevice(slot, param.threaded, param.ownsEGL, param.sharedContextProvider,
                                                param.vendor, param.vsync, false);
  // The slot is not taken until SetDevice, so a refused device only has to be released and the
  // slot stays free.
  if (device->getRenderSystem() == nullptr) {
    // The render engine makes no render system of this vendor's kind, and
    // nothing of a device works without one.
    VELD_REPORT("config", "[this=%p]createDevice: vendor %d has no render system, device refused", this,
                param.vendor);
    device->Release();
    return -1;
  }
  device->setGles2WarningEnable(m_gles2WarningEnable);
  MessageThreadMode mode = param.threadMode;
  // A device that is not threaded runs in host mode whatever mode was asked for.
  if (!param.threaded) mode = kThreadModeHost;
  device->initThreads(param.proxy, mode, param.option, param.hostThread);
  // Registered last, so a lookup by id finds the device only after initThreads has been called.
  m_devices.SetDevice(slot, device);
  return slot;
}

void CZvOrvoController::doLogicalFunction(int32_t deviceId) {
  RenderDeviceWrap device = m_devices.GetDevice(deviceId);
  if (device == nullptr || !device->canStartLogicalFrame()) return;
  device->onFrameBegin();
  device->PreCulling();
  // Logic tasks run between the two culling steps, so what they change is in place before
  // DoCulling and the commit.
  device->processLogicalTasks(kLogicFrameTaskMask);
  device->markFrameStage(5);
  device->onFrameMiddle();
  device->DoCulling();
  device->commitFrameData();
  device->onFrameEnd();
}

void CZvOrvoController::doRenderASync(int32_t deviceId) {
  RenderDeviceWrap device = m_devices.GetDevice(deviceId);
  if (device == nullptr) return;
  device->checkInGLThread();
  if (IRenderFrameController* controller = device->getFrameController()) {
    // Recorded before the context is prepared, so skipped frames count too.
    controller->recordFrame(qtk::MonotonicMillis());
  }
  if (!device->prepareContext()) {
    // Without a context the frame ends here, with no render tasks, drawing or present.
    device->skipRender();
    return;
  }
  device->PreRender();
  device->processRenderTasks(kRenderStepTaskMask);
  device->markFrameStage(6);
  device->DoRender();
  device->presentFrame();
  device->finishFrame();
}

void CZvOrvoController::doUnity3dRenderASync(int32_t deviceId) { doRenderASync(deviceId); }

void CZvOrvoController::setSurfaceAvailable(int32_t deviceId, bool available) {
  RenderDeviceWrap device = m_devices.GetDevice(deviceId);
  if (device != nullptr) device->setRenderResumeFlg(available);
}

bool CZvOrvoController::destroyDevice(int32_t deviceId) {
  RenderDeviceWrap device = m_devices.GetDevice(deviceId);
  if (device == nullptr) return false;
  // Marked before the slot is cleared, so the mark is already set when the registry lets go; the
  // local reference keeps the device alive through both steps.
  device->setBeToDestroy(true);
  m_devices.ClearDevice(deviceId);
  return true;
}

}  // namespace veld
