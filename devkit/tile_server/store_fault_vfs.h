// A host's disk faults for the fault tests and the demo, without root: a
// VFS installed as SQLite's default, beneath the engine's own store VFS,
// that fails the writes of the files under one folder as a full disk or a
// read-only file system would (the store's folder itself is made as
// before). With a full disk the files may grow by a given number of bytes
// in all, then every write that would grow one fails with SQLITE_FULL
// (errno ENOSPC); with a read-only file system a file is opened read-only
// when it exists and cannot be made when it does not (errno EROFS), so
// that every write fails with SQLITE_READONLY or the open with
// SQLITE_CANTOPEN.
#pragma once

#include <stdint.h>

#include <string>

namespace host_network {

enum class StoreFault : int32_t { kNone = 0, kFull = 1, kReadOnly = 2 };

struct StoreFaultOptions {
  StoreFault fault = StoreFault::kNone;
  // The folder whose files (at any depth) fail.
  std::string folder;
  // kFull: the bytes the files may still grow by, in all.
  uint64_t roomBytes = 0;
};

// Reads "full:BYTES" or "read-only" into `options` (the folder not set);
// false for another text.
bool ParseStoreFault(const std::string& text, StoreFaultOptions* options);

// Installs the faults: the VFS becomes SQLite's default, over the default
// before it. Call once, before the engine registers its store VFS (which
// takes the default VFS of that moment as the one below it); false when
// called again or the registration failed.
bool InstallStoreFaults(const StoreFaultOptions& options);

// Writes (and opens for writing) the faults refused so far.
uint64_t StoreFaultRefusals();

}  // namespace host_network
