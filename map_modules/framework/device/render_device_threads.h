// The executors of a render device and the posting onto them: the device's
// GL thread and logic thread (modes 0 and 1) or the host's executor proxy
// (mode 2), the device's life-cycle flag that every posted closure carries,
// and the holders of the device's pending render-message posts.
//
// Any thread may post; the thread pointers are guarded against replacement
// while a post uses them, the proxy by its own mutex.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/device/map_thread_message_proxy_impl.h"
#include "map_modules/framework/device/render_device.h"
#include "qtk/lock.h"

namespace veld {

class RenderDeviceThreads {
 public:
  // Holder slots: the render-message types 2, 3, 4, 5 and 8, then the
  // map-view-destroy re-post.
  static constexpr int kViewDestroyHolderSlot = 5;
  static constexpr int kHolderSlotCount = 6;

  // `device` owns this object; it is named in log lines and the thread
  // check, and the thread message proxy posts to it.
  RenderDeviceThreads(EGLDeviceID deviceId, CGLRenderDevice* device);
  // Quits the threads still held (the device quits them itself first).
  ~RenderDeviceThreads();
  RenderDeviceThreads(const RenderDeviceThreads&) = delete;
  RenderDeviceThreads& operator=(const RenderDeviceThreads&) = delete;

  // --- threads ---

  // Mode 2 stores `proxy` and takes `hostThread` as both thread ids; modes 0
  // and 1 make "JwNaviMap-GL-<id>" and "Map-Logical-<id>" through the host
  // thread factory.
  void initThreads(IThreadExecutorProxy* proxy, MessageThreadMode mode, void* option, uint64_t hostThread);
  // Replace the thread (the old one is quit, outside the thread lock, and
  // deleted).
  void setGLThread(std::unique_ptr<CMapMessageThread> thread);
  void setLogicalThread(std::unique_ptr<CMapMessageThread> thread);
  void setThreadProxy(IThreadExecutorProxy* proxy);

  uint64_t glThreadId() const { return m_glThreadId.load(std::memory_order_acquire); }
  uint64_t logicalThreadId() const { return m_logicalThreadId.load(std::memory_order_acquire); }
  bool isInGLThread() const;
  bool isInLogicalThread() const;
  // Stops the process unless called on the GL thread.
  void checkInGLThread() const;
  MessageThreadMode threadMode() const { return m_threadMode; }
  // Queued messages of the owned threads (0 for threads not owned).
  uint64_t logicalThreadCount();
  uint64_t glThreadCount();

  // --- posting ---

  // Posting shared by the device's four post operations (see
  // CGLRenderDevice::post); `line` names the posting site.
  CancelableHolderPtr post(EMsgExecutorThreadType type, const ExcectorFunc& func, unsigned long delayMillis,
                           const FailedFunc& failed, bool delayed, bool cancelable, int line);

  // --- life cycle ---

  // A copy of the life-cycle flag (true while the device lives; cleared
  // first thing in the device's destructor, possibly while closures read it
  // elsewhere; null once ended).
  std::shared_ptr<std::atomic<bool>> lifeCycleFlag() const { return m_lifeCycle; }
  // The device is going: closures still queued run their failure action.
  void endLifeCycle();

  // --- thread message proxy ---

  // The proxy the device's map views post through (null once destroyed).
  IMapThreadMessageProxy* getThreadMessageProxy() const { return m_messageProxy.get(); }
  // The device's teardown: deletes the proxy.
  void destroyMessageProxy() { m_messageProxy.reset(); }

  // --- holders ---

  // See CGLRenderDevice::setCancelableHolder.
  void setCancelableHolder(const CancelableHolderPtr& holder, GlESMessageType type);
  // Cancels the holder in `slot` and empties the slot.
  void cancelHolder(int slot);
  // Keeps `holder` in `slot` (the previous one is dropped, not cancelled).
  void keepHolder(int slot, const CancelableHolderPtr& holder);
  // Drops every holder without cancelling.
  void clearHolders();
  // The kNotifyFlag* bits of pending render work called off.
  uint16_t logicalNotifyFlag() const { return m_logicalNotifyFlag.load(std::memory_order_acquire); }
  void setLogicalNotifyFlag(uint16_t flags) { m_logicalNotifyFlag.store(flags, std::memory_order_release); }

 private:
  // The thread of `type` (null for other types); caller holds m_threadMutex.
  CMapMessageThread* threadOfType(EMsgExecutorThreadType type) const;
  void replaceThread(std::unique_ptr<CMapMessageThread>& slot, std::atomic<uint64_t>& id,
                     std::unique_ptr<CMapMessageThread> thread);

  const EGLDeviceID m_deviceId;
  const void* const m_logOwner;

  MessageThreadMode m_threadMode = kThreadModeOwned;
  qtk::Mutex m_proxyMutex;
  // Set and used under m_proxyMutex; atomic for the log lines that read it.
  std::atomic<IThreadExecutorProxy*> m_threadProxy{nullptr};
  // Guards the thread pointers against replacement while a post uses them.
  mutable qtk::Mutex m_threadMutex;
  std::unique_ptr<CMapMessageThread> m_glThread;
  std::unique_ptr<CMapMessageThread> m_logicalThread;
  std::atomic<uint64_t> m_glThreadId{0};
  std::atomic<uint64_t> m_logicalThreadId{0};
  std::shared_ptr<std::atomic<bool>> m_lifeCycle;
  std::unique_ptr<MapThreadMessageProxyImpl> m_messageProxy;

  qtk::Mutex m_holderMutex;
  CancelableHolderPtr m_holders[kHolderSlotCount];  // guarded by m_holderMutex
  std::atomic<uint16_t> m_logicalNotifyFlag{0};
};

}  // namespace veld
