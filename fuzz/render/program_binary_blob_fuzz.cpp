// The program-binary blob inside the pipeline-state cache file, as a later
// start reads it back: every entry's key, format and byte range is checked.
// The driver key is taken from the input so that the entries are reached.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "render/gles/gl_program_binary_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t driverKey = 0;
  constexpr size_t kDriverKeyAt = 8;
  if (size >= kDriverKeyAt + sizeof driverKey) memcpy(&driverKey, data + kDriverKeyAt, sizeof driverKey);
  std::vector<vitrel::OGLProgramBinaryCache::BlobEntry> entries;
  if (!vitrel::OGLProgramBinaryCache::ParseBlob(data, size, driverKey, &entries)) return 0;
  // Touch every byte handed out, so a bad range shows under ASan.
  static volatile uint32_t sink = 0;
  uint32_t sum = 0;
  for (const auto& e : entries) {
    for (uint32_t i = 0; i < e.length; ++i) sum += e.data[i];
  }
  sink = sum;
  (void)sink;
  return 0;
}
