// The built-in performance configuration documents of the performance
// schedule: one per device grade (high, middle, low, none) and level (0 to
// 2), at index grade * 3 + level. Read-only texts; any thread.
#pragma once

#include <stdint.h>

namespace veld {

inline constexpr int32_t kBuiltinPerfDocumentCount = 12;

// The JSON text of document `index`; null outside 0 .. 11.
const char* GetBuiltinPerfDocument(int32_t index);

}  // namespace veld
