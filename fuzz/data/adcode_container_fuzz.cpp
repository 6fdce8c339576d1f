// Administrative-code container files from disk: the bytes as a "global.db"
// read through the global-file back-end (whole sections, then reads by
// offset), once as they are and once with their CRC made to match, so that
// inputs reach the section reads. Whatever the bytes, a read either fails
// with a status or answers exactly the bytes of its section.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "map_data/adcode/data_persistence.h"
#include "tools/adcode_fixture/adcode_fixture_writer.h"

namespace {

constexpr size_t kFuzzContainerMaxBytes = 256 * 1024;

// A plain array: the exit handler that removes it runs after static
// objects are gone.
char g_container_dir[64] = "";

void RemoveContainerDir() {
  unlink((std::string(g_container_dir) + "/" + adcode::kGlobalFileName).c_str());
  rmdir(g_container_dir);
}

const char* ContainerDir() {
  if (g_container_dir[0] == '\0') {
    snprintf(g_container_dir, sizeof(g_container_dir), "/tmp/adcode-container-fuzz-XXXXXX");
    if (mkdtemp(g_container_dir) == nullptr) abort();
    atexit(RemoveContainerDir);
  }
  return g_container_dir;
}

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

void ReadBack(const std::string& bytes) {
  const std::string path = std::string(ContainerDir()) + "/" + adcode::kGlobalFileName;
  if (!adcode_fixture::writeFile(path, bytes)) abort();
  std::unique_ptr<adcode::DataPersistence> p = adcode::getDataPersistence(ContainerDir(), 0, 0);
  adcode::Bytes out;
  int32_t len = -1;
  if (p->getTileData(&out, len) == adcode::kGStatusOk) {
    // Valid: the header's own section, whole.
    const uint32_t offset = Le32(bytes, adcode::kHeaderTileOffsetAt);
    if (len < 0 || static_cast<uint64_t>(offset) + static_cast<uint32_t>(len) > bytes.size()) __builtin_trap();
    if (len > 0 && memcmp(out.get(), bytes.data() + offset, static_cast<size_t>(len)) != 0) __builtin_trap();
    if (p->getFormatVersion() != 514) __builtin_trap();
    p->getRegionInfoData(&out, len);
    p->getRegionIndexData(&out, len);
    // Reads by offset at the ends of both sections and at values of the input.
    const uint32_t tileLen = Le32(bytes, adcode::kHeaderTileLenAt);
    const int32_t probes[][2] = {{0, 1},
                                 {static_cast<int32_t>(tileLen) - 4, 4},
                                 {static_cast<int32_t>(tileLen) - 3, 4},
                                 {static_cast<int32_t>(Le32(bytes, 12)), static_cast<int32_t>(Le32(bytes, 16))},
                                 {-1, 1}};
    for (const auto& probe : probes) {
      if (p->readTileDataByOff(probe[0], probe[1], &out) == adcode::kGStatusOk) {
        if (probe[0] < 0 || probe[1] < 0 || static_cast<uint64_t>(probe[0]) + probe[1] > tileLen) __builtin_trap();
        if (probe[1] > 0 && memcmp(out.get(), bytes.data() + offset + probe[0], static_cast<size_t>(probe[1])) != 0) {
          __builtin_trap();
        }
      }
      p->readRegionInfoByOff(probe[0], probe[1], &out);
    }
  } else if (out != nullptr) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzContainerMaxBytes) return 0;
  std::string bytes = fuzz::AsText(data, size);
  ReadBack(bytes);
  if (bytes.size() >= static_cast<size_t>(adcode::kHeaderBytes)) {
    adcode_fixture::refreshContainerCrc(&bytes);
    ReadBack(bytes);
  }
  return 0;
}
