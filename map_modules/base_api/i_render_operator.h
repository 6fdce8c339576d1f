// The render operator as the map's messages and facets see it: the frame
// rates of a device and the pause and resume of its rendering. The render
// devices implement it (CRenderOperatorImpl); a view holds it for its device.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

// Id of a render device (the same type the render devices declare).
typedef int32_t EGLDeviceID;

// Pause and resume history of a device, handed to its views with each change
// of the render-resume flag (times are wall-clock milliseconds).
struct RenderPauseDebugInfo {
  static constexpr int kHistory = 5;
  int32_t deviceId = -1;
  bool isPause = false;
  bool controllerPaused = false;  // the frame-rate controller's paused flag
  int64_t pauseTraceId = 0;
  int64_t pauseTime = 0;
  int64_t resumeFailedTraceId = 0;
  int64_t resumeFailedTime = 0;
  int64_t resumeFailedAppState = 0;
  std::string resumeFailedViewState;
  int64_t resumeSuccessTraceId = 0;
  int64_t resumeSuccessTime = 0;
  std::string resumeSuccessViewState;
  int64_t resumeTimes[kHistory] = {};  // oldest first
  int64_t pauseTimes[kHistory] = {};   // oldest first
  int64_t currentTime = 0;
  std::string currentViewState;
};

// The facet through which the rest of the system reads a device's frame rates
// and pauses or resumes its rendering. Queries for a missing device answer
// neutral values.
class IRenderOperator {
 public:
  virtual ~IRenderOperator() {}
  // The device's maximum render fps; 60 without the device.
  virtual int32_t getMaxRenderFps(EGLDeviceID deviceId) = 0;
  // The controller's lower fps bound; 0 without the device.
  virtual int32_t getLowerFpsBound(EGLDeviceID deviceId) = 0;
  // The controller's set fps; 0 without the device.
  virtual int32_t getSetFps(EGLDeviceID deviceId) = 0;
  // The controller's real fps; 0 without the device.
  virtual float getRealRenderFps(EGLDeviceID deviceId) = 0;
  // Frames recorded by the controller; 0 without the device.
  virtual int64_t getFrameCount(EGLDeviceID deviceId) = 0;
  virtual void renderPause(EGLDeviceID deviceId, int32_t pauseTraceId) = 0;
  virtual void renderResume(EGLDeviceID deviceId, int32_t pauseTraceId) = 0;
  // True without the device or its controller.
  virtual bool isRenderPaused(EGLDeviceID deviceId) = 0;
  // Records a failed resume in the device's pause and resume record.
  virtual void recordResumeFailed(EGLDeviceID deviceId, int32_t traceId, int32_t appState) = 0;
  // A copy of the device's pause and resume record; a default record
  // without the device.
  virtual RenderPauseDebugInfo getPauseResumeRecord(EGLDeviceID deviceId) = 0;
  virtual void setMaxDuration(EGLDeviceID deviceId, int32_t ms) = 0;
  // Render vendor derived from the render-system kind of device 0.
  virtual int32_t getRenderVendor() = 0;
  virtual void setRenderRequestFlag(bool flag) = 0;
  virtual bool getRenderRequestFlag() = 0;
  // Stores a per-device pointer; ids above 8 are ignored.
  virtual void setDevicePointer(EGLDeviceID deviceId, void* pointer) = 0;
  // 0 without the device.
  virtual int32_t getRenderSystemCounter(EGLDeviceID deviceId) = 0;
  virtual void autoDropFrame(EGLDeviceID deviceId) = 0;
  virtual void onRequireRenderMap(EGLDeviceID deviceId, int32_t unused) = 0;
  virtual bool vsyncTick(EGLDeviceID deviceId) = 0;
};

}  // namespace veld
