// The log uploader's traffic budget file ("tra.cfg") as found on disk: read
// at init, then used and saved again; a saved table must read back the same.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "telemetry/rlq_traffic_config.h"

namespace {

rlq::TrafficConfig::MonthDay FixedDay() { return {5, 4}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > rlq::kTrafficFileMaxBytes + 1) return 0;
  char dir[] = "/tmp/rlq_traffic_fuzz_XXXXXX";
  if (mkdtemp(dir) == nullptr) return 0;
  const std::string path = std::string(dir) + "/" + rlq::kTrafficFileName;
  fuzz::WriteInputFile(path, data, size);
  {
    rlq::TrafficConfig traffic(FixedDay);
    traffic.init(dir);
    for (const auto& entry : traffic.items()) {
      traffic.isExceeded(entry.first, entry.second.maxSize, false);
      traffic.getRemainSize(entry.first);
    }
    traffic.updateMaxSizes({{"map", 1000}});
    traffic.addUploaded("map", 10);
    rlq::TrafficConfig again(FixedDay);
    again.init(dir);
    if (again.toJson() != traffic.toJson()) abort();
  }
  unlink(path.c_str());
  rmdir(dir);
  return 0;
}
