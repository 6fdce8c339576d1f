// libFuzzer's start-up hook of every fuzz program: the engine's log at
// warning level before the first input.
#include "fuzz/fuzz_log.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::QuietEngineLog();
  return 0;
}
