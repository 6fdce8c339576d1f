// The skeleton model archive of the own-position overlay and the particle
// item: a zip holding a "config.json" of the form
// {"resources_pro": {"glb": {"path": ..., "width": ..., "height": ...}}}
// and the model file that the path names. Entries under "__MACOSX/" are
// skipped; the entry count and the bytes read are capped.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace veld {

struct SkeletonUnzipData {
  std::vector<uint8_t> data;  // the model file
  uint32_t size = 0;
  std::string config;  // the configuration text
  int32_t width = 0;
  int32_t height = 0;
};

// Reads the archive of `size` bytes at `data` into `out`; true when the
// model file was found and read. Null data, size 0, no output, a damaged
// archive, too many entries, an entry over its cap, no configuration or no
// model file answer false.
bool unzipSkeletonFileGpsOverlay(const uint8_t* data, uint32_t size, SkeletonUnzipData* out);
// Frees what unzipSkeletonFileGpsOverlay filled in.
void releaseSkeletonFileGpsOverlay(SkeletonUnzipData* out);

}  // namespace veld
