/*
 * Allocates, copies and checks sizes for the mesh buffers, with failures routed to the fatal log.
 */
#include "map_base/mesh/mesh_memory.h"

#include "render/base/log.h"
#include "render/base/memory.h"

namespace maco {

namespace {
constexpr char kLogTagMesh[] = "mesh";
constexpr int64_t kLargestPowerOfTwo = int64_t{1} << 30;
}  // namespace

void* GrowZeroed(void* block, size_t old_bytes, size_t new_bytes) {
  // The new block is filled before the old one is freed, so both exist during the copy.
  void* grown = vitrel::MemCalloc(new_bytes);
  vitrel::MemCopy(grown, block, old_bytes < new_bytes ? old_bytes : new_bytes);
  vitrel::MemFree(block);
  return grown;
}

int32_t NextPowerOfTwo(int64_t n) {
  // 2^30 is the largest power of two an int32 holds; 96 gives 128.
  if (n > kLargestPowerOfTwo) VITREL_FATAL(kLogTagMesh, "no power of two of %lld bytes", static_cast<long long>(n));
  int64_t power = 1;
  while (power < n) power <<= 1;
  return static_cast<int32_t>(power);
}

int32_t CheckedCount(int64_t n, const char* what) {
  if (n < 0 || n > INT32_MAX) VITREL_FATAL(kLogTagMesh, "%s of %lld out of range", what, static_cast<long long>(n));
  return static_cast<int32_t>(n);
}

}  // namespace maco
