/*
 * Ties worker threads to task queues: an accepted task goes into a queue of m_taskPool and a
 * worker for that queue is woken, which comes back through DoThreadWorkFunc to pull, run and
 * finish it. Suspending, resuming, deleting and cancelling waits are passed on to each queue in
 * turn.
 */
#include "render/framework/tasks/async_task_proxy.h"

#include "render/framework/tasks/task_log.h"

namespace zrc {

AsyncTaskProxy::AsyncTaskProxy(void* owner) : m_owner(owner) {}

AsyncTaskProxy::~AsyncTaskProxy() { DestroyThreadPool(); }

bool AsyncTaskProxy::addTaskIfRunning(vitrel::Task* proxy, zrc::Task* task) {
  if (proxy == nullptr || task == nullptr || !proxy->IsStarted()) return false;
  return proxy->AddTask(task);
}

bool AsyncTaskProxy::CreateThreadPool(const std::vector<ThreadAttribute>& attributes, vitrel::BaseObserver* observer,
                                      void* controller, int32_t number) {
  if (attributes.empty() || m_threadPool.GetThreadCount() != 0 || m_taskPool.wasInitialised()) return false;
  m_controller = controller;
  // The workers (and their wait groups) first: they wait until the pool
  // runs, which only a task accepted into the queues, or the start, makes it
  // do; a task added before the queues exist is refused.
  if (!m_threadPool.Create(attributes, observer, number, &AsyncTaskProxy::DoThreadWorkFunc, this)) return false;
  return m_taskPool.init(attributes);
}

void AsyncTaskProxy::StartThreadPool() {
  // The queues are resumed before the wake: a worker woken first could find them still suspended,
  // pull nothing and go idle again.
  m_taskPool.eachQueue([](TaskQueue* queue) { queue->resumeTasks(kTaskUnionAll); });
  m_threadPool.WakeAll();
}

bool AsyncTaskProxy::AddTask(zrc::Task* task) {
  int32_t queueKey = 0;
  if (task == nullptr || !m_taskPool.addTask(task, &queueKey)) return false;
  m_accepted.fetch_add(1, std::memory_order_relaxed);
  m_threadPool.Wake(queueKey);
  return true;
}

void AsyncTaskProxy::SetReceiveTask(TaskCategoryUnion categories, bool bReceiveTask) {
  ZRC_TASK_LOGI("[this=%p]categoryUnion=%d, bReceiveTask=%d", LogPtr(this), static_cast<int32_t>(categories),
                bReceiveTask ? 1 : 0);
  if (bReceiveTask) {
    m_taskPool.eachQueue([categories](TaskQueue* queue) { queue->resumeTasks(categories); });
    // Tasks that waited in the suspended categories are there to be run.
    if (m_threadPool.GetState() == kThreadPoolRunning) m_threadPool.WakeAll();
  } else {
    m_taskPool.eachQueue([categories](TaskQueue* queue) { queue->suspendTasks(categories); });
  }
}

bool AsyncTaskProxy::DeleteTasks(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status,
                                 int64_t guid) {
  ZRC_TASK_LOGI("[this=%p]categoryUnion=%d, typeUnion=%d, uStatus=%d, guid=%ld", LogPtr(this),
                static_cast<int32_t>(categories), static_cast<int32_t>(types), static_cast<int32_t>(status),
                static_cast<long>(guid));
  bool settled = true;
  // removeTasks stands left of && so that it runs for every queue. With settled first, one wait
  // that gave up would skip the removal in the queues after it.
  m_taskPool.eachQueue(
      [&](TaskQueue* queue) { settled = queue->removeTasks(categories, types, status, guid) && settled; });
  return settled;
}

bool AsyncTaskProxy::IsTaskExist(TaskCategoryUnion categories, TaskTypeUnion types, TaskStatusUnion status,
                                 int64_t guid) {
  return m_taskPool.anyQueue([&](TaskQueue* queue) { return queue->isTaskExist(categories, types, status, guid); });
}

bool AsyncTaskProxy::DoShut() {
  ZRC_TASK_LOGI("[this=%p]shut all tasks and threads", LogPtr(this));
  m_threadPool.Stop();
  m_taskPool.stop();
  return true;
}

void AsyncTaskProxy::DestroyThreadPool() {
  // Either part alone is enough to go on, since CreateThreadPool may have made the workers and
  // then failed on the queues.
  if (m_threadPool.GetThreadCount() == 0 && !m_taskPool.isInitialised()) return;
  ZRC_TASK_LOGI("[this=%p]destroy all tasks and threads", LogPtr(this));
  // Workers use m_taskPool in DoThreadWorkFunc, so they are joined before the queues are taken
  // down.
  m_threadPool.Destroy();
  m_taskPool.destroy();
}

void AsyncTaskProxy::CancelWaits(bool cancel) {
  m_taskPool.eachQueue([cancel](TaskQueue* queue) { queue->cancelRunningWaits(cancel); });
}

uint32_t AsyncTaskProxy::DoThreadWorkFunc(CZvThread* thread, void* proxy) {
  // CreateThreadPool handed over its own this pointer, so the cast returns to the very type it
  // came from.
  auto* self = static_cast<AsyncTaskProxy*>(proxy);
  zrc::Task* task = self->m_taskPool.pullTask(thread->GetAttribute());
  if (task == nullptr) return 0;
  // Copied now because the Release below may destroy the task, while finishTask still needs both
  // values.
  const uint32_t category = task->GetCategory();
  const uint32_t type = task->GetType();
  ZRC_TASK_LOGI("[%s]task=%p, category=0x%x, type=0x%x, guid=%ld, name=%s", thread->GetName().c_str(), LogPtr(task),
                category, type, static_cast<long>(task->GetOwnerGuid()), task->GetName().c_str());
  task->MarkRunning(thread->GetIndex());
  task->Run();
  // The pull's reference; the task usually goes here, on this worker.
  task->Release();
  // Comes after the Release, so a wait that sees this count fall knows the worker has let go of
  // the task. Without this call the kind would stay counted as running, and waits for it would
  // last until their bound or a cancel.
  self->m_taskPool.finishTask(category, type);
  return 1;
}

}  // namespace zrc
