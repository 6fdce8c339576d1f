/*
 * Runs posted tasks in order on one thread, with the mutex guarding the queue and the stop flag.
 */
#include "engine/object/orvo_engine_task_worker.h"

#include <stdlib.h>

#include <utility>

#include "platform/log.h"

// The thread is the last member declared, so the mutex, condition and queue exist before run()
// uses them.
EngineTaskWorker::EngineTaskWorker() : m_thread([this] { run(); }) {}

EngineTaskWorker::~EngineTaskWorker() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    m_tasks.clear();
  }
  m_wake.notify_all();
  if (m_thread.get_id() == std::this_thread::get_id()) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "engine task worker ended on its own thread");
    abort();
  }
  m_thread.join();
}

bool EngineTaskWorker::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping || !task) return false;
    m_tasks.push_back(std::move(task));
  }
  m_wake.notify_one();
  return true;
}

void EngineTaskWorker::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
      if (m_stopping) return;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    // Called with the mutex released, so a task may itself post without deadlocking.
    task();
  }
}
