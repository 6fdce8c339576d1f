// The gate of the data profiler's posted work. Posted work runs only while
// the profiler it belongs to is alive and started. Posting takes only the
// short post mutex, so a reporting thread never waits for the profiler's
// work; a task runs under the run mutex, and `stop` clears the owner under
// it, so it waits for a running task and later tasks find nothing to run.
// Lock order: run mutex, then post mutex. Tasks hold the gate (shared), so
// it outlives the profiler while tasks are queued.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>

namespace orvo_app {
class ITaskTarget;
}  // namespace orvo_app

namespace data_profiler {

class DataProfiler;

struct ProfilerTaskGate {
  // Whether a thread is set.
  bool hasThread();
  // Posts `work` to the gate's thread, to run after `delayMs` with the
  // owner when there still is one; false (nothing posted) without a thread
  // or when the thread refuses the task.
  static bool post(const std::shared_ptr<ProfilerTaskGate>& gate, std::function<void(DataProfiler*)> work,
                   uint32_t delayMs);

  std::mutex postMutex;
  orvo_app::ITaskTarget* thread = nullptr;
  std::recursive_mutex runMutex;
  DataProfiler* owner = nullptr;
};

}  // namespace data_profiler
