/*
 * Passes printf-style lines and their variable arguments on to the engine logger through one
 * shared channel, so that log lines and error reports carry the same module and tag.
 */
#include "render/framework/tasks/task_log.h"

#include <stdarg.h>

namespace zrc {

namespace {
constexpr vitrel::LogChannel kTaskChannel = {2, kTaskLogModule, 512};
}  // namespace

void TaskLog(uint32_t level, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kTaskChannel, level, kTaskLogTag, function, line, format, args);
  va_end(args);
}

void TaskReport(const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVReport(kTaskChannel, kTaskLogTag, function, line, format, args);
  va_end(args);
}

}  // namespace zrc
