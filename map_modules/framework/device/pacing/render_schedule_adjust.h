// Scheduling of the thread that renders a device: raises its priority once
// and pins it to the last CPU core (not on PowerVR GPUs). The render message
// proxy owns one adjuster and calls Schedule on the GL executor just before
// every render; the adjuster is created with an on/off switch and does
// nothing while it is off (the default of the map controller).
#pragma once

#include <stdint.h>

namespace veld {

class RenderScheduleAdjust_Android {
 public:
  explicit RenderScheduleAdjust_Android(bool enabled);
  virtual ~RenderScheduleAdjust_Android();
  RenderScheduleAdjust_Android(const RenderScheduleAdjust_Android&) = delete;
  RenderScheduleAdjust_Android& operator=(const RenderScheduleAdjust_Android&) = delete;

  // Checks the renderer (once it can be decided), then RealSchedule. Nothing
  // when the adjuster is off.
  virtual void Schedule(int32_t renderVendor, const char* rendererName);
  // For vendors 0, 1 and 5: marks the renderer checked and pins to the last
  // core unless the renderer name contains "PowerVR". Other vendors leave
  // the renderer unchecked.
  virtual void CheckRenderer(int32_t renderVendor, const char* rendererName);
  // On the render thread: nice value -4 once, then the affinity to the last
  // core when pinning is on (applied at every call).
  virtual void RealSchedule();

  bool isEnabled() const { return m_enabled; }
  bool isPriorityDone() const { return m_priorityDone; }
  bool isRendererChecked() const { return m_rendererChecked; }
  bool isPinToLastCore() const { return m_pinToLastCore; }

  // Nice value given to the render thread.
  static constexpr int kRenderThreadNice = -4;

 private:
  const bool m_enabled;
  bool m_priorityDone = false;
  bool m_rendererChecked = false;
  bool m_pinToLastCore = false;
};

}  // namespace veld
