/*
 * Formats a card log line into a fixed stack buffer, cutting it at 1023 characters, and passes it
 * to the engine logger.
 */
#include "map_modules/components/card_content/card_log.h"

#include <stdarg.h>
#include <stdio.h>

namespace veld {
namespace {

constexpr size_t kCardLogLineBytes = 1024;
constexpr uint32_t kCardLogGroup = 2;

}  // namespace

void CardLog(uint32_t level, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kCardLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Passed through "%s" so that percent signs in the finished text are not read as a format.
  logger->Log(level, 0, kCardLogGroup, kCardLogModule, kCardLogTag, function, line, "%s", text);
}

}  // namespace veld
