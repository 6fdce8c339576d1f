// The pipeline-state cache file as the application's storage hands it back:
// read, checked against the engine version and imported.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "map_modules/base_api/host_file_store.h"
#include "map_modules/framework/device/pso_cache.h"

namespace {

class PsoFuzzStore : public HostFileStore {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool read(int32_t, const char*, int32_t, void** out, int64_t* length) override {
    void* copy = malloc(size > 0 ? size : 1);
    if (copy == nullptr) return false;
    if (size > 0) memcpy(copy, data, size);
    *out = copy;
    *length = static_cast<int64_t>(size);
    return true;
  }
  bool write(int32_t, const char*, int32_t, void*, int64_t, bool) override { return false; }
};

class PsoFuzzSource : public veld::IPipelineCacheSource {
 public:
  bool exportCache(std::vector<uint8_t>*) override { return false; }
  bool importCache(const uint8_t* data, size_t size) override {
    // Touch every byte handed over, so a bad range shows under ASan.
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += data[i];
    return sum != 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PsoFuzzStore store;
  store.data = data;
  store.size = size;
  SetHostFileStore(&store);
  PsoFuzzSource source;
  veld::PSOCache::LoadPSOCache(&source);
  SetHostFileStore(nullptr);
  return 0;
}
