// Terrain tile records of the open storage cache: the input is one record
// file in the store's directory, read back through the store.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "OrvoEngineOpenAdapter/open_storage/open_storage.h"
#include "qtk/file.h"
#include "qtk/path.h"

namespace {

// Takes each input through one cycle of write, rescan, read and remove, on a single store and
// scratch directory that live for the whole process. The closing remove asks the store to drop the
// record before the next input arrives.
constexpr uint32_t kFuzzExecutorId = kOpenStorageExecutorId + 0x100;
constexpr int64_t kRecordKey = 5;

struct FuzzStore {
  FuzzStore() : store(kFuzzExecutorId) {
    char pattern[] = "/tmp/terrain_record_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    directory = made ? made : "";
    OpenStorageConfig config;
    config.version = 1;
    config.maxCount = 4;
    config.maxRecordSize = 1 << 20;
    config.directory = directory;
    store.start(config);
  }
  OpenStorage store;
  std::string directory;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzStore* fuzz = new FuzzStore();
  if (fuzz->directory.empty()) return 0;
  // The file name pairs config.version (1) with kRecordKey (5), so a change to either has to be
  // made here too.
  const std::string path = fuzz->directory + "/1_5.dat";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  // The file was written without going through the store, so the rescan has to come before the
  // read.
  fuzz->store.rescan();
  uint64_t length = 0;
  if (uint8_t* bytes = fuzz->store.read(kRecordKey, &length)) free(bytes);
  fuzz->store.remove(kRecordKey);
  return 0;
}
