// Asynchronous tasks and the task proxies of a framework.
//
// A task proxy takes tasks and runs them in its own way; the framework keeps
// its proxies by small integer keys in its task-proxy table and gives every
// proxy a frame step in its logic step. Two proxies exist per map view:
//  - key 0, the thread pool: worker threads "Map-<engine>-<index>" that run
//    the tile tasks (loads and expansions);
//  - key 1, the loader runner: keeps the view's loaders under their type ids,
//    calls every loader's LoadRequests in its frame step and their
//    ReleaseProviders when it shuts down.
//
// Threads: tasks may be handed to a proxy from any thread; frame steps run
// on the view's logic thread; the table is read-locked while it steps its
// proxies and write-locked while proxies come and go.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class Loader;
}  // namespace vitrel

namespace zrc {

// Keys of the task-proxy table.
inline constexpr int32_t kTaskProxyPool = 0;
inline constexpr int32_t kTaskProxyLoaders = 1;

// States of a task proxy's state word.
inline constexpr int32_t kTaskProxyCreated = 1;
inline constexpr int32_t kTaskProxyRunning = 2;
inline constexpr int32_t kTaskProxyStopped = 8;

// Thread index of a task no worker has taken yet.
inline constexpr int32_t kTaskNoThread = -1;
// Kind word of a task whose subclass set none.
inline constexpr int32_t kTaskKindNone = 0;

// A unit of work for a task proxy. Constructed with the framework (or other
// user data) and three arguments; the default name is "default-<a>-<b>".
// The worker that takes the task stores its slot in the thread index before
// Run; the owner guid lets the queued tasks of one owner be removed.
class AsyncTask : public vitrel::RefCounted {
 public:
  AsyncTask(void* userData, int32_t a, int32_t b, int32_t c);
  ~AsyncTask() override;

  // The work; runs once, on the thread of the proxy that took the task.
  virtual void Run() = 0;

  // Replaces the name; null keeps it.
  void SetName(const char* name);
  const std::string& GetName() const { return m_name; }
  void SetOwnerGuid(uint64_t guid) { m_ownerGuid.store(guid, std::memory_order_release); }
  uint64_t GetOwnerGuid() const { return m_ownerGuid.load(std::memory_order_acquire); }
  void SetThreadIndex(int32_t index) { m_threadIndex.store(index, std::memory_order_release); }
  int32_t GetThreadIndex() const { return m_threadIndex.load(std::memory_order_acquire); }
  int32_t GetKind() const { return m_kind; }

  void* GetUserData() const { return m_userData; }
  int32_t GetArgA() const { return m_args[0]; }
  int32_t GetArgB() const { return m_args[1]; }
  int32_t GetArgC() const { return m_args[2]; }

 protected:
  void SetKind(int32_t kind) { m_kind = kind; }

 private:
  void* m_userData;
  int32_t m_args[3];
  std::string m_name;
  std::atomic<uint64_t> m_ownerGuid{0};
  std::atomic<int32_t> m_threadIndex{kTaskNoThread};
  int32_t m_kind = kTaskKindNone;
};

// The base of the task proxies: a state word (1 created, 2 running, 8
// stopped), the owner table (loaders by their type ids) and the operations
// the framework calls.
class AsyncTaskProxy : public vitrel::RefCounted {
 public:
  explicit AsyncTaskProxy(vitrel::Framework* framework);
  // Releases the registered owners.
  ~AsyncTaskProxy() override;
  AsyncTaskProxy(const AsyncTaskProxy&) = delete;
  AsyncTaskProxy& operator=(const AsyncTaskProxy&) = delete;

  // Start lets the proxy take tasks (state 2); RequestStop ends that (state
  // 8) and drops what waits.
  void Start();
  virtual void RequestStop();
  int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  bool IsStarted() const { return GetState() == kTaskProxyRunning; }

  // Hands `task` to the proxy's AddTask only while the proxy runs; false
  // for a null proxy or task, a proxy in another state, or a refusal. The
  // caller keeps its reference either way.
  static bool addTaskIfRunning(AsyncTaskProxy* proxy, AsyncTask* task);
  // Takes a reference to `task` and queues it; the base refuses (false).
  virtual bool AddTask(AsyncTask* task);

  // Records `owner` (a loader) under `id` with a reference. False for null
  // and for an id that holds another owner (which stays); registering the
  // same owner again under its id is true and changes nothing.
  bool RegisterOwner(int32_t id, vitrel::Loader* owner);
  // Forgets the owner of `id`; true when there was one.
  bool UnregisterOwner(int32_t id);
  size_t GetOwnerCount() const;

  // Once per logic frame (logic thread). The base does nothing.
  virtual void FrameStep();
  // Stops the proxy for good and forgets its owners.
  virtual void Shutdown();

  vitrel::Framework* GetFramework() const { return m_framework; }

 protected:
  // The owners in id order, each with a reference of the caller's.
  std::vector<vitrel::SmartPtr<vitrel::Loader>> SnapshotOwners() const;
  // Empties the owner table and hands its references to the caller.
  std::vector<vitrel::SmartPtr<vitrel::Loader>> TakeOwners();

 private:
  vitrel::Framework* m_framework;
  std::atomic<int32_t> m_state{kTaskProxyCreated};
  mutable std::mutex m_ownerMutex;
  std::map<int32_t, vitrel::SmartPtr<vitrel::Loader>> m_owners;
};

// Attributes of one worker thread: four integers whose meaning belongs to
// the host.
struct TaskThreadAttr {
  int32_t values[4] = {0, 0, 0, 0};
};

// Told when a worker thread begins and ends; made for the view's
// task-activity listener.
class TaskThreadObserver : public vitrel::RefCounted {
 public:
  explicit TaskThreadObserver(void* activityListener) : m_activityListener(activityListener) {}
  ~TaskThreadObserver() override {}
  virtual void OnThreadBegin(int32_t index) {
    (void)index;
    m_begun.fetch_add(1, std::memory_order_acq_rel);
  }
  virtual void OnThreadEnd(int32_t index) {
    (void)index;
    m_ended.fetch_add(1, std::memory_order_acq_rel);
  }
  int32_t GetBegunCount() const { return m_begun.load(std::memory_order_acquire); }
  int32_t GetEndedCount() const { return m_ended.load(std::memory_order_acquire); }
  void* GetActivityListener() const { return m_activityListener; }

 private:
  void* m_activityListener;
  std::atomic<int32_t> m_begun{0};
  std::atomic<int32_t> m_ended{0};
};

// Proxy 0: runs tasks on a pool of named worker threads. Pool calls come
// from the view's logic thread; AddTask, Post and RemoveTasksOfOwner from
// any thread. A task runs on a worker and its reference is dropped there;
// tasks dropped unrun (stop, pool destruction, owner removal) are released
// on the thread that dropped them.
class ThreadPoolTaskProxy : public AsyncTaskProxy {
 public:
  explicit ThreadPoolTaskProxy(vitrel::Framework* framework);
  // Destroys the pool when it still exists.
  ~ThreadPoolTaskProxy() override;

  void RequestStop() override;
  bool AddTask(AsyncTask* task) override;
  // RequestStop, then DestroyThreadPool.
  void Shutdown() override;

  // One worker per attribute, named "Map-<engineId>-<index>"; false when a
  // pool exists or the list is empty. The observer and the listener are
  // retained (both may be null).
  bool CreateThreadPool(const std::vector<TaskThreadAttr>& attrs, TaskThreadObserver* observer,
                        vitrel::RefCounted* stackListener, int32_t engineId);
  // Starts every worker; false without a pool or when a thread fails.
  bool StartThreadPool();
  // Stops and joins every worker; queued tasks are dropped. Nothing without
  // a pool.
  void DestroyThreadPool();

  // Queues a function for the workers; false while stopped or without a
  // running pool.
  bool Post(std::function<void()> task);
  // Drops the queued (not yet running) tasks whose owner guid is `guid`;
  // the number dropped.
  size_t RemoveTasksOfOwner(uint64_t guid);

  size_t GetThreadCount() const;
  std::vector<std::string> GetThreadNames() const;
  const std::vector<TaskThreadAttr>& GetThreadAttrs() const { return m_attrs; }
  size_t GetQueuedCount() const;

 private:
  class Worker;
  // A queued unit: a task, or a posted function.
  struct Queued {
    vitrel::SmartPtr<AsyncTask> task;
    std::function<void()> function;
  };
  bool Enqueue(Queued item);
  void WorkerLoop(int32_t index);

  std::vector<TaskThreadAttr> m_attrs;
  std::vector<std::unique_ptr<Worker>> m_workers;
  vitrel::SmartPtr<TaskThreadObserver> m_observer;
  vitrel::SmartPtr<vitrel::RefCounted> m_stackListener;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Queued> m_tasks;
  bool m_quit = false;
  bool m_running = false;
};

// Proxy 1: the loader runner. Takes no tasks; its frame step calls
// LoadRequests of every registered loader, each with a fresh load parameter,
// while the proxy runs; Shutdown calls ReleaseProviders of every loader and
// forgets them.
class LoaderTaskProxy : public AsyncTaskProxy {
 public:
  explicit LoaderTaskProxy(vitrel::Framework* framework) : AsyncTaskProxy(framework) {}
  ~LoaderTaskProxy() override;

  void FrameStep() override;
  void Shutdown() override;
};

// The framework's task proxies by key. Each proxy is held with a reference.
class AsyncTaskProxyTable {
 public:
  AsyncTaskProxyTable();
  // Releases the proxies (without shutting them down).
  ~AsyncTaskProxyTable();
  AsyncTaskProxyTable(const AsyncTaskProxyTable&) = delete;
  AsyncTaskProxyTable& operator=(const AsyncTaskProxyTable&) = delete;

  // Stores `proxy` under `key` with a reference; false for null or a taken
  // key.
  bool Add(int32_t key, AsyncTaskProxy* proxy);
  // Releases and forgets the proxy of `key`; true when there was one.
  bool Remove(int32_t key);
  // A new reference to the proxy of `key`, null when absent.
  vitrel::SmartPtr<AsyncTaskProxy> getProxy(int32_t key);
  size_t Count();

  // The frame step of every proxy, in key order, under the read lock.
  void FrameStepAll();
  // Empties the table, then shuts every proxy down (in key order) and
  // releases it.
  void ShutdownAll();

 private:
  qtk::RWLock m_lock;
  std::map<int32_t, vitrel::SmartPtr<AsyncTaskProxy>> m_proxies;
};

}  // namespace zrc
