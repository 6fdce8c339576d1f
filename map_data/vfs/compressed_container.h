// The compressed store container: every database page is compressed by a
// compression module (compression_module.h) and kept as one variable-length
// record, found through a page map; freed records are remembered in an index
// of free slots. The file layer (compressed_vfs.h) reads and writes a
// container through this class; the container reaches its bytes through a
// ContainerIo, so that it can be exercised on memory as well.
//
// Container (logical offsets, big-endian):
//     0  16  "JQ-" + module name, NUL-padded
//    16  76  copy of page 1's bytes 8..83
//    92   8  unused
//   100   8  root of the free-slot index (0: none)
//   108   8  start of the record area (the end of the page map)
//   116   8  end of the record area
//   124   8  start of the gap at the start of the record area (0: none)
//   132   8  end of that gap
//   140   8  database size in bytes
//   148   8  free slots
//   156   8  free bytes (slot sizes of the free slots)
//   164   8  padding bytes inside used slots
//   172   4  page size
//   176   4  format version (0, 1; 2: the container's log is in use)
//   192+8p 8 page-map entry of page p: 40-bit record offset, 17-bit
//            compressed length, 7-bit padding (127: slot size - length)
// A record is a 6-byte header (31-bit page number, 17-bit slot size) and
// the slot's content (at least 37 bytes): the compressed page, then padding.
// The free-slot index is a B-tree of 64-bit keys (slot size << 41 |
// offset << 1 | holds-a-node) whose nodes live in free slots: 16-bit level
// (1 = leaf), 16-bit count, for inner nodes the 40-bit offset of the
// right-most child; then 8-byte keys (leaf) or 13-byte key + child entries
// (inner; the child holds the keys below that key).
// Logical offsets from 1 GiB on lie 64 KiB further into the file (the
// range of SQLite's lock page is never used).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "map_data/vfs/compression_module.h"

namespace fsdata {

// Byte access to a container file.
class ContainerIo {
 public:
  virtual ~ContainerIo() = default;
  // Reads n bytes; bytes beyond the end read as zeros. SQLITE_OK or an error.
  virtual int read(uint64_t offset, uint8_t* out, size_t n) = 0;
  virtual int write(uint64_t offset, const uint8_t* data, size_t n) = 0;
  virtual int truncate(uint64_t size) = 0;
  // The file's size in bytes.
  virtual int size(uint64_t* out) = 0;
};

// A container held in memory (tests, fuzzing); writes beyond `limit` bytes fail.
class MemoryContainerIo : public ContainerIo {
 public:
  explicit MemoryContainerIo(std::vector<uint8_t> bytes = {}, uint64_t limit = uint64_t(1) << 26)
      : bytes_(std::move(bytes)), limit_(limit) {}
  int read(uint64_t offset, uint8_t* out, size_t n) override;
  int write(uint64_t offset, const uint8_t* data, size_t n) override;
  int truncate(uint64_t size) override;
  int size(uint64_t* out) override {
    *out = bytes_.size();
    return 0;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t limit_;
};

struct ContainerHeader {
  std::string module;
  uint8_t pageOne[76] = {};
  uint64_t freeRoot = 0;
  uint64_t recordStart = 0;
  uint64_t recordEnd = 0;
  uint64_t gapStart = 0;
  uint64_t gapEnd = 0;
  uint64_t dbSize = 0;
  uint64_t freeCount = 0;
  uint64_t freeBytes = 0;
  uint64_t padding = 0;
  uint32_t pageSize = 0;
  uint32_t version = 0;
};

struct PageMapEntry {
  uint64_t offset = 0;   // 0: no record
  uint32_t length = 0;   // compressed length
  uint32_t padding = 0;  // 0..127 as stored
};

// Header codec. parse: false when the first bytes are not "JQ-".
bool parseContainerHeader(const uint8_t* bytes, ContainerHeader* out);
void encodeContainerHeader(const ContainerHeader& h, uint8_t* bytes);
PageMapEntry decodePageMapEntry(const uint8_t* bytes);
void encodePageMapEntry(const PageMapEntry& e, uint8_t* bytes);

// Space figures of a container.
struct ContainerStats {
  uint64_t freeSlots = 0;
  uint64_t recordEnd = 0;
  uint64_t freeBytes = 0;
  uint64_t paddingBytes = 0;
  uint64_t gapBytes = 0;
  uint64_t contentBytes = 0;
};

class CompressedContainer {
 public:
  // `module` is the name written into a new container's header.
  CompressedContainer(ContainerIo* io, CompressionContext* codec, std::string module);

  // Reads the header (a new container when the file is empty). SQLITE_OK,
  // kErrCorrupt or SQLITE_IOERR-family codes; 14 for a format version
  // that this layer cannot read.
  int load();
  const ContainerHeader& header() const { return header_; }
  uint64_t databaseSize() const { return header_.dbSize; }
  uint32_t pageSize() const { return header_.pageSize; }

  // Reads database bytes; beyond the database size the rest is zero and
  // the result SQLITE_IOERR_SHORT_READ.
  int read(uint64_t offset, uint8_t* out, size_t n);
  // Writes whole pages (offset and length a multiple of the page size; the
  // first write of page 1 fixes the page size).
  int write(uint64_t offset, const uint8_t* data, size_t n);
  int truncate(uint64_t size);
  // Writes the index and the header; the caller then commits its io.
  int prepareCommit();
  // Sets the format version written at the next commit: 1 (rollback
  // journal) or 2 (the container's log).
  int setVersion(uint32_t version);
  // Moves every live record down so that they follow each other; the end of
  // the record area moves back and the free slots are gone.
  int compact();
  // Consistency of records, page map, index and header sums; on failure
  // `why` says what disagrees.
  int check(std::string* why);
  ContainerStats stats() const;
  // Where the record of page p lies (0, 0 when it has none).
  int recordOf(uint32_t page, uint64_t* offset, uint32_t* slotSize);

  // Exposed for the fuzz target and the tests: the free-slot index as read
  // from the file (size, offset) pairs.
  int loadFreeIndex();
  const std::set<std::pair<uint32_t, uint64_t>>& freeSlots() const { return free_; }

 private:
  int ioRead(uint64_t logical, uint8_t* out, size_t n);
  int ioWrite(uint64_t logical, const uint8_t* data, size_t n);
  int readMapEntry(uint32_t page, PageMapEntry* e);
  int writeMapEntry(uint32_t page, const PageMapEntry& e);
  int readSlotHeader(uint64_t offset, uint32_t* page, uint32_t* slotSize);
  int growMap(uint32_t page);
  int freeRecord(uint32_t page);
  int placeRecord(uint32_t page, const std::vector<uint8_t>& record);
  int writePage(uint32_t page, const uint8_t* data);
  int readPage(uint32_t page, uint8_t* out);
  int storeFreeIndex();
  int walkIndex(uint64_t node, uint32_t depth, uint64_t* lastKey, uint64_t* nodes);
  int corrupt(int line);
  uint64_t slotPadding(const PageMapEntry& e, uint32_t slotSize) const;

  ContainerIo* io_;
  CompressionContext* codec_;
  std::string moduleName_;
  ContainerHeader header_;
  bool freeLoaded_ = false;
  bool pageOneWritten_ = false;
  uint32_t pageOneCount_ = 0;
  std::set<std::pair<uint32_t, uint64_t>> free_;  // (slot size, offset)
  std::vector<uint8_t> pageBuf_;
  std::vector<uint8_t> record_;
};

}  // namespace fsdata
