/*
 * Passes printf-style arguments on as a va_list to the engine's log channel functions, with a
 * channel built anew at each call from the fixed group, the caller's module and the line limit.
 */
#include "model/model_log.h"

#include <stdarg.h>

#include "render/base/log.h"

namespace md {

namespace {
vitrel::LogChannel ModelChannel(const char* module) { return {kModelLogGroup, module, kModelLogLineBytes}; }
}  // namespace

void ModelLog(uint32_t level, const char* module, const char* tag, const char* function, int line, const char* format,
              ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(ModelChannel(module), level, tag, function, line, format, args);
  va_end(args);
}

void ModelReport(const char* module, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVReport(ModelChannel(module), tag, function, line, format, args);
  va_end(args);
}

}  // namespace md
