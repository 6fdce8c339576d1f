/*
 * Wraps the C allocator and block functions so that callers can pass null or zero sizes, and so
 * that a null result from an allocation here means only that 0 bytes were asked for.
 */
#include "render/base/memory.h"

#include <stdlib.h>
#include <string.h>

#include "render/base/log.h"

namespace vitrel {

void* MemAlloc(size_t size) {
  // malloc(0) may return null on some C libraries, which the check below would take for a failure
  // and stop the process.
  if (size == 0) return nullptr;
  void* block = malloc(size);
  if (block == nullptr) VITREL_FATAL(kLogTagCore, "MemAlloc failed for %zu bytes", size);
  return block;
}

void* MemCalloc(size_t size) {
  if (size == 0) return nullptr;
  void* block = calloc(1, size);
  if (block == nullptr) VITREL_FATAL(kLogTagCore, "MemCalloc failed for %zu bytes", size);
  return block;
}

void MemFree(void* block) { free(block); }

void* MemCopy(void* dst, const void* src, size_t len) {
  if (dst != nullptr && src != nullptr && len != 0) memcpy(dst, src, len);
  return dst;
}

void* MemSet(void* buffer, int value, size_t len) {
  if (buffer != nullptr && len != 0) memset(buffer, value, len);
  return buffer;
}

void FreeAndClear(void** block) {
  if (block == nullptr) return;
  free(*block);
  *block = nullptr;
}

}  // namespace vitrel
