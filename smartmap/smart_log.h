// Log lines of the smart map: module "map", tags "smart" and the others of
// the smart-map controllers; error lines also go to the host's log sink.
// Every line begins with "[this=%p]" where an object writes it. Callable
// from any thread; nothing is written without an installed logger or sink.
#pragma once

#include <stdint.h>

#include "render/base/log.h"

namespace smartmap {

inline constexpr char kSmartLogModule[] = "map";
inline constexpr char kSmartLogTag[] = "smart";
inline constexpr uint32_t kSmartLogGroup = 2;
// Bytes of one formatted line (longer lines are cut).
inline constexpr int32_t kSmartLogLineBytes = 1024;

void SmartLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// An error line: to the engine logger at level 64 and to the host's sink.
void SmartReport(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace smartmap

#define SMART_LOGI(...) \
  ::smartmap::SmartLog(::vitrel::kLogLevelInfo, ::smartmap::kSmartLogTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define SMART_LOGE(...) ::smartmap::SmartReport(::smartmap::kSmartLogTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
