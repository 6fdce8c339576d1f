// What the GL tests share for the render side's resource step: one Process
// stops once its time budget is spent and keeps the rest of the batch for
// the next render half, so on a loaded machine a single call may leave part
// of a frame's uploads uncreated. A test that draws or checks what was
// uploaded runs the queue until nothing more is created.
#pragma once

#include <stdint.h>

#include "render/framework/frame_resource_queue.h"

namespace vitrel {
namespace queue_test {

// Runs `queue` with `budget_ms` a call until a call creates nothing; true
// when at least one wrapper was created (what a single Process answers).
inline bool DrainResourceQueue(ResourceQueue* queue, int32_t budget_ms = 1000) {
  bool created = false;
  while (queue->Process(budget_ms)) created = true;
  return created;
}

}  // namespace queue_test
}  // namespace vitrel
