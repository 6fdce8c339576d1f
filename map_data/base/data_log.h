// The data layer's log: every module of the data layer (network, stores,
// loaders, engine) writes its lines here. Lines go to the host's engine
// logger under group 4; nothing is logged while no logger is installed.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

namespace data_engine {

constexpr uint32_t kDataLogInfo = 8;
constexpr uint32_t kDataLogDebug = 16;
constexpr uint32_t kDataLogWarning = 32;
constexpr uint32_t kDataLogError = 64;
constexpr uint32_t kDataLogFatal = 128;

constexpr uint32_t kDataLogGroup = 4;
constexpr const char* kDataLogModuleDbl = "dbl";
constexpr const char* kDataLogModuleMapData = "map_data";
// Tags several parts of the data engine write under.
constexpr const char* kDataLogTagCache = "cache";
constexpr const char* kDataLogTagOffline = "offline";
// Level of an error line handed to the host's log sink.
constexpr int kDataHostSinkErrorLevel = 4;

// One line: level bit, module ("dbl" or "map_data"), tag ("sqlite3", "lmkv",
// "dbfile", ...), the calling function and line, printf-style text. Lines
// longer than 2047 bytes are cut.
void dataLog(uint32_t level, const char* module, const char* tag, const char* function, int line, const char* format,
             ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 6, 7)))
#endif
    ;

// dataLog of a va_list.
void dataVLog(uint32_t level, const char* module, const char* tag, const char* function, int line, const char* format,
              va_list args);

// An error line of module "dbl" to the data log and the same text at
// kDataHostSinkErrorLevel to the host's application log sink, cut at
// `line_bytes` (at most 2,048).
void dataVReport(const char* tag, size_t line_bytes, const char* function, int line, const char* format, va_list args);

}  // namespace data_engine

#define DATA_LOG(level, module, tag, ...) ::data_engine::dataLog(level, module, tag, __func__, __LINE__, __VA_ARGS__)
#define DBL_LOG(level, tag, ...) DATA_LOG(level, ::data_engine::kDataLogModuleDbl, tag, __VA_ARGS__)
