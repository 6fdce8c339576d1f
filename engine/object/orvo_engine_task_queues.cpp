// OrvoEngineTaskQueues: start, drains and end of an engine's task queues.
#include "engine/object/orvo_engine_task_queues.h"

#include <pthread.h>

#include "app/app_context.h"
#include "engine/orvo_engine_interfaces.h"
#include "engine/orvo_task_queue.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "platform/log.h"

namespace {

// Rounds of queue drains that let a view's teardown finish on this thread.
constexpr int kQueuesTeardownRounds = 64;

}  // namespace

OrvoEngineTaskQueues::OrvoEngineTaskQueues() = default;

OrvoEngineTaskQueues::~OrvoEngineTaskQueues() { stop(); }

bool OrvoEngineTaskQueues::start(EngineInitRecord* record) {
  if (record == nullptr) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "VeldOrvoEngine::init without a record");
    return false;
  }
  // The first init of the process makes the main-thread queue, which records
  // this thread.
  orvo_app::AppContext::get().setMainThreadTarget(OrvoMainThreadTaskQueue::instance());

  m_timed = std::make_unique<OrvoThreadTaskQueue>(pthread_self());
  m_function = std::make_unique<OrvoFunctionTaskQueue>();
  record->executor = m_timed.get();
  // The recorded thread as the map framework names threads (the thread
  // factory's ids), so that the device knows this thread as its own.
  record->threadId = orvo_app::GetMessageThreadFactory()->currentThreadId();
  record->threadProxy = m_function.get();
  return true;
}

void OrvoEngineTaskQueues::drainForFrame() {
  if (m_timed != nullptr) m_timed->drain();
  if (m_function != nullptr) m_function->drain();
}

void OrvoEngineTaskQueues::drainOnce() {
  if (m_function != nullptr) m_function->drain();
  if (m_timed != nullptr) m_timed->drain();
}

void OrvoEngineTaskQueues::drainUntilIdle() {
  for (int round = 0; round < kQueuesTeardownRounds; ++round) {
    size_t ran = 0;
    if (m_function != nullptr) ran += m_function->drain();
    if (m_timed != nullptr) ran += m_timed->drain();
    if (ran == 0) return;
  }
}

void OrvoEngineTaskQueues::stop() {
  m_timed.reset();
  m_function.reset();
}

void OrvoEngineTaskQueues::drainMainThread() { OrvoMainThreadTaskQueue::instance()->drain(); }
