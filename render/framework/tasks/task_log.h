// Log lines of the task stack: module "ZRC", tag "task_stack", through the
// engine logger (nothing is formatted while none is installed). Error
// reports also go to the host's application log sink at level 4.
#pragma once

#include <stdint.h>

#include "render/base/log.h"

namespace zrc {

inline constexpr char kTaskLogModule[] = "ZRC";
inline constexpr char kTaskLogTag[] = "task_stack";

// A pointer as the "%p" of a log line.
inline void* LogPtr(const void* p) { return const_cast<void*>(p); }

void TaskLog(uint32_t level, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// One line at error level to the engine logger, and the same text at level
// 4 to the host's application log sink.
void TaskReport(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace zrc

#define ZRC_TASK_LOGI(...) ::zrc::TaskLog(::vitrel::kLogLevelInfo, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define ZRC_TASK_LOGE(...) ::zrc::TaskLog(::vitrel::kLogLevelError, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define ZRC_TASK_REPORT(...) ::zrc::TaskReport(__PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
