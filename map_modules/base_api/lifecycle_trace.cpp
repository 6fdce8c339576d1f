/*
 * Keeps the latest lifecycle text and a running call count for each slot in one static table. One
 * mutex guards the whole table, and a reader gets a copy made under the lock, so a later write
 * cannot change it.
 */
#include "map_modules/base_api/lifecycle_trace.h"

#include <stdio.h>

#include <mutex>

namespace veld {

namespace {

struct LifecycleTraceSlot {
  std::string record;
  int32_t count = 0;
};

std::mutex g_lifecycleTraceMutex;
LifecycleTraceSlot g_lifecycleTraceSlots[kLifecycleTraceSlots];

bool LifecycleTraceValidSlot(int32_t slot) { return slot >= 0 && slot < kLifecycleTraceSlots; }

}  // namespace

void RecordLifecycleTrace(int32_t slot, const char* text) {
  if (!LifecycleTraceValidSlot(slot) || text == nullptr) return;
  std::lock_guard<std::mutex> lock(g_lifecycleTraceMutex);
  LifecycleTraceSlot& entry = g_lifecycleTraceSlots[slot];
  ++entry.count;
  char buffer[kLifecycleTraceRecordSize];
  // The cut takes the end first: a text of 127 bytes or more pushes out the "-n;" suffix, and the
  // number then remains only in the slot's count.
  snprintf(buffer, sizeof buffer, "%s-%d;", text, entry.count);
  entry.record.assign(buffer);
}

std::string GetLifecycleTrace(int32_t slot) {
  if (!LifecycleTraceValidSlot(slot)) return std::string();
  std::lock_guard<std::mutex> lock(g_lifecycleTraceMutex);
  return g_lifecycleTraceSlots[slot].record;
}

int32_t GetLifecycleTraceCount(int32_t slot) {
  if (!LifecycleTraceValidSlot(slot)) return 0;
  std::lock_guard<std::mutex> lock(g_lifecycleTraceMutex);
  return g_lifecycleTraceSlots[slot].count;
}

}  // namespace veld
