#include "map_data/sqlite/blob_buffer_registry.h"

#include <stddef.h>

#include <map>

#include "qtk/lock.h"

namespace {

struct Registry {
  volatile int32_t lock = 0;
  std::map<const void*, int32_t> counts;
};

// Lives with the process and is never destroyed: the data engine's threads
// (the tile service filing answers, background tasks) hold and let go of
// blocks for as long as the process runs, also while the exit handlers
// destroy the statics after main returned.
Registry& registry() {
  static Registry* instance = new Registry();  // lives with the process
  return *instance;
}

}  // namespace

int32_t retainBuffer(const void* buffer) {
  if (buffer == nullptr) return 0;
  Registry& r = registry();
  qtk::SpinLockGuard guard(&r.lock);
  auto it = r.counts.find(buffer);
  if (it == r.counts.end()) {
    r.counts.emplace(buffer, 1);
    return 0;
  }
  return ++it->second;
}

int32_t releaseBuffer(const void* buffer) {
  if (buffer == nullptr) return 0;
  Registry& r = registry();
  qtk::SpinLockGuard guard(&r.lock);
  auto it = r.counts.find(buffer);
  if (it == r.counts.end()) return 0;
  const int32_t before = it->second;
  const int32_t after = before - 1;
  if (before <= 1) {
    r.counts.erase(it);
  } else {
    it->second = after;
  }
  return after;
}

size_t registeredBufferCount() {
  Registry& r = registry();
  qtk::SpinLockGuard guard(&r.lock);
  return r.counts.size();
}
