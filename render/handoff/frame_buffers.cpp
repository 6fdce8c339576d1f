/*
 * Ends the process when a node address has bits in the counter field, since tagging would lose
 * them.
 */
#include "render/handoff/frame_buffers.h"

#include "render/base/log.h"

namespace vitrel {

void LockFreeCheckAddress(const void* node) {
  uint64_t address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node));
  if ((address & kLockFreeCounterMask) != 0) {
    VITREL_FATAL(kLogTagCore, "list node %p overlaps the change counter", node);
  }
}

}  // namespace vitrel
