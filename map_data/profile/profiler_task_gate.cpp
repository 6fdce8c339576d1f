/*
 * Wraps a function in a task that looks up the owner when it runs, not when it is posted, so late
 * work finds either the profiler or nothing to do.
 */
#include "map_data/profile/profiler_task_gate.h"

#include <utility>

#include "app/thread_service.h"
#include "app/work_queue.h"

namespace data_profiler {

bool ProfilerTaskGate::hasThread() {
  std::lock_guard<std::mutex> hold(postMutex);
  return thread != nullptr;
}

bool ProfilerTaskGate::post(const std::shared_ptr<ProfilerTaskGate>& gate, std::function<void(DataProfiler*)> work,
                            uint32_t delayMs) {
  std::lock_guard<std::mutex> hold(gate->postMutex);
  if (gate->thread == nullptr) return false;
  auto* task = new orvo_app::FunctionTask([gate, work = std::move(work)]() {  // owns itself
    // Recursive, so work that takes the run mutex again on this thread does not block itself.
    std::lock_guard<std::recursive_mutex> running(gate->runMutex);
    if (gate->owner != nullptr) work(gate->owner);
  });
  if (gate->thread->post(task, delayMs)) return true;
  delete task;  // refused: still ours
  return false;
}

}  // namespace data_profiler
