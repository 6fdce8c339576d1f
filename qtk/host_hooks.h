// The host hook table: one process-wide table of service pointers through
// which code anywhere in the engine reaches the host's logger, error
// reporter, information service, storage manager, pack reader and log sink.
// The base library stores only the pointer to the installed table; every
// accessor answers null while no table is installed, and callers then skip
// their call (so nothing is logged before installation).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace qtk {

// Engine logger (entry 0). Its first virtual operation writes one line:
// (level bits: 8 info, 16 detail, 64 error; 0; group bits; module; tag;
// calling function's signature; line; printf format; arguments...).
class IHostLogger {
 public:
  virtual void Log(uint32_t level, int reserved, uint32_t group, const char* module, const char* tag,
                   const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 9, 10)))
#endif
      = 0;
  virtual ~IHostLogger() {}
};

// Error reporter (entry 4). Its fourth virtual operation takes a message.
class IHostReporter {
 public:
  virtual ~IHostReporter() {}
  virtual int Query() { return 0; }
  virtual void Report(const char* message) = 0;
};

// Pack file handed out by the global pack reader (owned by the caller).
class IHostPackFile {
 public:
  virtual ~IHostPackFile() {}
};

// Global pack reader (entry 33). Its third virtual operation opens a pack
// file by URI and returns it, or null.
class IHostPackReader {
 public:
  virtual ~IHostPackReader() {}
  virtual IHostPackFile* Open(const char* uri) = 0;
};

// Application log sink (entry 34). Its third virtual operation writes one
// line: (module; tag; function signature; line; 0; level (4 for errors);
// printf format; arguments...).
class IHostLogSink {
 public:
  virtual ~IHostLogSink() {}
  virtual void Log(const char* module, const char* tag, const char* function, int line, int reserved, int level,
                   const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 8, 9)))
#endif
      = 0;
};

// Entries of the table read by the base library.
enum HostHookEntry : size_t {
  kHostHookLogger = 0,
  kHostHookReporter = 4,
  kHostHookService = 13,
  kHostHookFile = 16,
  kHostHookPackReader = 33,
  kHostHookLogSink = 34,
};

// The table: pointer-sized entries numbered from 0. The application layer
// fills it (entries it does not use stay null) and installs it; the base
// library does not own it. Interface entries must be stored as pointers to
// the interface type (the typed setters do that).
struct HostHooks {
  static constexpr size_t kEntryCount = 64;
  void* entries[kEntryCount] = {};

  void SetEntry(size_t index, void* value) {
    if (index < kEntryCount) entries[index] = value;
  }
  void* Entry(size_t index) const { return index < kEntryCount ? entries[index] : nullptr; }

  void SetLogger(IHostLogger* logger) { entries[kHostHookLogger] = logger; }
  void SetReporter(IHostReporter* reporter) { entries[kHostHookReporter] = reporter; }
  void SetServiceHook(void* service) { entries[kHostHookService] = service; }
  void SetFileHook(void* storage_manager) { entries[kHostHookFile] = storage_manager; }
  void SetPackReader(IHostPackReader* reader) { entries[kHostHookPackReader] = reader; }
  void SetLogSink(IHostLogSink* sink) { entries[kHostHookLogSink] = sink; }

  // Makes `table` the process-wide table (null uninstalls); installing again
  // replaces it. Must happen before other threads use the accessors.
  static void Install(HostHooks* table);
  // The installed table, or null.
  static HostHooks* Installed();

  // Each returns its entry of the installed table, or null when no table is
  // installed or the entry is empty.
  static IHostLogger* GetLogger();
  static IHostReporter* GetReporter();
  // Application-information provider; its type belongs to the application
  // layer.
  static void* GetServiceHook();
  // Storage manager of the local-storage service (application layer type).
  static void* GetFileHook();
  static IHostPackReader* GetPackReader();
  static IHostLogSink* GetLogSink();
};

}  // namespace qtk
