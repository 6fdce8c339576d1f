#include "map_modules/framework/device/render_device.h"

#include <stdio.h>

#include <mutex>
#include <utility>

#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/frame_rate_controller.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/device/render_operator.h"
#include "qtk/clock.h"

namespace veld {

namespace {

// Calls that take longer than this are reported by the duration check.
constexpr int64_t kDeviceSlowCallMillis = 100;
constexpr char kDeviceCodePoint[] = "../../../../../../modules/map_modules/business/glesdevice/render_device";
// Largest delay a host thread takes, in milliseconds.
constexpr unsigned long kDeviceMaxDelayMillis = 0xFFFFFFu;

// Runs `func`, reporting it when it was slow.
void DeviceTimedCall(const ExcectorFunc& func, int line) {
  const int64_t start = qtk::MonotonicMillis();
  func();
  const int64_t cost = qtk::MonotonicMillis() - start;
  if (cost > kDeviceSlowCallMillis) {
    MapLogPrint(kMapLogInfo, "duration", "DeviceTimedCall", line, "{\"code\":\"%s:%d\", \"cost\":\"%d\", \"mess\":\"%s\"}",
                kDeviceCodePoint, line, static_cast<int>(cost), "none");
  }
}

// The closure of a post: the device's life-cycle flag, the work, the failure
// action and where it came from.
struct DeviceClosure {
  std::shared_ptr<std::atomic<bool>> life;
  ExcectorFunc func;
  FailedFunc failed;
  CGLRenderDevice* device;  // for log lines only
  int32_t type;
  int line;
  const char* emptyLog;  // logged when `func` is empty on a live device

  void Run() const {
    if (life != nullptr && life->load(std::memory_order_acquire)) {
      if (func) {
        DeviceTimedCall(func, line);
      } else {
        MapLogPrint(kMapLogInfo, "render_device", "Run", line, emptyLog, device, type);
      }
    } else if (failed) {
      failed();
    }
  }
};

// A posted closure on a device thread (modes 0 and 1).
class DevicePostMessage : public orvo_app::ThreadMessage {
 public:
  explicit DevicePostMessage(DeviceClosure closure) : closure_(std::move(closure)) {}
  void Run() override {
    closure_.Run();
    delete this;
  }
  void Abandon() override { delete this; }

 private:
  DeviceClosure closure_;
};

// A posted closure that can be cancelled before it starts. It keeps itself
// alive while queued; the holder keeps a second reference.
class DeviceCancelableItem : public orvo_app::ThreadMessage, public ICancelable {
 public:
  explicit DeviceCancelableItem(DeviceClosure closure) : closure_(std::move(closure)) {}

  void SetSelf(std::shared_ptr<DeviceCancelableItem> self) { self_ = std::move(self); }

  void Run() override {
    std::shared_ptr<DeviceCancelableItem> self = std::move(self_);
    bool run = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!cancelled_) {
        started_ = true;
        run = true;
      }
    }
    if (run) closure_.Run();
    // `self` may hold the last reference: nothing may touch members now.
  }
  void Abandon() override { std::shared_ptr<DeviceCancelableItem> self = std::move(self_); }

  bool cancel() override {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool started = started_;
    cancelled_ = true;
    return !started;
  }

 private:
  DeviceClosure closure_;
  std::mutex mutex_;
  bool cancelled_ = false;
  bool started_ = false;
  std::shared_ptr<DeviceCancelableItem> self_;
};

// Index of a render-message type in the holder array; -1 for other types.
int DeviceHolderIndex(GlESMessageType type) {
  switch (type) {
    case kGlESMsgRequireRender:
      return 0;
    case kGlESMsgRefresh:
      return 1;
    case kGlESMsgRenderAsync:
      return 2;
    case kGlESMsgRenderReady:
      return 3;
    case kGlESMsgDropFrame:
      return 4;
    default:
      return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

CGLRenderDevice::CGLRenderDevice(EGLDeviceID deviceId, bool threaded, bool ownsEGL,
                                 ISharedContextProvider* sharedContextProvider, int32_t vendor, bool vsyncSwitch,
                                 bool renderInfoSwitch)
    : mDeviceId(deviceId),
      m_vendor(vendor),
      m_threaded(threaded),
      m_ownsEGL(ownsEGL),
      m_sharedContextProvider(sharedContextProvider) {
  m_renderContext = new CMapRenderContext(this, vendor, deviceId);
  m_renderSystem = vitrel::SmartPtr<vitrel::RenderSystem>(m_renderContext->getRenderSystem());
  m_renderTarget = new DeviceRenderTarget(m_renderSystem.Get(), deviceId);
  m_checkSplit = vendor == kVendorVulkan;
  m_vsyncMode = vendor != kVendorOpenGLES2Embedded && vendor != kVendorOpenGLES2Embedded2 && vsyncSwitch;
  m_frameController = CreateRenderFrameController(m_vsyncMode).release();
  m_frameController->setDeviceId(deviceId);
  // The device asks for a frame once the idle time passed the margin.
  m_frameController->addIdleCallback(
      this, [](int64_t first, int64_t second, int64_t margin) { return first - second - margin > 0; },
      m_frameController->getIdleMargin());
  m_lifeCycle = std::make_shared<std::atomic<bool>>(true);
  m_messageProxy = new MapThreadMessageProxyImpl(this);
  m_renderInfoEnabled = renderInfoSwitch;
  qtk::Event::Init(&m_eglDestroyedEvent, false, false);
}

CGLRenderDevice::~CGLRenderDevice() {
  MapLogPrint(kMapLogInfo, "lifecycle", __func__, __LINE__, "[this=%p]step 0: %p, %d", this, this, mDeviceId);
  if (m_frameController != nullptr) m_frameController->removeIdleCallback(this);
  // Closures still queued now run their failure action.
  m_lifeCycle->store(false, std::memory_order_release);
  m_lifeCycle.reset();

  setLogicalThread(nullptr);
  setGLThread(nullptr);

  delete m_frameController;
  m_frameController = nullptr;
  delete m_renderTarget;
  m_renderTarget = nullptr;

  MapLogPrint(kMapLogInfo, "lifecycle", __func__, __LINE__, "[this=%p]step 1: %p, %d", this, this, mDeviceId);
  m_sharedContextProvider = nullptr;
  {
    qtk::AutoLock lock(m_viewMutex);
    for (vitrel::SmartPtr<CMapView>& view : m_views) view->setValid(false);
    m_views.clear();
  }
  m_renderSystem = nullptr;
  delete m_renderContext;
  m_renderContext = nullptr;

  MapLogPrint(kMapLogInfo, "lifecycle", __func__, __LINE__, "[this=%p]step 2: %p, %d", this, this, mDeviceId);
  delete m_messageProxy;
  m_messageProxy = nullptr;
  for (CancelableHolderPtr& holder : m_holders) holder.reset();
  qtk::Event::Destroy(&m_eglDestroyedEvent);
}

CMapRenderSystem* CGLRenderDevice::getMapRenderSystem() const {
  return m_renderContext != nullptr ? m_renderContext->getMapRenderSystem() : nullptr;
}

void CGLRenderDevice::setRenderOperator(CRenderOperatorImpl* op) {
  m_renderOperator = op;
  if (m_frameController != nullptr) m_frameController->setListener(op);
}

// ---------------------------------------------------------------------------
// Threads

void CGLRenderDevice::initThreads(IThreadExecutorProxy* proxy, MessageThreadMode mode, void* option,
                                  uint64_t hostThread) {
  m_threadMode = mode;
  if (mode == kThreadModeProxy) {
    setThreadProxy(proxy);
    m_glThreadId.store(hostThread, std::memory_order_release);
    m_logicalThreadId.store(hostThread, std::memory_order_release);
    return;
  }
  orvo_app::IMessageThreadFactory* factory = orvo_app::GetMessageThreadFactory();
  char name[64];
  snprintf(name, sizeof name, "%s-%d", "JwNaviMap-GL", mDeviceId);
  CMapMessageThread* gl = new CMapMessageThread(name, factory, mode, option, hostThread);
  gl->start();
  setGLThread(gl);
  snprintf(name, sizeof name, "%s-%d", "Map-Logical", mDeviceId);
  CMapMessageThread* logical = new CMapMessageThread(name, factory, mode, option, hostThread);
  logical->start();
  setLogicalThread(logical);
}

void CGLRenderDevice::replaceThread(CMapMessageThread*& slot, std::atomic<uint64_t>& id, CMapMessageThread* thread) {
  CMapMessageThread* old = nullptr;
  {
    qtk::AutoLock lock(m_threadMutex);
    old = slot;
    slot = nullptr;
    id.store(0, std::memory_order_release);
  }
  // Stopped outside the lock: its last closures may post to this device.
  if (old != nullptr) {
    old->quit(true);
    delete old;
  }
  qtk::AutoLock lock(m_threadMutex);
  slot = thread;
  id.store(thread != nullptr ? thread->threadId() : 0, std::memory_order_release);
}

void CGLRenderDevice::setGLThread(CMapMessageThread* thread) { replaceThread(m_glThread, m_glThreadId, thread); }

void CGLRenderDevice::setLogicalThread(CMapMessageThread* thread) {
  replaceThread(m_logicalThread, m_logicalThreadId, thread);
}

void CGLRenderDevice::setThreadProxy(IThreadExecutorProxy* proxy) {
  qtk::AutoLock lock(m_proxyMutex);
  m_threadProxy.store(proxy, std::memory_order_release);
}

bool CGLRenderDevice::isInGLThread() const {
  return orvo_app::GetMessageThreadFactory()->currentThreadId() == getGLThreadId();
}

bool CGLRenderDevice::isInLogicalThread() const {
  return orvo_app::GetMessageThreadFactory()->currentThreadId() == getLogicalThreadId();
}

void CGLRenderDevice::checkInGLThread() const {
  if (isInGLThread()) return;
  VELD_FATAL("render_device", "[this=%p]not on the GL thread: devId=%d tidGl=%lu tidCu=%lu", this, mDeviceId,
             static_cast<unsigned long>(getGLThreadId()),
             static_cast<unsigned long>(orvo_app::GetMessageThreadFactory()->currentThreadId()));
}

uint64_t CGLRenderDevice::getLogicalThreadCount() {
  qtk::AutoLock lock(m_threadMutex);
  return m_logicalThread != nullptr ? m_logicalThread->pendingCount() : 0;
}

uint64_t CGLRenderDevice::getGLThreadCount() {
  qtk::AutoLock lock(m_threadMutex);
  return m_glThread != nullptr ? m_glThread->pendingCount() : 0;
}

CMapMessageThread* CGLRenderDevice::threadOfType(EMsgExecutorThreadType type) const {
  if (type == kExecutorGL) return m_glThread;
  if (type == kExecutorLogical) return m_logicalThread;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Posting

void CGLRenderDevice::post(EMsgExecutorThreadType type, const ExcectorFunc& func, const FailedFunc& failed) {
  postInner(type, func, 0, failed, false, false, __LINE__);
}

void CGLRenderDevice::postDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func, unsigned long delayMillis,
                                  const FailedFunc& failed) {
  postInner(type, func, delayMillis, failed, true, false, __LINE__);
}

CancelableHolderPtr CGLRenderDevice::cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                                    const FailedFunc& failed) {
  return postInner(type, func, 0, failed, false, true, __LINE__);
}

CancelableHolderPtr CGLRenderDevice::cancelablePostDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                                           unsigned long delayMillis, const FailedFunc& failed) {
  return postInner(type, func, delayMillis, failed, true, true, __LINE__);
}

CancelableHolderPtr CGLRenderDevice::postInner(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                               unsigned long delayMillis, const FailedFunc& failed, bool delayed,
                                               bool cancelable, int line) {
  const long tick = static_cast<long>(qtk::MonotonicMicros());
  if (delayed) {
    MapLogPrint(kMapLogDetail, "render_device", __func__, line,
                "[this=%p]m_threadMode=%d, m_threadProxy=%p, executorType=%d, delayMillis=%ld, tickCount=%ld", this,
                m_threadMode, static_cast<void*>(m_threadProxy.load(std::memory_order_relaxed)), type, static_cast<long>(delayMillis), tick);
  } else {
    MapLogPrint(kMapLogDetail, "render_device", __func__, line,
                "[this=%p]m_threadMode=%d, m_threadProxy=%p, executorType=%d, tickCount=%ld", this, m_threadMode,
                static_cast<void*>(m_threadProxy.load(std::memory_order_relaxed)), type, tick);
  }

  if (m_threadMode == kThreadModeProxy) {
    qtk::AutoLock lock(m_proxyMutex);
    IThreadExecutorProxy* proxy = m_threadProxy.load(std::memory_order_acquire);
    if (proxy == nullptr) return CancelableHolderPtr();
    std::shared_ptr<std::atomic<bool>> life = m_lifeCycle;
    CGLRenderDevice* self = this;
    ExcectorFunc closure = [life, func, failed, self, type, delayMillis, tick, delayed, cancelable, line]() {
      const bool alive = life != nullptr && life->load(std::memory_order_acquire);
      if (alive && func) {
        DeviceTimedCall(func, line);
      } else if (failed) {
        failed();
      }
      if (delayed && cancelable) {
        MapLogPrint(kMapLogDetail, "render_device", "post", line,
                    "[this=%p]executorType=%d, lifeCycle=%d, delayMillis=%luld, tickCount=%ld", self, type,
                    alive ? 1 : 0, delayMillis, tick);
      } else {
        MapLogPrint(kMapLogDetail, "render_device", "post", line, "[this=%p]executorType=%d, lifeCycle=%d, tickCount=%ld",
                    self, type, alive ? 1 : 0, tick);
      }
    };
    if (cancelable) {
      return delayed ? proxy->cancelablePostDelayed(type, closure, delayMillis) : proxy->cancelablePost(type, closure);
    }
    if (delayed) {
      proxy->postDelayed(type, closure, delayMillis);
    } else {
      proxy->post(type, closure);
    }
    return CancelableHolderPtr();
  }

  if (type != kExecutorGL && type != kExecutorLogical) return CancelableHolderPtr();
  const char* emptyLog = nullptr;
  if (cancelable) {
    emptyLog = delayed ? "[this=%p]cancelablePostDelayed,executorType=%d" : "[this=%p]cancelablePost,executorType=%d";
  } else {
    emptyLog = delayed ? "[this=%p]postDelayed,executorType=%d" : "[this=%p]post,executorType=%d";
  }
  const uint32_t delay =
      static_cast<uint32_t>(delayMillis < kDeviceMaxDelayMillis ? delayMillis : kDeviceMaxDelayMillis);

  qtk::AutoLock lock(m_threadMutex);
  CMapMessageThread* thread = threadOfType(type);
  if (thread == nullptr || thread->handle() == nullptr) return CancelableHolderPtr();
  DeviceClosure closure{m_lifeCycle, func, failed, this, type, line, emptyLog};
  if (!cancelable) {
    thread->handle()->post(new DevicePostMessage(std::move(closure)), delay, static_cast<uintptr_t>(line));
    return CancelableHolderPtr();
  }
  std::shared_ptr<DeviceCancelableItem> item = std::make_shared<DeviceCancelableItem>(std::move(closure));
  item->SetSelf(item);
  if (!thread->handle()->post(item.get(), delay, static_cast<uintptr_t>(line))) return CancelableHolderPtr();
  return std::make_shared<CancelableHolder>(std::move(item));
}

// ---------------------------------------------------------------------------
// Holders

void CGLRenderDevice::setCancelableHolder(const CancelableHolderPtr& holder, GlESMessageType type) {
  const int index = DeviceHolderIndex(type);
  if (index < 0) return;
  qtk::AutoLock lock(m_holderMutex);
  const bool cancelled = CancelHolder(m_holders[index]);
  m_holders[index] = holder;
  if (type == kGlESMsgRequireRender || type == kGlESMsgDropFrame) return;
  if (!cancelled || holder != nullptr) return;
  uint16_t bit = kNotifyFlagRefreshCanceled;
  const char* text = "deviceID [%d] NotifyFlag_RefreshCanceled m_logicalNotifyFlag [%d]";
  if (type == kGlESMsgRenderAsync) {
    bit = kNotifyFlagAsyncCanceled;
    text = "deviceID [%d] NotifyFlag_AsyncCanceled m_logicalNotifyFlag [%d]";
  } else if (type == kGlESMsgRenderReady) {
    bit = kNotifyFlagRenderAsyncCanceled;
    text = "deviceID [%d] NotifyFlag_RenderAsyncCanceled m_logicalNotifyFlag [%d]";
  }
  const uint16_t flags = static_cast<uint16_t>(m_logicalNotifyFlag.fetch_or(bit, std::memory_order_acq_rel) | bit);
  MapLogPrint(kMapLogInfo, "async_render", __func__, __LINE__, text, mDeviceId, flags);
}

// ---------------------------------------------------------------------------
// EGL-destroyed signal

void CGLRenderDevice::signalEGLDestroyed() {
  m_eglDestroyedUsed.store(true, std::memory_order_release);
  qtk::Event::Set(&m_eglDestroyedEvent);
}

bool CGLRenderDevice::waitEGLDestroyed(uint32_t timeoutMs) {
  return qtk::Event::TimedWait(&m_eglDestroyedEvent, timeoutMs);
}

// ---------------------------------------------------------------------------
// Views

int32_t CGLRenderDevice::addMapView(CMapView* view) {
  if (view == nullptr) return INT_MAX;
  qtk::AutoLock lock(m_viewMutex);
  for (const vitrel::SmartPtr<CMapView>& attached : m_views) {
    if (attached->getEngineId() == view->getEngineId()) return INT_MAX;
  }
  m_views.push_back(vitrel::SmartPtr<CMapView>(view));
  return static_cast<int32_t>(m_views.size() - 1);
}

bool CGLRenderDevice::removeMapView(int32_t engineId) {
  vitrel::SmartPtr<CMapView> removed;
  {
    qtk::AutoLock lock(m_viewMutex);
    for (size_t i = 0; i < m_views.size(); ++i) {
      if (m_views[i]->getEngineId() != engineId) continue;
      removed = std::move(m_views[i]);
      m_views.erase(m_views.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (removed == nullptr) return false;
  removed->setValid(false);
  return true;
}

size_t CGLRenderDevice::getMapViewCount() {
  qtk::AutoLock lock(m_viewMutex);
  return m_views.size();
}

vitrel::SmartPtr<CMapView> CGLRenderDevice::getMapViewAt(size_t index) {
  qtk::AutoLock lock(m_viewMutex);
  if (index >= m_views.size()) return vitrel::SmartPtr<CMapView>();
  return m_views[index];
}

vitrel::SmartPtr<CMapView> CGLRenderDevice::findMapView(int32_t engineId) {
  qtk::AutoLock lock(m_viewMutex);
  for (const vitrel::SmartPtr<CMapView>& view : m_views) {
    if (view->getEngineId() == engineId) return view;
  }
  return vitrel::SmartPtr<CMapView>();
}

}  // namespace veld
