// The log-collection service's own diagnostics: lines to the system log
// with the tag "rlq-inner", at debug or error priority. Formats are literals
// the compiler checks against their arguments.
#pragma once

#include <cstdarg>

namespace rlq {

// Tag of the service's own system-log lines.
inline constexpr char kInnerLogTag[] = "rlq-inner";

void innerDebug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void innerError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace rlq
