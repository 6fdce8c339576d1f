#include "map_modules/framework/device/render_device_frame_sync.h"

#include <utility>

namespace veld {

namespace {

constexpr int64_t kSyncMillisPerSecond = 1000;

// Next value of a frame counter; values below -1 restart at 1.
int64_t SyncNextCount(int64_t count) {
  const int64_t next = static_cast<int64_t>(static_cast<uint64_t>(count) + 1u);
  return next < -1 ? 1 : next;
}

}  // namespace

RenderDeviceFrameSync::RenderDeviceFrameSync(EGLDeviceID deviceId, bool vsyncMode, const std::atomic<bool>& destroying,
                                             const void* logOwner)
    : m_deviceId(deviceId), m_vsyncMode(vsyncMode), m_destroying(destroying), m_logOwner(logOwner) {}

// ---------------------------------------------------------------------------
// Handshake

void RenderDeviceFrameSync::MutexThreadLock(bool rendersHere) {
  if (m_vsyncMode) return;
  qtk::AutoLock lock(m_frameLock);
  if (m_needWait.load(std::memory_order_acquire) && !rendersHere) {
    MapLogPrint(kMapLogInfo, "fpscontroll", __func__, __LINE__,
                "[this=%p][fpscontroll] mDeviceId=%d MutexThreadLock m_needWait=true ==>", m_logOwner, m_deviceId);
    // A wake-up is not proof that the GL thread took the frame: wait until
    // it cleared the flag. A device being destroyed renders no more frames.
    while (m_needWait.load(std::memory_order_acquire) && !m_destroying.load(std::memory_order_acquire)) {
      m_frameLock.Wait();
    }
  }
  m_needWait.store(true, std::memory_order_release);
}

void RenderDeviceFrameSync::MutexThreadUnlock() {
  if (m_vsyncMode) return;
  qtk::AutoLock lock(m_frameLock);
  m_frameLock.Signal();
  m_needWait.store(false, std::memory_order_release);
  MapLogPrint(kMapLogInfo, "fpscontroll", __func__, __LINE__,
              "[this=%p][fpscontroll] mDeviceId=%d MutexThreadUnlock m_needWait=false <==", m_logOwner, m_deviceId);
}

// ---------------------------------------------------------------------------
// Logic frame limiter

bool RenderDeviceFrameSync::canStartLogicalFrame(int64_t nowMillis) {
  const int32_t rate = m_logicalFrameRate.load(std::memory_order_acquire);
  if (rate <= 0) return true;
  if (nowMillis - m_lastLogicalFrameMs < kSyncMillisPerSecond / rate) return false;
  m_lastLogicalFrameMs = nowMillis;
  return true;
}

// ---------------------------------------------------------------------------
// Hand-off channels

bool RenderDeviceFrameSync::latchResumeFlag() {
  m_preCullingCount = SyncNextCount(m_preCullingCount);
  const bool flag = m_renderResumeFlag.load(std::memory_order_acquire);
  m_resumeChannel.writeSlot() = flag;
  return flag;
}

void RenderDeviceFrameSync::commitFrame(bool viewsAllowTarget) {
  const bool flag = m_resumeChannel.writeSlot();
  if (flag) {
    m_renderTargetChannel.writeSlot() = m_renderTargetSwitch.load(std::memory_order_acquire) && viewsAllowTarget;
    m_renderTargetChannel.commit();
    m_resizeChannel.commit();
    // What is left in the write slot is a request the GL thread never took.
    m_resizeChannel.writeSlot() = nullptr;
  }
  m_resumeChannel.commit();
  m_resumeChannel.writeSlot() = flag;
}

void RenderDeviceFrameSync::setResizeRequest(const vitrel::SmartPtr<ResizeSurfaceMessage>& request) {
  m_resizeChannel.writeSlot() = request;
}

bool RenderDeviceFrameSync::fetchFrame(vitrel::SmartPtr<ResizeSurfaceMessage>* request) {
  m_preRenderCount = SyncNextCount(m_preRenderCount);
  m_resumeChannel.fetch();
  const bool flag = m_resumeChannel.readSlot();
  if (flag) {
    // What the render target does with the switch is its own business; the
    // target of this platform has nothing to switch.
    m_renderTargetChannel.fetch();
    // A request runs once: it leaves the read slot so that a render without
    // a new logic frame does not resize again.
    if (m_resizeChannel.fetch()) {
      *request = std::move(m_resizeChannel.readSlot());
      m_resizeChannel.readSlot() = nullptr;
    }
  }
  return flag;
}

}  // namespace veld
