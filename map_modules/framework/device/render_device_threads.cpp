/*
 * Runs work on a device's GL and logic threads, either two threads created here or a host proxy,
 * as chosen once by initThreads. A post wraps the work with a shared life flag, so a closure that
 * comes up after endLifeCycle runs its failure action instead of touching a dead device.
 * Cancelable posts return a holder, and the holder array keeps the pending one per render-message
 * type, so that a newer post calls off the older. The thread slots, the proxy and the holder slots
 * each have their own mutex, and thread ids are mirrored in atomics for checks without a lock.
 */
#include "map_modules/framework/device/render_device_threads.h"

#include <stdio.h>

#include <mutex>
#include <utility>

#include "qtk/clock.h"

namespace veld {

namespace {

// Calls that take longer than this are reported by the duration check.
constexpr int64_t kDeviceSlowCallMillis = 100;
constexpr char kDeviceCodePoint[] = "../../../../../../modules/map_modules/business/glesdevice/render_device";
// Largest delay a host thread takes, in milliseconds.
constexpr unsigned long kDeviceMaxDelayMillis = 0xFFFFFFu;
// Room for a thread name ("<prefix>-<device id>").
constexpr size_t kDeviceThreadNameSize = 64;

// Runs `func`, reporting it when it was slow.
void DeviceTimedCall(const ExcectorFunc& func, int line) {
  const int64_t start = qtk::MonotonicMillis();
  func();
  const int64_t cost = qtk::MonotonicMillis() - start;
  // Exactly 100 ms is not reported, 101 ms is.
  if (cost > kDeviceSlowCallMillis) {
    MapLogPrint(kMapLogInfo, "duration", "DeviceTimedCall", line,
                "{\"code\":\"%s:%d\", \"cost\":\"%d\", \"mess\":\"%s\"}", kDeviceCodePoint, line,
                static_cast<int>(cost), "none");
  }
}

// The closure of a post: the device's life-cycle flag, the work, the failure
// action and where it came from.
struct DeviceClosure {
  // Shared with the device rather than pointed to through it, so the closure can test it after the
  // device is deleted.
  std::shared_ptr<std::atomic<bool>> life;
  ExcectorFunc func;
  FailedFunc failed;
  const void* device;  // for log lines only
  int32_t type;
  int line;
  // Used as a format string with `device` and `type` as arguments, so the text must take a %p and
  // then a %d.
  const char* emptyLog;  // logged when `func` is empty on a live device

  // The flag is read once, before the work starts; work already running is not interrupted when it
  // clears. A null flag, as captured by a post made after endLifeCycle, counts as dead and leads
  // to the failure action.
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

// A posted closure on a device thread (modes 0 and 1). The thread it is
// posted to holds it from then on and hands it back through exactly one of
// Run and Abandon, which end its life.
class DevicePostMessage : public orvo_app::ThreadMessage {
 public:
  explicit DevicePostMessage(DeviceClosure closure) : closure_(std::move(closure)) {}
  void Run() override {
    std::unique_ptr<DevicePostMessage> self(this);
    closure_.Run();
  }
  // Deletes the message with neither the work nor the failure action run.
  void Abandon() override { std::unique_ptr<DevicePostMessage> self(this); }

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
    // Moving self_ out breaks the item's reference to itself, without which it would never be
    // freed; the local keeps it alive until Run returns.
    std::shared_ptr<DeviceCancelableItem> self = std::move(self_);
    bool run = false;
    {
      // The lock covers only the choice between running and cancelled. The closure runs outside
      // it, so a cancel() made meanwhile, even from the closure itself, returns at once instead of
      // waiting.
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

  // True means the work had not started and will not run; a repeated call before the start also
  // gives true. False means it has started or finished. The closure and what it captured stay in
  // memory until the thread runs or abandons the item and the holder lets go.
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
  // These numbers are slots of m_holders and must stay below kViewDestroyHolderSlot (5), which the
  // map-view-destroy re-post uses.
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

RenderDeviceThreads::RenderDeviceThreads(EGLDeviceID deviceId, CGLRenderDevice* device)
    : m_deviceId(deviceId),
      m_logOwner(device),
      m_lifeCycle(std::make_shared<std::atomic<bool>>(true)),
      m_messageProxy(std::make_unique<MapThreadMessageProxyImpl>(device)) {}

RenderDeviceThreads::~RenderDeviceThreads() {
  // The logic thread is quit before the GL thread, so its last closures can still post GL work.
  // Passing null leaves the slot empty with id 0.
  setLogicalThread(nullptr);
  setGLThread(nullptr);
}

// ---------------------------------------------------------------------------
// Threads

void RenderDeviceThreads::initThreads(IThreadExecutorProxy* proxy, MessageThreadMode mode, void* option,
                                      uint64_t hostThread) {
  m_threadMode = mode;
  if (mode == kThreadModeProxy) {
    setThreadProxy(proxy);
    // Both ids become the host thread, so isInGLThread and isInLogicalThread are true together
    // there; RenderDeviceViewTasks::addTask relies on equal ids to run logic tasks at once.
    m_glThreadId.store(hostThread, std::memory_order_release);
    m_logicalThreadId.store(hostThread, std::memory_order_release);
    return;
  }
  orvo_app::IMessageThreadFactory* factory = orvo_app::GetMessageThreadFactory();
  char name[kDeviceThreadNameSize];
  // Device id 7 gives "JwNaviMap-GL-7"; the buffer is reused below for the logic thread's name.
  snprintf(name, sizeof name, "%s-%d", "JwNaviMap-GL", m_deviceId);
  std::unique_ptr<CMapMessageThread> gl = std::make_unique<CMapMessageThread>(name, factory, mode, option, hostThread);
  gl->start();
  setGLThread(std::move(gl));
  snprintf(name, sizeof name, "%s-%d", "Map-Logical", m_deviceId);
  std::unique_ptr<CMapMessageThread> logical =
      std::make_unique<CMapMessageThread>(name, factory, mode, option, hostThread);
  logical->start();
  setLogicalThread(std::move(logical));
}

// Works in two locked steps with the quit between them. In that gap the slot is null and the id 0,
// so posts to this thread return an empty holder and thread checks do not match the leaving
// thread.
void RenderDeviceThreads::replaceThread(std::unique_ptr<CMapMessageThread>& slot, std::atomic<uint64_t>& id,
                                        std::unique_ptr<CMapMessageThread> thread) {
  std::unique_ptr<CMapMessageThread> old;
  {
    qtk::AutoLock lock(m_threadMutex);
    old = std::move(slot);
    id.store(0, std::memory_order_release);
  }
  // Stopped outside the lock: its last closures may post to this device.
  if (old != nullptr) {
    old->quit(true);
    old.reset();
  }
  qtk::AutoLock lock(m_threadMutex);
  slot = std::move(thread);
  id.store(slot != nullptr ? slot->threadId() : 0, std::memory_order_release);
}

void RenderDeviceThreads::setGLThread(std::unique_ptr<CMapMessageThread> thread) {
  replaceThread(m_glThread, m_glThreadId, std::move(thread));
}

void RenderDeviceThreads::setLogicalThread(std::unique_ptr<CMapMessageThread> thread) {
  replaceThread(m_logicalThread, m_logicalThreadId, std::move(thread));
}

void RenderDeviceThreads::setThreadProxy(IThreadExecutorProxy* proxy) {
  // post holds the same mutex while it calls the proxy, so once this returns no post is still
  // using the previous one.
  qtk::AutoLock lock(m_proxyMutex);
  m_threadProxy.store(proxy, std::memory_order_release);
}

bool RenderDeviceThreads::isInGLThread() const {
  return orvo_app::GetMessageThreadFactory()->currentThreadId() == glThreadId();
}

bool RenderDeviceThreads::isInLogicalThread() const {
  return orvo_app::GetMessageThreadFactory()->currentThreadId() == logicalThreadId();
}

void RenderDeviceThreads::checkInGLThread() const {
  if (isInGLThread()) return;
  VELD_FATAL("render_device", "[this=%p]not on the GL thread: devId=%d tidGl=%lu tidCu=%lu", m_logOwner, m_deviceId,
             static_cast<unsigned long>(glThreadId()),
             static_cast<unsigned long>(orvo_app::GetMessageThreadFactory()->currentThreadId()));
}

uint64_t RenderDeviceThreads::logicalThreadCount() {
  qtk::AutoLock lock(m_threadMutex);
  return m_logicalThread != nullptr ? m_logicalThread->pendingCount() : 0;
}

uint64_t RenderDeviceThreads::glThreadCount() {
  qtk::AutoLock lock(m_threadMutex);
  return m_glThread != nullptr ? m_glThread->pendingCount() : 0;
}

// The raw pointer is good only while m_threadMutex is held, since replaceThread can delete the
// thread afterwards.
CMapMessageThread* RenderDeviceThreads::threadOfType(EMsgExecutorThreadType type) const {
  if (type == kExecutorGL) return m_glThread.get();
  if (type == kExecutorLogical) return m_logicalThread.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Posting

CancelableHolderPtr RenderDeviceThreads::post(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                              unsigned long delayMillis, const FailedFunc& failed, bool delayed,
                                              bool cancelable, int line) {
  // Taken at posting time and logged again by the proxy closure when it runs, which lets the two
  // log lines be matched.
  const long tick = static_cast<long>(qtk::MonotonicMicros());
  if (delayed) {
    MapLogPrint(kMapLogDetail, "render_device", __func__, line,
                "[this=%p]m_threadMode=%d, m_threadProxy=%p, executorType=%d, delayMillis=%ld, tickCount=%ld",
                m_logOwner, m_threadMode, static_cast<void*>(m_threadProxy.load(std::memory_order_relaxed)), type,
                static_cast<long>(delayMillis), tick);
  } else {
    MapLogPrint(kMapLogDetail, "render_device", __func__, line,
                "[this=%p]m_threadMode=%d, m_threadProxy=%p, executorType=%d, tickCount=%ld", m_logOwner, m_threadMode,
                static_cast<void*>(m_threadProxy.load(std::memory_order_relaxed)), type, tick);
  }

  if (m_threadMode == kThreadModeProxy) {
    qtk::AutoLock lock(m_proxyMutex);
    IThreadExecutorProxy* proxy = m_threadProxy.load(std::memory_order_acquire);
    if (proxy == nullptr) return CancelableHolderPtr();
    // The closure captures copies and never `this`, because the host may run it after this object
    // is gone; `self` is only printed.
    std::shared_ptr<std::atomic<bool>> life = m_lifeCycle;
    const void* self = m_logOwner;
    ExcectorFunc closure = [life, func, failed, self, type, delayMillis, tick, delayed, cancelable, line]() {
      const bool alive = life != nullptr && life->load(std::memory_order_acquire);
      // An empty `func` on a live device runs the failure action here, whereas DeviceClosure::Run
      // only logs it.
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
        MapLogPrint(kMapLogDetail, "render_device", "post", line,
                    "[this=%p]executorType=%d, lifeCycle=%d, tickCount=%ld", self, type, alive ? 1 : 0, tick);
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
  // The cap is 16,777,215 ms, about 4.6 hours: a delay of 20,000,000 becomes 16,777,215, and 500
  // stays 500. On this path `delayed` only selects log texts; the delay is passed on either way.
  const uint32_t delay =
      static_cast<uint32_t>(delayMillis < kDeviceMaxDelayMillis ? delayMillis : kDeviceMaxDelayMillis);

  // Held until the message is handed over, so replaceThread cannot take the thread away between
  // the lookup and the post.
  qtk::AutoLock lock(m_threadMutex);
  CMapMessageThread* thread = threadOfType(type);
  if (thread == nullptr || thread->handle() == nullptr) return CancelableHolderPtr();
  DeviceClosure closure{m_lifeCycle, func, failed, m_logOwner, type, line, emptyLog};
  if (!cancelable) {
    // The thread takes the message over, whether it queues it or not.
    std::unique_ptr<DevicePostMessage> message = std::make_unique<DevicePostMessage>(std::move(closure));
    thread->handle()->post(message.release(), delay, static_cast<uintptr_t>(line));
    return CancelableHolderPtr();
  }
  std::shared_ptr<DeviceCancelableItem> item = std::make_shared<DeviceCancelableItem>(std::move(closure));
  // The queue gets a raw pointer, so the item must own itself before it is posted; the thread
  // could run it before post returns.
  item->SetSelf(item);
  if (!thread->handle()->post(item.get(), delay, static_cast<uintptr_t>(line))) return CancelableHolderPtr();
  return std::make_shared<CancelableHolder>(std::move(item));
}

// ---------------------------------------------------------------------------
// Life cycle

void RenderDeviceThreads::endLifeCycle() {
  // Cleared before the reference is dropped, as queued closures hold their own copies and learn of
  // the end only through the stored value.
  m_lifeCycle->store(false, std::memory_order_release);
  m_lifeCycle.reset();
}

// ---------------------------------------------------------------------------
// Holders

void RenderDeviceThreads::setCancelableHolder(const CancelableHolderPtr& holder, GlESMessageType type) {
  const int index = DeviceHolderIndex(type);
  if (index < 0) return;
  qtk::AutoLock lock(m_holderMutex);
  // The old post is called off even when `holder` is null, which is how a caller cancels without
  // replacing.
  const bool cancelled = CancelHolder(m_holders[index]);
  m_holders[index] = holder;
  if (type == kGlESMsgRequireRender || type == kGlESMsgDropFrame) return;
  // A flag is raised only when pending work was really called off and nothing takes its place; a
  // replacement will do the work itself.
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
  // fetch_or returns the value before the change, so the bit is added again for the log: with 4
  // stored and bit 2, it returns 4 and 6 is logged.
  const uint16_t flags = static_cast<uint16_t>(m_logicalNotifyFlag.fetch_or(bit, std::memory_order_acq_rel) | bit);
  MapLogPrint(kMapLogInfo, "async_render", "setCancelableHolder", __LINE__, text, m_deviceId, flags);
}

// `slot` is not range-checked and must be 0 to kHolderSlotCount - 1.
void RenderDeviceThreads::cancelHolder(int slot) {
  qtk::AutoLock lock(m_holderMutex);
  CancelHolder(m_holders[slot]);
  m_holders[slot] = nullptr;
}

// The earlier post would still run, so repostViewDestruction calls cancelHolder first to keep a
// single re-post waiting.
void RenderDeviceThreads::keepHolder(int slot, const CancelableHolderPtr& holder) {
  qtk::AutoLock lock(m_holderMutex);
  m_holders[slot] = holder;
}

void RenderDeviceThreads::clearHolders() {
  // Items queued on a device thread hold themselves, so they still run after their holder is
  // dropped.
  for (CancelableHolderPtr& holder : m_holders) holder.reset();
}

}  // namespace veld
