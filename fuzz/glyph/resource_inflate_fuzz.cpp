// Map resources fetched from the host and inflated: the bytes are inflated
// under a small limit and under a large one. Whatever the bytes, a
// success never passes its limit, a failure leaves nothing, a success under
// the small limit is the same under the large one.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "jni/engine/resource_inflate.h"

namespace {

constexpr size_t kInflateFuzzSmallLimit = 1 << 16;
constexpr size_t kInflateFuzzLargeLimit = 8 << 20;  // bounds the fuzzer's memory

void CheckInflate(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> small = {1};
  const bool smallOk = orvo_jni::inflateResource(data, size, kInflateFuzzSmallLimit, &small);
  CheckInflate(smallOk ? small.size() <= kInflateFuzzSmallLimit : small.empty());
  std::vector<uint8_t> large;
  const bool largeOk = orvo_jni::inflateResource(data, size, kInflateFuzzLargeLimit, &large);
  CheckInflate(largeOk ? large.size() <= kInflateFuzzLargeLimit : large.empty());
  if (smallOk) CheckInflate(largeOk && large == small);
  return 0;
}
