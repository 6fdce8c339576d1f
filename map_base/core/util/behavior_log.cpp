/*
 * Formats a printf-style message into a heap buffer that grows on demand, then passes it to the
 * engine logger with the caller's function, line and the current frame number. An overlong format
 * is first shortened at a conversion boundary so that vsnprintf never sees half a conversion. The
 * installed frame source is the only state shared between calls, and it is atomic. Two small
 * helpers prepare field values.
 */
#include "map_base/core/util/behavior_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <memory>

#include "map_base/core/util/diagnostics_log.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace {

std::atomic<BehaviorFrameSource> g_frameSource{nullptr};

constexpr char kDefaultMetricCode[] = "QXT100000";
// The text buffer starts at this size and doubles while it was at most
// kTextGrowLimit bytes: 2048, 4096, 8192.
constexpr size_t kTextFirstSize = 2048;
constexpr size_t kTextGrowLimit = 5000;
// "%.1f" in 7 bytes with the terminator.
constexpr size_t kOneDecimalBytes = 7;

// Length of `format` without an unfinished conversion at its end (a '%'
// whose conversion character was cut off).
size_t WithoutOpenConversion(const char* format, size_t length) {
  size_t open = length;
  for (size_t i = 0; i < length; ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < length && format[i + 1] == '%') {
      ++i;
      continue;
    }
    // Flags, width, precision and length modifiers, then the conversion.
    size_t j = i + 1;
    while (j < length && strchr("-+ #0123456789.*'hlLqjzt", format[j]) != nullptr) ++j;
    // The scan hit the end before a conversion character. For "ab%-5" the '%' is at 2, so the kept
    // length is 2 and "ab" remains.
    if (j >= length) {
      open = i;
      break;
    }
    i = j;
  }
  return open;
}

}  // namespace

void Orvo_Behavior_Log(const char* function, uint32_t line, const char* format, ...) {
  if (format == nullptr) return;
  char pattern[kBehaviorFormatMax + 1];
  size_t patternLength = strnlen(format, kBehaviorFormatMax);
  // Only a format that reaches the limit can have been cut. Arguments the shortened pattern no
  // longer uses are ignored by vsnprintf.
  if (patternLength == kBehaviorFormatMax) patternLength = WithoutOpenConversion(format, patternLength);
  memcpy(pattern, format, patternLength);
  pattern[patternLength] = '\0';

  std::unique_ptr<char[]> text;
  bool fits = false;
  for (size_t size = kTextFirstSize; !fits; size *= 2) {
    text = std::make_unique<char[]>(size);
    va_list args;
    // vsnprintf uses up the argument list, so each attempt has to start it again.
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = vsnprintf(text.get(), size, pattern, args);
#pragma GCC diagnostic pop
    va_end(args);
    fits = written >= 0 && static_cast<size_t>(written) < size;
    // Gives up after the 8192-byte attempt, and also when vsnprintf keeps returning an error.
    if (!fits && size > kTextGrowLimit) return;
  }

  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr) return;
  // Loaded once, so the null check and the call use the same pointer even if another thread
  // changes the source.
  BehaviorFrameSource source = g_frameSource.load();
  const unsigned long frame = source != nullptr ? static_cast<unsigned long>(source()) : 0UL;
  logger->Log(vitrel::kLogLevelInfo, 0, maco::kDiagnosticsLogGroup, maco::kDiagnosticsLogModule, maco::kLogTagMaps,
              __PRETTY_FUNCTION__, __LINE__, "MAP BEHAVIOR: %s [fun: %s] [line: %d] [frame: %lu]", text.get(),
              function != nullptr ? function : "", static_cast<int>(line), frame);
}

void SetBehaviorFrameSource(BehaviorFrameSource source) { g_frameSource.store(source); }

void DefaultMetricCode(std::string& code) {
  if (code.empty()) code = kDefaultMetricCode;
}

std::string FormatOneDecimal(float value) {
  char text[kOneDecimalBytes + 1] = {};
  // The size includes the terminator, so 12345.67 prints as "12345.7" and is stored as "12345.".
  snprintf(text, kOneDecimalBytes, "%.1f", static_cast<double>(value));
  return text;
}
