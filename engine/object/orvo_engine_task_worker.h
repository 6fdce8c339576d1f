// EngineTaskWorker: the engine's background worker. Tasks are function
// objects run one after another, in the order they were posted, on the
// worker's own thread; a producer appends a task under the worker's mutex
// and signals its condition variable. Ending the worker lets the task that
// runs finish, drops the tasks still queued and joins the thread; it must
// not end on its own thread (the tasks that use it hold it weakly).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "OrvoCommon/labels/tile_label_loader.h"

class EngineTaskWorker : public orvo_common::TileLabelWorker {
 public:
  EngineTaskWorker();
  ~EngineTaskWorker() override;
  EngineTaskWorker(const EngineTaskWorker&) = delete;
  EngineTaskWorker& operator=(const EngineTaskWorker&) = delete;

  // False (the task dropped) once the worker is ending.
  bool Post(std::function<void()> task) override;

 private:
  void run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_tasks;
  bool m_stopping = false;
  std::thread m_thread;
};
