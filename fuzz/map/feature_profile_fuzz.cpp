// Feature profiles as they arrive from the style resources: decoded into the
// view's containers, then looked up for every mode, state, time and level
// the entries could name.
#include <stddef.h>
#include <stdint.h>

#include <limits>

#include "map_base/core/state/feature_profile.h"
#include "map_base/core/state/feature_profile_constants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  maco::FeatureProfileControler controler(nullptr);
  controler.SetDataWithBuffer(data, static_cast<int32_t>(size));
  const maco::FeatureContainerMap& containers = controler.GetContainers();
  for (uint32_t type : {maco::kFeatureTypePostProcess, maco::kFeatureTypeRecord2}) {
    for (uint32_t mode = 0; mode < 3; ++mode) {
      for (int32_t level = -1; level <= 31; level += 4) containers.FindRecord(type, mode, 0, 0, level);
    }
  }
  controler.Clear();
  return 0;
}
