// Log lines of the label collection and the exposure records (module "map"
// on the engine logger).
#pragma once

#include <stdint.h>

namespace veld {

inline constexpr char kCollectorLogCpuTime[] = "map.cputime";
inline constexpr char kCollectorLogLabel[] = "label";

void CollectorLogPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace veld

#define COLLECTOR_LOGI(tag, ...) ::veld::CollectorLogPrint(8, tag, __func__, __LINE__, __VA_ARGS__)
#define COLLECTOR_LOGW(tag, ...) ::veld::CollectorLogPrint(32, tag, __func__, __LINE__, __VA_ARGS__)
