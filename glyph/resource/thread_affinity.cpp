/*
 * Binds an object to the first thread that checks it, using one atomic compare-and-exchange.
 */
#include "glyph/resource/thread_affinity.h"

#include <stdlib.h>

#include "glyph/resource/resource_log.h"

namespace zrc {

void ThreadAffinity::Check(const char* what) {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id expected;
  if (owner_.compare_exchange_strong(expected, self, std::memory_order_acq_rel)) return;
  // A failed exchange stores the current owner in `expected`.
  if (expected == self) return;
  ZRC_RES_REPORT(kResourceLogTagCache, "[this=%p]%s used off its thread", static_cast<void*>(this), what);
  abort();
}

}  // namespace zrc
