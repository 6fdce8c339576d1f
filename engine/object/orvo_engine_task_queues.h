// OrvoEngineTaskQueues: the two timed task queues of one engine object
// through which its render device's work reaches the host's threads (the
// task-object queue is the device's executor, the function queue its thread
// proxy), and the hand-over of the process-wide main-thread queue to the
// application context. `init` starts them, every frame drains them, and the
// engine's destruction drains them a last time before they go.
#pragma once

#include <stddef.h>

#include <memory>

class OrvoFunctionTaskQueue;
class OrvoThreadTaskQueue;
struct EngineInitRecord;

class OrvoEngineTaskQueues {
 public:
  OrvoEngineTaskQueues();
  ~OrvoEngineTaskQueues();
  OrvoEngineTaskQueues(const OrvoEngineTaskQueues&) = delete;
  OrvoEngineTaskQueues& operator=(const OrvoEngineTaskQueues&) = delete;

  // The queue part of `init`: hands the main-thread queue to the application
  // context (its first use records the calling thread), creates both queues
  // with the calling thread recorded and writes them, and that thread, into
  // the record. False (logged) for a null record.
  bool start(EngineInitRecord* record);
  // The frame's drain: the task-object queue, then the function queue.
  void drainForFrame();
  // One more drain of each, the function queue first (the engine's
  // destruction).
  void drainOnce();
  // Drains both, the function queue first, until a round runs nothing
  // (bounded).
  void drainUntilIdle();
  // Deletes the task-object queue, then the function queue; entries not due
  // go with them.
  void stop();

  // The process-wide main-thread queue's drain (`runMainThreadTasks`).
  static void drainMainThread();

  // Null before `start` and after `stop`.
  OrvoThreadTaskQueue* timed() const { return m_timed.get(); }
  OrvoFunctionTaskQueue* function() const { return m_function.get(); }

 private:
  std::unique_ptr<OrvoThreadTaskQueue> m_timed;
  std::unique_ptr<OrvoFunctionTaskQueue> m_function;
};
