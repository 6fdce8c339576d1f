// Log lines of the stores: the data log (module "dbl"); lines marked for the
// host also go to the host's application log sink (error level 4) when one
// is installed.
#pragma once

#include <stdint.h>

void storeLog(uint32_t level, const char* tag, bool toHost, const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 6, 7)))
#endif
    ;

#define STORE_LOG(level, tag, ...) storeLog(level, tag, false, __func__, __LINE__, __VA_ARGS__)
#define STORE_LOG_HOST(level, tag, ...) storeLog(level, tag, true, __func__, __LINE__, __VA_ARGS__)
