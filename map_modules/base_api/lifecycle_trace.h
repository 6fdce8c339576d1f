// The engine's lifecycle trace: seven slots of short texts that record the
// creation and destruction steps of views and devices for crash reports.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

inline constexpr int32_t kLifecycleTraceSlots = 7;
inline constexpr size_t kLifecycleTraceRecordSize = 128;

// Replaces the record of `slot` (0..6) with "<text>-<n>;", n counting the
// calls of that slot, cut to 127 bytes. Other slots and a null text are
// ignored. Thread-safe.
void RecordLifecycleTrace(int32_t slot, const char* text);

// The record of a slot (empty for a slot outside 0..6) and its call count.
std::string GetLifecycleTrace(int32_t slot);
int32_t GetLifecycleTraceCount(int32_t slot);

}  // namespace veld
