// Compressed store containers from disk: the bytes are a container file
// (header, page map, records, free-slot index). It is loaded, its index and
// every page read, checked, then written to (which moves records and
// rewrites the index) and loaded again. Nothing may read or write outside
// the bytes, and decompression never makes more than a page.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/vfs/compressed_container.h"
#include "map_data/vfs/compression_module.h"
#include "map_data/vfs/store_header.h"

namespace {

constexpr size_t kFuzzRecordMaxBytes = 1024 * 1024;
constexpr uint64_t kFuzzContainerLimit = 8 * 1024 * 1024;
constexpr uint64_t kFuzzMaxPagesRead = 64;
constexpr int kFuzzOk = 0;  // SQLITE_OK
constexpr uint8_t kFuzzLastPage = 41;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzRecordMaxBytes) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  fsdata::ContainerHeader parsed;
  std::string module = "bsr";
  if (size >= 200 && fsdata::parseContainerHeader(data, &parsed) && fsdata::findCompressionModule(parsed.module)) {
    module = parsed.module;
  }
  // A last byte of 0xC1 turns the record cipher on.
  std::string password = "fuzz";
  bool ciphered = size > 0 && data[size - 1] == 0xC1;
  std::unique_ptr<fsdata::CompressionContext> codec;
  if (fsdata::CompressionContext::open(fsdata::findCompressionModule(module), -1, ciphered ? &password : nullptr,
                                       &codec) != 0) {
    abort();
  }
  fsdata::MemoryContainerIo io(std::move(bytes), kFuzzContainerLimit);
  fsdata::CompressedContainer container(&io, codec.get(), module);
  if (container.load() != kFuzzOk) return 0;
  if (container.loadFreeIndex() != kFuzzOk) return 0;
  uint32_t pageSize = container.pageSize();
  uint64_t pages = pageSize ? container.databaseSize() / pageSize : 0;
  std::vector<uint8_t> page(pageSize ? pageSize : 512);
  for (uint64_t p = 0; p < pages && p < kFuzzMaxPagesRead; ++p) {
    container.read(p * pageSize, page.data(), page.size());
  }
  std::string why;
  const bool consistent = container.check(&why) == kFuzzOk;
  if (pageSize == 0) return 0;
  // Page 1 as it stands, now counting 41 pages, then page 41: the map grows
  // over the first records.
  if (container.read(0, page.data(), page.size()) != kFuzzOk || fsdata::storeHeaderPageSize(page.data()) != pageSize) {
    return 0;
  }
  page[18] = 0;
  page[19] = 0;
  page[20] = 0;
  page[21] = kFuzzLastPage;
  if (container.write(0, page.data(), page.size()) != kFuzzOk) return 0;
  memset(page.data(), 0x5A, page.size() / 3);
  if (container.write(uint64_t(kFuzzLastPage - 1) * pageSize, page.data(), page.size()) != kFuzzOk) return 0;
  if (container.prepareCommit() != kFuzzOk) return 0;
  // A container that was consistent stays so, and holds what was written.
  fsdata::CompressedContainer again(&io, codec.get(), module);
  if (again.load() != kFuzzOk) {
    if (consistent) abort();
    return 0;
  }
  std::vector<uint8_t> back(pageSize);
  if (again.read(uint64_t(kFuzzLastPage - 1) * pageSize, back.data(), back.size()) != kFuzzOk || back != page) {
    if (consistent) abort();
    return 0;
  }
  if (consistent && again.check(&why) != kFuzzOk) {
    fprintf(stderr, "container no longer consistent: %s\n", why.c_str());
    abort();
  }
  return 0;
}
