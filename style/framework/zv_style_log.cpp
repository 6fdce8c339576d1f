/*
 * Two variadic front ends turn their arguments into a va_list and pass it to the engine logger on
 * one shared channel; the info one prints at info level, the error one goes through the logger's
 * reporting call.
 */
#include "style/framework/zv_style_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "style/framework/style_framework_constants.h"

namespace style_framework {

namespace {

constexpr vitrel::LogChannel kStyleChannel = {2, kLogModule, 1024};

}  // namespace

void StyleLogInfo(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kStyleChannel, vitrel::kLogLevelInfo, tag, function, line, format, args);
  // After the call above, args may only be ended, not read again.
  va_end(args);
}

void StyleLogError(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVReport(kStyleChannel, tag, function, line, format, args);
  va_end(args);
}

}  // namespace style_framework
