// The faces of the log-collection service: the log interface every module
// logs through (rlq::IRlqLog), the management interface the application
// layer starts and stops the service with (rlq::IRlqManager), the recording
// switches of the host (rlq::IRlqRecordConfig), the log hooks that receive
// copies of display lines, the host's fatal-report object, and the storage
// side's cache-item registration that the cleaner takes part in. The
// storage module implements the last one (it stands above this module).
#pragma once

#include <stdint.h>

#include <string>

namespace rlq {

// External level bits of the log interface.
inline constexpr int kLogBitDebug = 8;
inline constexpr int kLogBitInfo = 16;
inline constexpr int kLogBitWarn = 32;
inline constexpr int kLogBitError = 64;
inline constexpr int kLogBitFatal = 128;
inline constexpr int kLogBitPn = 256;

// Pn record types of the record call that are not plain levels 1 ... 7.
inline constexpr int kRecordTypePn8 = 0x100000;
inline constexpr int kRecordTypePn9 = 0x100001;

class IRlqLog {
 public:
  virtual ~IRlqLog() {}
  // `unused` is not read (callers pass 0); `subtag` may be null.
  virtual void log(int levelBit, int unused, uint64_t groupId, const char* groupName, const char* subtag,
                   const char* signature, int line, const char* format, ...) __attribute__((format(printf, 9, 10))) = 0;
  virtual void wlog(int levelBit, int unused, uint64_t groupId, const char* groupName, const char* subtag,
                    const char* signature, int line, const char16_t* format, ...) = 0;
  // `second` may be null; a null group, belong, page or event drops the call.
  virtual void record(int type, int unused, const char* group, const char* second, const char* belong, const char* page,
                      const char* event, const char* format, ...) __attribute__((format(printf, 9, 10))) = 0;
  virtual void wrecord(int type, int unused, const char* group, const char* second, const char* belong,
                       const char* page, const char* event, const char16_t* format, ...) = 0;
  // Hands the message to the host's fatal-report object, then aborts.
  [[noreturn]] virtual void fatal(int a, int b, int c, int d, int e, const char* format, ...)
      __attribute__((format(printf, 7, 8))) = 0;
  [[noreturn]] virtual void wfatal(int a, int b, int c, int d, int e, const char16_t* format, ...) = 0;
};

// Receives every display line that passes the record filter, on the
// service's worker thread.
class ILogHook {
 public:
  virtual ~ILogHook() {}
  virtual int getType() = 0;
  virtual void reserved() {}
  virtual void onLog(const char* line, int level, uint64_t groupId) = 0;
};

// The host's object told the text of a fatal call before the process ends.
class IZye {
 public:
  virtual ~IZye() {}
  virtual void report(int kind, const char* message) = 0;
};

// Kind passed with a fatal report.
inline constexpr int kZyeReportFatal = 16;

// The storage manager's cache item for the record directory.
class IRecordCacheItem {
 public:
  virtual ~IRecordCacheItem() {}
  // The end of a recycle: the sequence number and the two integers of the
  // request, and the bytes freed.
  virtual void onRecycleComplete(int64_t sequence, int32_t first, int32_t second, uint64_t freedBytes) = 0;
  // Called once by the cleaner when it goes away; the item is not used
  // afterwards.
  virtual void close() = 0;
};

// What the storage manager asks of the record directory's cleaner (on its
// own threads).
class IRecordCleanHandler {
 public:
  virtual ~IRecordCleanHandler() {}
  virtual void recycle(int64_t sequence, int32_t first, int32_t second, bool oneKey) = 0;
  virtual void cancel() = 0;
};

// The file factory: registers a directory with the storage manager's
// garbage collection.
class IRecordFileFactory {
 public:
  virtual ~IRecordFileFactory() {}
  // Null when the directory could not be registered.
  virtual IRecordCacheItem* createCustomCacheItem(int64_t key, const std::string& directory, bool external,
                                                  IRecordCleanHandler* handler) = 0;
};

}  // namespace rlq
