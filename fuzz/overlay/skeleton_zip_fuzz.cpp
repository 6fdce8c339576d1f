// The skeleton model archive of the own-position overlay: outside bytes
// opened as a zip, its configuration parsed and the model it names read,
// with the entry count and the entry sizes capped.
#include <stddef.h>
#include <stdint.h>

#include "overlay/navi/map_gps_overlay_constants.h"
#include "overlay/navi/skeleton_archive.h"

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
  return 0;
}
