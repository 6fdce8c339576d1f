/*
 * Counts image ids up atomically; relaxed order suffices because only uniqueness matters.
 */
#include "OrvoCommon/gl_image.h"

#include <atomic>

namespace orvo_common {

uint64_t NextOverlayImageId() {
  static std::atomic<uint64_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace orvo_common
