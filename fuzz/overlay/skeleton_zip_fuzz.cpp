// Skeleton model archives: outside bytes opened as a zip. The own-position
// overlay's form has its configuration parsed and the model it names read,
// with the entry count and the entry sizes capped; the skeleton
// component's bundle form has its model entry read whole, within its cap.
#include <stddef.h>
#include <stdint.h>

#include "map_modules/components/map_skeleton_component.h"
#include "overlay/navi/map_gps_overlay_constants.h"
#include "overlay/navi/skeleton_archive.h"
#include "qtk/codec/data_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  veld::SkeletonUnzipData out;
  const bool ok = veld::unzipSkeletonFileGpsOverlay(data, static_cast<uint32_t>(size), &out);
  if (out.config.size() > veld::kSkeletonMaxConfigBytes) __builtin_trap();
  if (ok) {
    if (out.size == 0 || out.size != out.data.size()) __builtin_trap();
    if (out.size > veld::kSkeletonMaxModelBytes) __builtin_trap();
  } else if (!out.data.empty()) {
    __builtin_trap();
  }
  veld::releaseSkeletonFileGpsOverlay(&out);
  if (!out.data.empty() || out.size != 0) __builtin_trap();

  vitrel::DataBlock model(vitrel::kDataBlockTakeOver);
  veld::UnzipSkeletonModel(data, static_cast<uint32_t>(size), &model);
  if (model.size() > veld::kSkeletonMaxEntryBytes) __builtin_trap();
  if ((model.data() == nullptr) != (model.size() == 0)) __builtin_trap();
  return 0;
}
