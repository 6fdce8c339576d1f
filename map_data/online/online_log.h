// The data layer's log lines of the online requests: through the host's
// engine logger (nothing is logged while no logger is installed), module
// "dbl", group 4.
#pragma once

#include <stdint.h>

namespace fsdata {

constexpr uint32_t kLogInfo = 8;
constexpr uint32_t kLogError = 64;

void onlineLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;

}  // namespace fsdata

#define ONLINE_LOG(level, tag, ...) ::fsdata::onlineLog(level, tag, __func__, __LINE__, __VA_ARGS__)
