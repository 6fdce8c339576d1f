/*
 * Writes a failed condition and its place to the log at fatal priority, then aborts, so control
 * never returns.
 */
#include "qtk/engine_assert.h"

#include <stdlib.h>

#include "platform/log.h"

namespace qtk {

void EngineAssertFailed(const char* condition, const char* file, int line) {
  platform::LogPrint(platform::kLogFatal, platform::kMapcoreLogTag, "assertion failed: %s (%s:%d)",
                     condition != nullptr ? condition : "", file != nullptr ? file : "", line);
  abort();
}

}  // namespace qtk
