/*
 * Keeps a short text history and an event count for each of a fixed number of slots, shared by the
 * whole process under one mutex; readers get copies, and an invalid slot reads as empty or 0.
 */
#include "map_modules/framework/lifecycle_trace.h"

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
  char suffix[24];
  // The running count numbers the entries: recording "a" and then "b" in a fresh slot leaves
  // "a-1;b-2;".
  snprintf(suffix, sizeof suffix, "-%d;", entry.count);
  entry.record.append(text);
  entry.record.append(suffix);
  const size_t keep = kLifecycleTraceRecordSize - 1;
  // The oldest characters are cut from the front, possibly in the middle of an entry, while the
  // count keeps rising.
  if (entry.record.size() > keep) entry.record.erase(0, entry.record.size() - keep);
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
