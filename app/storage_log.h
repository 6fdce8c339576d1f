// Log lines of the application layer's storage code: the host's engine
// logger under group 0x80002711 and module "paas.main". An error goes to
// the engine logger at level 64, then to the application log sink at its
// error level, then to the engine logger again at the detail level. Without
// an installed logger (or sink) that output is skipped.
#pragma once

#include <stdint.h>

namespace orvo_app {

constexpr uint32_t kStorageLogGroup = 0x80002711u;
constexpr char kStorageLogModule[] = "paas.main";
constexpr uint32_t kStorageLogDetail = 16;
constexpr uint32_t kStorageLogInfo = 8;
constexpr uint32_t kStorageLogError = 64;
constexpr int kStorageSinkErrorLevel = 4;

// One line at `level` (kStorageLogDetail, kStorageLogInfo); errors use
// storageLogError.
void storageLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;
void storageLogError(const char* tag, const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

}  // namespace orvo_app

#define ORVO_STORAGE_LOG(tag, ...) \
  ::orvo_app::storageLog(::orvo_app::kStorageLogDetail, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define ORVO_STORAGE_LOG_ERROR(tag, ...) ::orvo_app::storageLogError(tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
