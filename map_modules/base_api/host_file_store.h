// The host's file store for the engine's small files, installed by the
// application layer (none by default).
#pragma once

#include <stdint.h>

class HostFileStore {
 public:
  virtual ~HostFileStore() {}
  // Reads file `name` of `module`. On success `*data` is a buffer allocated
  // with malloc that the caller frees, `*length` its size in bytes.
  virtual bool read(int32_t module, const char* name, int32_t flags, void** data, int64_t* length) = 0;
  // Writes `size` bytes of `data`; with `handOver` the store takes the
  // malloc'ed buffer and frees it, else the caller keeps it.
  virtual bool write(int32_t module, const char* name, int32_t flags, void* data, int64_t size, bool handOver) = 0;
};

// The installed store (null for none). The pointer is read and written
// atomically; the store itself must outlive its installation.
void SetHostFileStore(HostFileStore* store);
HostFileStore* GetHostFileStore();
