// Guards the work an object posts to an executor: once the object ended its
// lifetime (its destructor calls end()), work still queued does nothing, and
// end() waits for work that is running.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "app/thread_service.h"
#include "app/work_queue.h"

namespace orvo_app {

class OwnerLifetime {
 public:
  // Runs `work` on `executor` while the owner lives; dropped without an
  // executor or when it refuses the task.
  void post(ITaskTarget* executor, std::function<void()> work) {
    std::shared_ptr<State> state = state_;
    auto* task = new FunctionTask([state, work] {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (!state->dead) work();
    });  // owns itself once posted
    if (executor != nullptr && executor->post(task, 0)) return;
    task->discard(nullptr);
  }

  void end() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->dead = true;
  }

 private:
  struct State {
    std::mutex mutex;
    bool dead = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace orvo_app
