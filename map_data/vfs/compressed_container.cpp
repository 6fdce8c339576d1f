#include "map_data/vfs/compressed_container.h"

#include <sqlite3.h>
#include <string.h>

#include <algorithm>

#include "map_data/base/data_log.h"
#include "map_data/vfs/byte_order.h"
#include "map_data/vfs/store_header.h"
#include "map_data/vfs/vfs_constants.h"

namespace fsdata {

using namespace vfsk;
using namespace bytes;

namespace container_bytes {

const char kPrefix[kContainerPrefixSize] = {'J', 'Q', '-'};

bool validPageSize(uint64_t s) { return s >= kMinPageSize && s <= kMaxPageSize && (s & (s - 1)) == 0; }

// Record header: 31-bit page number, 17-bit slot size.
void encodeSlotHeader(uint32_t page, uint32_t slotSize, uint8_t* out) {
  out[0] = static_cast<uint8_t>(page >> 23);
  out[1] = static_cast<uint8_t>(page >> 15);
  out[2] = static_cast<uint8_t>(page >> 7);
  out[3] = static_cast<uint8_t>(((page & 0x7F) << 1) | ((slotSize >> 16) & 1));
  out[4] = static_cast<uint8_t>(slotSize >> 8);
  out[5] = static_cast<uint8_t>(slotSize);
}
void decodeSlotHeader(const uint8_t* in, uint32_t* page, uint32_t* slotSize) {
  *page = (uint32_t(in[0]) << 23) | (uint32_t(in[1]) << 15) | (uint32_t(in[2]) << 7) | (uint32_t(in[3]) >> 1);
  *slotSize = ((uint32_t(in[3]) & 1) << 16) | (uint32_t(in[4]) << 8) | uint32_t(in[5]);
}

// Free-slot index key: size in bits 57..41, offset in 40..1, node flag in 0.
uint64_t indexKey(uint32_t size, uint64_t offset, bool node) {
  return (uint64_t(size) << 41) | (offset << 1) | (node ? 1 : 0);
}

uint64_t physical(uint64_t logical) { return logical >= kLockPageStart ? logical + kLockPageSize : logical; }

// Runs `io(offset, bytes, count)` over the `n` bytes at `logical` in the
// file around the lock page: a range reaching across the page's start goes
// in two pieces, the second one past the page.
template <class Byte, class Io>
int AcrossLockPage(uint64_t logical, Byte* bytes, size_t n, Io io) {
  if (logical < kLockPageStart && logical + n > kLockPageStart) {
    const size_t first = static_cast<size_t>(kLockPageStart - logical);
    const int rc = io(logical, bytes, first);
    if (rc != SQLITE_OK) return rc;
    return io(physical(kLockPageStart), bytes + first, n - first);
  }
  return io(physical(logical), bytes, n);
}

size_t leafCapacity(uint32_t slot) { return (slot - kNodeHeaderLeaf) / kLeafEntrySize; }
size_t innerCapacity(uint32_t slot) { return (slot - kNodeHeaderInner) / kInnerEntrySize; }

}  // namespace container_bytes

using namespace container_bytes;

int MemoryContainerIo::read(uint64_t offset, uint8_t* out, size_t n) {
  memset(out, 0, n);
  if (offset < bytes_.size()) {
    size_t take = static_cast<size_t>(std::min<uint64_t>(n, bytes_.size() - offset));
    memcpy(out, bytes_.data() + offset, take);
  }
  return SQLITE_OK;
}

int MemoryContainerIo::write(uint64_t offset, const uint8_t* data, size_t n) {
  if (offset > limit_ || n > limit_ - offset) return SQLITE_FULL;
  if (n == 0) return SQLITE_OK;
  if (offset + n > bytes_.size()) bytes_.resize(static_cast<size_t>(offset + n), 0);
  memcpy(bytes_.data() + offset, data, n);
  return SQLITE_OK;
}

int MemoryContainerIo::truncate(uint64_t size) {
  if (size > limit_) return SQLITE_FULL;
  bytes_.resize(static_cast<size_t>(size), 0);
  return SQLITE_OK;
}

bool parseContainerHeader(const uint8_t* b, ContainerHeader* h) {
  if (memcmp(b, kPrefix, kContainerPrefixSize) != 0) return false;
  size_t n = 0;
  while (n < kModuleNameMax && b[kContainerPrefixSize + n] != 0) ++n;
  h->module.assign(reinterpret_cast<const char*>(b + kContainerPrefixSize), n);
  memcpy(h->pageOne, b + kPageOneCopy, kPageOneCopySize);
  h->freeRoot = get64(b + kFieldFreeRoot);
  h->recordStart = get64(b + kFieldRecordStart);
  h->recordEnd = get64(b + kFieldRecordEnd);
  h->gapStart = get64(b + kFieldGapStart);
  h->gapEnd = get64(b + kFieldGapEnd);
  h->dbSize = get64(b + kFieldDbSize);
  h->freeCount = get64(b + kFieldFreeCount);
  h->freeBytes = get64(b + kFieldFreeBytes);
  h->padding = get64(b + kFieldPadding);
  h->pageSize = get32(b + kFieldPageSize);
  h->version = get32(b + kFieldVersion);
  return true;
}

void encodeContainerHeader(const ContainerHeader& h, uint8_t* b) {
  memset(b, 0, kContainerHeaderSize);
  memcpy(b, kPrefix, kContainerPrefixSize);
  memcpy(b + kContainerPrefixSize, h.module.data(), std::min(h.module.size(), kModuleNameMax));
  memcpy(b + kPageOneCopy, h.pageOne, kPageOneCopySize);
  put64(b + kFieldFreeRoot, h.freeRoot);
  put64(b + kFieldRecordStart, h.recordStart);
  put64(b + kFieldRecordEnd, h.recordEnd);
  put64(b + kFieldGapStart, h.gapStart);
  put64(b + kFieldGapEnd, h.gapEnd);
  put64(b + kFieldDbSize, h.dbSize);
  put64(b + kFieldFreeCount, h.freeCount);
  put64(b + kFieldFreeBytes, h.freeBytes);
  put64(b + kFieldPadding, h.padding);
  put32(b + kFieldPageSize, h.pageSize);
  put32(b + kFieldVersion, h.version);
}

PageMapEntry decodePageMapEntry(const uint8_t* b) {
  PageMapEntry e;
  e.offset = get40(b);
  e.length = (uint32_t(b[5]) << 9) | (uint32_t(b[6]) << 1) | (uint32_t(b[7]) >> 7);
  e.padding = b[7] & 0x7F;
  return e;
}

void encodePageMapEntry(const PageMapEntry& e, uint8_t* b) {
  put40(b, e.offset);
  b[5] = static_cast<uint8_t>(e.length >> 9);
  b[6] = static_cast<uint8_t>(e.length >> 1);
  b[7] = static_cast<uint8_t>(((e.length & 1) << 7) | (e.padding & 0x7F));
}

CompressedContainer::CompressedContainer(ContainerIo* io, CompressionContext* codec, std::string module)
    : io_(io), codec_(codec), moduleName_(std::move(module)) {}

int CompressedContainer::corrupt(int line) {
  DBL_LOG(data_engine::kDataLogError, "sqlite3", "compressed store is corrupt. Line %d", line);
  sqlite3_log(kErrCorrupt, "compressed store is corrupt. Line %d", line);
  return kErrCorrupt;
}

int CompressedContainer::ioRead(uint64_t logical, uint8_t* out, size_t n) {
  return AcrossLockPage(logical, out, n,
                        [this](uint64_t at, uint8_t* bytes, size_t count) { return io_->read(at, bytes, count); });
}

int CompressedContainer::ioWrite(uint64_t logical, const uint8_t* data, size_t n) {
  return AcrossLockPage(logical, data, n, [this](uint64_t at, const uint8_t* bytes, size_t count) {
    return io_->write(at, bytes, count);
  });
}

int CompressedContainer::load() {
  uint8_t b[kContainerHeaderSize];
  int rc = ioRead(0, b, sizeof(b));
  if (rc != SQLITE_OK) return rc;
  ContainerHeader h;
  uint64_t fileSize = 0;
  rc = io_->size(&fileSize);
  if (rc != SQLITE_OK) return rc;
  bool empty = std::all_of(b, b + sizeof(b), [](uint8_t v) { return v == 0; });
  // A container's first commit writes the whole header: a file that holds
  // less of it was cut short and is damaged, not new (as a plain store
  // cut inside its header is).
  if (fileSize > 0 && fileSize < kMapBase) return corrupt(__LINE__);
  if (empty) {
    h.module = moduleName_;
    h.version = kContainerVersionJournal;
  } else if (!parseContainerHeader(b, &h)) {
    return corrupt(__LINE__);
  }
  if (h.recordEnd == 0) {
    h.recordStart = kNewRecordArea;
    h.recordEnd = kNewRecordArea;
  } else {
    // The record area lies within the file: every walk over the map, the
    // records or the index is bounded by the file's real size.
    if (h.recordEnd > kMaxOffset40 || physical(h.recordEnd) > fileSize) return corrupt(__LINE__);
  }
  if (h.version >= kContainerVersionLimit) {
    DBL_LOG(data_engine::kDataLogError, "sqlite3", "cannot read container version: %u", h.version);
    sqlite3_log(SQLITE_CANTOPEN, "cannot read container version: %u", h.version);
    return SQLITE_CANTOPEN;
  }
  if (h.version == 0) h.version = kContainerVersionJournal;
  if (h.dbSize > 0 && !validPageSize(h.pageSize)) return corrupt(__LINE__);
  if (h.pageSize != 0 && !validPageSize(h.pageSize)) return corrupt(__LINE__);
  if (h.pageSize != 0 && h.dbSize % h.pageSize != 0) return corrupt(__LINE__);
  if (h.recordStart < kMapBase + kMapEntrySize || h.recordStart > h.recordEnd || h.recordEnd > kMaxOffset40) {
    return corrupt(__LINE__);
  }
  if (h.gapStart != 0 || h.gapEnd != 0) {
    if (h.gapStart != h.recordStart || h.gapEnd < h.gapStart || h.gapEnd > h.recordEnd) return corrupt(__LINE__);
  }
  if (h.pageSize != 0) {
    uint64_t pages = h.dbSize / h.pageSize;
    if (pages > kMaxPageNumber || kMapBase + kMapEntrySize * (pages + 1) > h.recordStart) return corrupt(__LINE__);
  }
  if (h.freeRoot != 0 && (h.freeRoot < h.recordStart || h.freeRoot >= h.recordEnd)) return corrupt(__LINE__);
  header_ = h;
  pageOneWritten_ = false;
  freeLoaded_ = false;
  free_.clear();
  return SQLITE_OK;
}

int CompressedContainer::readMapEntry(uint32_t page, PageMapEntry* e) {
  uint64_t at = kMapBase + kMapEntrySize * uint64_t(page);
  if (page == 0 || at + kMapEntrySize > header_.recordStart) return corrupt(__LINE__);
  uint8_t b[kMapEntrySize];
  int rc = ioRead(at, b, sizeof(b));
  if (rc != SQLITE_OK) return rc;
  *e = decodePageMapEntry(b);
  if (e->offset == 0) return SQLITE_OK;
  if (e->offset < header_.recordStart || e->length == 0 || e->length > kMaxCompressed ||
      e->offset + kRecordHeaderSize + e->length > header_.recordEnd) {
    return corrupt(__LINE__);
  }
  return SQLITE_OK;
}

int CompressedContainer::writeMapEntry(uint32_t page, const PageMapEntry& e) {
  uint8_t b[kMapEntrySize];
  encodePageMapEntry(e, b);
  return ioWrite(kMapBase + kMapEntrySize * uint64_t(page), b, sizeof(b));
}

int CompressedContainer::readSlotHeader(uint64_t offset, uint32_t* page, uint32_t* slotSize) {
  if (offset < header_.recordStart || offset + kRecordHeaderSize > header_.recordEnd) return corrupt(__LINE__);
  uint8_t b[kRecordHeaderSize];
  int rc = ioRead(offset, b, sizeof(b));
  if (rc != SQLITE_OK) return rc;
  decodeSlotHeader(b, page, slotSize);
  if (*slotSize < kMinSlotContent || offset + kRecordHeaderSize + *slotSize > header_.recordEnd) {
    return corrupt(__LINE__);
  }
  return SQLITE_OK;
}

uint64_t CompressedContainer::slotPadding(const PageMapEntry& e, uint32_t slotSize) const {
  return slotSize >= e.length ? slotSize - e.length : 0;
}

int CompressedContainer::readPage(uint32_t page, uint8_t* out) {
  PageMapEntry e;
  int rc = readMapEntry(page, &e);
  if (rc != SQLITE_OK) return rc;
  if (e.offset == 0) {
    memset(out, 0, header_.pageSize);
    return SQLITE_OK;
  }
  uint32_t owner = 0;
  uint32_t slot = 0;
  rc = readSlotHeader(e.offset, &owner, &slot);
  if (rc != SQLITE_OK) return rc;
  if (owner != page || slot < e.length) return corrupt(__LINE__);
  record_.resize(e.length);
  rc = ioRead(e.offset + kRecordHeaderSize, record_.data(), e.length);
  if (rc != SQLITE_OK) return rc;
  if (codec_->uncompressPage(record_.data(), e.length, out, header_.pageSize) != kModuleOk) return corrupt(__LINE__);
  return SQLITE_OK;
}

int CompressedContainer::read(uint64_t offset, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    uint64_t at = offset + done;
    if (at >= header_.dbSize || header_.pageSize == 0) {
      memset(out + done, 0, n - done);
      return SQLITE_IOERR_SHORT_READ;
    }
    uint32_t page = static_cast<uint32_t>(at / header_.pageSize) + 1;
    size_t within = static_cast<size_t>(at % header_.pageSize);
    size_t take = std::min(n - done, static_cast<size_t>(header_.pageSize) - within);
    if (within == 0 && take == header_.pageSize) {
      int rc = readPage(page, out + done);
      if (rc != SQLITE_OK) return rc;
    } else {
      pageBuf_.resize(header_.pageSize);
      int rc = readPage(page, pageBuf_.data());
      if (rc != SQLITE_OK) return rc;
      memcpy(out + done, pageBuf_.data() + within, take);
    }
    done += take;
  }
  return SQLITE_OK;
}

int CompressedContainer::growMap(uint32_t page) {
  const uint64_t need = kMapBase + kMapEntrySize * (uint64_t(page) + 1);
  std::vector<uint8_t> zeros(kMapGrowStep, 0);
  while (header_.recordStart < need) {
    ContainerHeader& h = header_;
    if (h.recordStart == h.recordEnd) {
      // No records: the area moves forward as a whole.
      uint64_t step = kMapGrowStep;
      int rc = ioWrite(h.recordStart, zeros.data(), static_cast<size_t>(step));
      if (rc != SQLITE_OK) return rc;
      h.recordStart += step;
      h.recordEnd = h.recordStart;
      h.gapStart = h.gapEnd = 0;
      continue;
    }
    if (h.gapEnd > h.gapStart && h.gapStart == h.recordStart) {
      uint64_t step = std::min<uint64_t>(kMapGrowStep, h.gapEnd - h.gapStart);
      int rc = ioWrite(h.recordStart, zeros.data(), static_cast<size_t>(step));
      if (rc != SQLITE_OK) return rc;
      h.recordStart += step;
      h.gapStart = h.recordStart;
      if (h.gapStart == h.gapEnd) h.gapStart = h.gapEnd = 0;
      continue;
    }
    // A slot lies in the way: a free one leaves the index, a used one is
    // appended again at the end; either way it becomes the gap.
    uint64_t at = h.recordStart;
    uint32_t owner = 0;
    uint32_t slot = 0;
    int rc = readSlotHeader(at, &owner, &slot);
    if (rc != SQLITE_OK) return rc;
    auto it = free_.find({slot, at});
    if (it != free_.end()) {
      free_.erase(it);
      h.freeCount -= 1;
      h.freeBytes -= slot;
    } else {
      PageMapEntry e;
      rc = readMapEntry(owner, &e);
      if (rc != SQLITE_OK) return rc;
      if (e.offset != at) return corrupt(__LINE__);
      std::vector<uint8_t> content(kRecordHeaderSize + slot);
      rc = ioRead(at, content.data(), content.size());
      if (rc != SQLITE_OK) return rc;
      uint64_t to = h.recordEnd;
      if (to + content.size() > kMaxOffset40) return SQLITE_FULL;
      rc = ioWrite(to, content.data(), content.size());
      if (rc != SQLITE_OK) return rc;
      h.recordEnd += content.size();
      e.offset = to;
      rc = writeMapEntry(owner, e);
      if (rc != SQLITE_OK) return rc;
    }
    h.gapStart = at;
    h.gapEnd = at + kRecordHeaderSize + slot;
  }
  return SQLITE_OK;
}

int CompressedContainer::freeRecord(uint32_t page) {
  PageMapEntry e;
  int rc = readMapEntry(page, &e);
  if (rc != SQLITE_OK || e.offset == 0) return rc;
  uint32_t owner = 0;
  uint32_t slot = 0;
  rc = readSlotHeader(e.offset, &owner, &slot);
  if (rc != SQLITE_OK) return rc;
  if (owner != page || slot < e.length) return corrupt(__LINE__);
  if (!free_.insert({slot, e.offset}).second) return corrupt(__LINE__);
  header_.freeCount += 1;
  header_.freeBytes += slot;
  header_.padding -= std::min<uint64_t>(header_.padding, slotPadding(e, slot));
  return writeMapEntry(page, PageMapEntry{});
}

int CompressedContainer::placeRecord(uint32_t page, const std::vector<uint8_t>& record) {
  const uint32_t len = static_cast<uint32_t>(record.size());
  uint64_t offset = 0;
  uint32_t slot = 0;
  auto it = free_.lower_bound({len, 0});
  if (it != free_.end() && (free_.size() >= kExactFitBelow ? it->first - len <= kWasteLimit : it->first == len)) {
    slot = it->first;
    offset = it->second;
    free_.erase(it);
    header_.freeCount -= 1;
    header_.freeBytes -= slot;
  } else {
    slot = std::max(len, kMinSlotContent);
    offset = header_.recordEnd;
    if (offset + kRecordHeaderSize + slot > kMaxOffset40) return SQLITE_FULL;
    header_.recordEnd += kRecordHeaderSize + slot;
  }
  std::vector<uint8_t> out(kRecordHeaderSize + slot, 0);
  encodeSlotHeader(page, slot, out.data());
  memcpy(out.data() + kRecordHeaderSize, record.data(), len);
  int rc = ioWrite(offset, out.data(), out.size());
  if (rc != SQLITE_OK) return rc;
  header_.padding += slot - len;
  PageMapEntry e{offset, len, std::min(slot - len, kPaddingCapped)};
  return writeMapEntry(page, e);
}

int CompressedContainer::writePage(uint32_t page, const uint8_t* data) {
  int rc = growMap(page);
  if (rc != SQLITE_OK) return rc;
  const uint32_t size = header_.pageSize;
  bool zero = std::all_of(data, data + size, [](uint8_t v) { return v == 0; });
  if (zero) return freeRecord(page);  // no record; the page reads as zeros
  if (codec_->compressPage(data, size, &record_) != kModuleOk) return SQLITE_ERROR;
  if (record_.size() > kMaxCompressed) return SQLITE_ERROR;
  rc = freeRecord(page);
  if (rc != SQLITE_OK) return rc;
  return placeRecord(page, record_);
}

int CompressedContainer::write(uint64_t offset, const uint8_t* data, size_t n) {
  if (!freeLoaded_) {
    int rc = loadFreeIndex();
    if (rc != SQLITE_OK) return rc;
  }
  if (header_.pageSize == 0) {
    // The first write is page 1 and names the page size in its own header.
    if (offset != 0 || n < kStoreHeaderSize || !validPageSize(n)) return SQLITE_IOERR_WRITE;
    if (storeHeaderPageSize(data) != n) return kErrPageSizeMismatch;
    header_.pageSize = static_cast<uint32_t>(n);
  }
  const uint32_t size = header_.pageSize;
  if (n != size || offset % size != 0) return SQLITE_IOERR_WRITE;
  uint64_t pageNo = offset / size + 1;
  if (pageNo > kMaxPageNumber) return SQLITE_FULL;
  uint32_t page = static_cast<uint32_t>(pageNo);
  if (page == 1) {
    if (storeHeaderPageSize(data) != size) return kErrPageSizeMismatch;
    memcpy(header_.pageOne, data + kPageOneCopyFrom, kPageOneCopySize);
    pageOneWritten_ = true;
    pageOneCount_ = storeHeaderPageCount(data);
    header_.module = moduleName_.empty() ? header_.module : moduleName_;
  }
  int rc = growMap(page);
  if (rc != SQLITE_OK) return rc;
  // Pages skipped over when the database grows read as zeros, whatever
  // their map entries held.
  for (uint64_t q = header_.dbSize / size + 1; q < page; ++q) {
    rc = writeMapEntry(static_cast<uint32_t>(q), PageMapEntry{});
    if (rc != SQLITE_OK) return rc;
  }
  rc = writePage(page, data);
  if (rc != SQLITE_OK) return rc;
  header_.dbSize = std::max<uint64_t>(header_.dbSize, uint64_t(page) * size);
  return SQLITE_OK;
}

int CompressedContainer::truncate(uint64_t size) {
  if (!freeLoaded_) {
    int rc = loadFreeIndex();
    if (rc != SQLITE_OK) return rc;
  }
  if (header_.pageSize == 0) return size == 0 ? SQLITE_OK : kErrTruncateUnaligned;
  if (size % header_.pageSize != 0) return kErrTruncateUnaligned;
  uint64_t keep = size / header_.pageSize;
  uint64_t have = header_.dbSize / header_.pageSize;
  for (uint64_t p = keep + 1; p <= have; ++p) {
    int rc = freeRecord(static_cast<uint32_t>(p));
    if (rc != SQLITE_OK) return rc;
  }
  if (size < header_.dbSize) header_.dbSize = size;
  return SQLITE_OK;
}

int CompressedContainer::walkIndex(uint64_t node, uint32_t depth, uint64_t* lastKey, uint64_t* nodes) {
  if (depth > kMaxIndexDepth) return corrupt(__LINE__);
  const uint64_t nodeLimit = (header_.recordEnd - header_.recordStart) / (kRecordHeaderSize + kMinSlotContent) + 1;
  if (++*nodes > nodeLimit) return corrupt(__LINE__);
  uint32_t owner = 0;
  uint32_t slot = 0;
  int rc = readSlotHeader(node, &owner, &slot);
  if (rc != SQLITE_OK) return rc;
  std::vector<uint8_t> b(slot);
  rc = ioRead(node + kRecordHeaderSize, b.data(), b.size());
  if (rc != SQLITE_OK) return rc;
  uint32_t level = get16(b.data());
  uint32_t count = get16(b.data() + 2);
  if (level == 0 || level > kMaxIndexDepth) return corrupt(__LINE__);
  auto takeKey = [&](uint64_t key) -> int {
    if (key <= *lastKey && *lastKey != 0) return corrupt(__LINE__);
    *lastKey = key;
    uint32_t size = static_cast<uint32_t>((key >> 41) & 0x1FFFF);
    uint64_t offset = (key >> 1) & kMaxOffset40;
    if (size < kMinSlotContent || offset < header_.recordStart ||
        offset + kRecordHeaderSize + size > header_.recordEnd) {
      return corrupt(__LINE__);
    }
    if (!free_.insert({size, offset}).second) return corrupt(__LINE__);
    return SQLITE_OK;
  };
  if (level == 1) {
    if (kNodeHeaderLeaf + size_t(count) * kLeafEntrySize > slot) return corrupt(__LINE__);
    for (uint32_t i = 0; i < count; ++i) {
      rc = takeKey(get64(b.data() + kNodeHeaderLeaf + i * kLeafEntrySize));
      if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
  }
  if (kNodeHeaderInner + size_t(count) * kInnerEntrySize > slot) return corrupt(__LINE__);
  uint64_t rightMost = get40(b.data() + kNodeRightMost);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = b.data() + kNodeHeaderInner + i * kInnerEntrySize;
    uint64_t child = get40(entry + kInnerEntryChild);
    rc = walkIndex(child, depth + 1, lastKey, nodes);
    if (rc != SQLITE_OK) return rc;
    rc = takeKey(get64(entry));
    if (rc != SQLITE_OK) return rc;
  }
  return walkIndex(rightMost, depth + 1, lastKey, nodes);
}

int CompressedContainer::loadFreeIndex() {
  free_.clear();
  freeLoaded_ = false;
  if (header_.freeRoot != 0) {
    uint64_t lastKey = 0;
    uint64_t nodes = 0;
    int rc = walkIndex(header_.freeRoot, 1, &lastKey, &nodes);
    if (rc != SQLITE_OK) {
      free_.clear();
      return rc;
    }
  }
  uint64_t bytes = 0;
  for (const auto& s : free_) bytes += s.first;
  if (free_.size() != header_.freeCount || bytes != header_.freeBytes) return corrupt(__LINE__);
  freeLoaded_ = true;
  return SQLITE_OK;
}

int CompressedContainer::storeFreeIndex() {
  header_.freeRoot = 0;
  header_.freeCount = free_.size();
  uint64_t bytes = 0;
  for (const auto& s : free_) bytes += s.first;
  header_.freeBytes = bytes;
  if (free_.empty()) return SQLITE_OK;

  // The nodes live in the largest free slots; the keys are laid out bottom
  // up: leaves in key order with one separator between neighbours, the
  // separators forming the next level, until one node remains.
  std::vector<std::pair<uint32_t, uint64_t>> keys(free_.begin(), free_.end());
  std::vector<std::pair<uint32_t, uint64_t>> hosts(free_.rbegin(), free_.rend());
  std::stable_sort(hosts.begin(), hosts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  size_t nextHost = 0;
  std::set<uint64_t> hostOffsets;
  struct Node {
    uint64_t host;
    uint32_t level;
    std::vector<size_t> keys;      // indices into `keys`
    std::vector<size_t> children;  // node indices; inner: keys.size() + 1
  };
  std::vector<Node> nodes;
  auto takeHost = [&](uint32_t* slot) -> uint64_t {
    if (nextHost >= hosts.size()) return 0;
    *slot = hosts[nextHost].first;
    hostOffsets.insert(hosts[nextHost].second);
    return hosts[nextHost++].second;
  };

  std::vector<size_t> level;  // node indices of the level being built
  std::vector<size_t> seps;   // separators between them
  size_t n = keys.size();
  for (size_t i = 0; i < n;) {
    uint32_t slot = 0;
    uint64_t host = takeHost(&slot);
    if (host == 0) return corrupt(__LINE__);
    size_t take = std::min(leafCapacity(slot), n - i);
    if (n - (i + take) == 1 && take > 1) take -= 1;  // never leave a lone key without a leaf
    Node node{host, 1, {}, {}};
    for (size_t k = 0; k < take; ++k) node.keys.push_back(i + k);
    i += take;
    level.push_back(nodes.size());
    nodes.push_back(std::move(node));
    if (i < n) seps.push_back(i++);
  }
  uint32_t depth = 1;
  while (level.size() > 1) {
    ++depth;
    if (depth > kMaxIndexDepth) return corrupt(__LINE__);
    std::vector<size_t> up;
    std::vector<size_t> upSeps;
    size_t m = level.size();
    for (size_t j = 0; j < m;) {
      uint32_t slot = 0;
      uint64_t host = takeHost(&slot);
      if (host == 0) return corrupt(__LINE__);
      size_t k = std::min(innerCapacity(slot), m - 1 - j);
      if (m - (j + k + 1) == 1 && k > 1) k -= 1;
      Node node{host, depth, {}, {}};
      for (size_t t = 0; t < k; ++t) {
        node.keys.push_back(seps[j + t]);
        node.children.push_back(level[j + t]);
      }
      node.children.push_back(level[j + k]);
      j += k + 1;
      up.push_back(nodes.size());
      nodes.push_back(std::move(node));
      if (j < m) upSeps.push_back(seps[j - 1]);
    }
    level.swap(up);
    seps.swap(upSeps);
  }
  auto keyOf = [&](size_t idx) {
    return indexKey(keys[idx].first, keys[idx].second, hostOffsets.count(keys[idx].second) != 0);
  };
  for (const Node& node : nodes) {
    std::vector<uint8_t> b;
    if (node.level == 1) {
      b.resize(kNodeHeaderLeaf + node.keys.size() * kLeafEntrySize);
      for (size_t t = 0; t < node.keys.size(); ++t)
        put64(b.data() + kNodeHeaderLeaf + t * kLeafEntrySize, keyOf(node.keys[t]));
    } else {
      b.resize(kNodeHeaderInner + node.keys.size() * kInnerEntrySize);
      put40(b.data() + kNodeRightMost, nodes[node.children.back()].host);
      for (size_t t = 0; t < node.keys.size(); ++t) {
        uint8_t* e = b.data() + kNodeHeaderInner + t * kInnerEntrySize;
        put64(e, keyOf(node.keys[t]));
        put40(e + kInnerEntryChild, nodes[node.children[t]].host);
      }
    }
    put16(b.data(), node.level);
    put16(b.data() + 2, static_cast<uint32_t>(node.keys.size()));
    // A node that reads the same is left alone (no block made dirty).
    std::vector<uint8_t> old(b.size());
    int rc = ioRead(node.host + kRecordHeaderSize, old.data(), old.size());
    if (rc != SQLITE_OK) return rc;
    if (old == b) continue;
    rc = ioWrite(node.host + kRecordHeaderSize, b.data(), b.size());
    if (rc != SQLITE_OK) return rc;
  }
  header_.freeRoot = nodes[level.front()].host;
  return SQLITE_OK;
}

int CompressedContainer::prepareCommit() {
  if (!freeLoaded_) return SQLITE_OK;  // nothing was changed
  if (pageOneWritten_) {
    // The page count in page 1's own header is the database's size.
    pageOneWritten_ = false;
    uint64_t pages = pageOneCount_;
    if (pages > 0 && pages * header_.pageSize < header_.dbSize) {
      int rc = truncate(pages * header_.pageSize);
      if (rc != SQLITE_OK) return rc;
    }
  }
  int rc = storeFreeIndex();
  if (rc != SQLITE_OK) return rc;
  if (header_.module.empty()) header_.module = moduleName_;
  uint8_t b[kContainerHeaderSize];
  encodeContainerHeader(header_, b);
  rc = ioWrite(0, b, sizeof(b));
  if (rc != SQLITE_OK) return rc;
  return io_->truncate(physical(header_.recordEnd));
}

int CompressedContainer::setVersion(uint32_t version) {
  if (version != kContainerVersionJournal && version != kContainerVersionLog) return SQLITE_MISUSE;
  if (!freeLoaded_) {
    // The header is written at the commit only once the index is known.
    int rc = loadFreeIndex();
    if (rc != SQLITE_OK) return rc;
  }
  header_.version = version;
  return SQLITE_OK;
}

int CompressedContainer::compact() {
  if (!freeLoaded_) {
    int rc = loadFreeIndex();
    if (rc != SQLITE_OK) return rc;
  }
  ContainerHeader& h = header_;
  uint64_t cursor = h.recordStart;
  uint64_t at = h.recordStart;
  uint64_t padding = 0;
  std::vector<uint8_t> buf;
  while (at < h.recordEnd) {
    if (h.gapEnd > h.gapStart && at == h.gapStart) {
      at = h.gapEnd;
      continue;
    }
    uint32_t owner = 0;
    uint32_t slot = 0;
    int rc = readSlotHeader(at, &owner, &slot);
    if (rc != SQLITE_OK) return rc;
    uint64_t next = at + kRecordHeaderSize + slot;
    if (free_.count({slot, at})) {
      at = next;
      continue;
    }
    PageMapEntry e;
    rc = readMapEntry(owner, &e);
    if (rc != SQLITE_OK) return rc;
    if (e.offset != at || e.length > slot) return corrupt(__LINE__);
    uint32_t newSlot = std::max(e.length, kMinSlotContent);
    if (cursor != at || newSlot != slot) {
      buf.assign(kRecordHeaderSize + newSlot, 0);
      encodeSlotHeader(owner, newSlot, buf.data());
      rc = ioRead(at + kRecordHeaderSize, buf.data() + kRecordHeaderSize, e.length);
      if (rc != SQLITE_OK) return rc;
      rc = ioWrite(cursor, buf.data(), buf.size());
      if (rc != SQLITE_OK) return rc;
      e.offset = cursor;
      e.padding = std::min(newSlot - e.length, kPaddingCapped);
      rc = writeMapEntry(owner, e);
      if (rc != SQLITE_OK) return rc;
    }
    padding += newSlot - e.length;
    cursor += kRecordHeaderSize + newSlot;
    at = next;
  }
  h.recordEnd = cursor;
  h.gapStart = h.gapEnd = 0;
  h.padding = padding;
  free_.clear();
  h.freeCount = 0;
  h.freeBytes = 0;
  h.freeRoot = 0;
  return SQLITE_OK;
}

int CompressedContainer::check(std::string* why) {
  auto fail = [&](const std::string& what) {
    *why = what;
    return corrupt(__LINE__);
  };
  if (!freeLoaded_) {
    int rc = loadFreeIndex();
    if (rc != SQLITE_OK) return fail("free-slot index unreadable");
  }
  const ContainerHeader& h = header_;
  uint64_t at = h.recordStart;
  uint64_t freeSeen = 0;
  uint64_t freeBytes = 0;
  uint64_t padding = 0;
  uint64_t used = 0;
  while (at < h.recordEnd) {
    if (h.gapEnd > h.gapStart && at == h.gapStart) {
      at = h.gapEnd;
      continue;
    }
    uint32_t owner = 0;
    uint32_t slot = 0;
    if (readSlotHeader(at, &owner, &slot) != SQLITE_OK) return fail("bad slot header");
    if (free_.count({slot, at})) {
      ++freeSeen;
      freeBytes += slot;
    } else {
      PageMapEntry e;
      if (owner == 0 || h.pageSize == 0 || owner > h.dbSize / h.pageSize) return fail("slot of no page");
      if (readMapEntry(owner, &e) != SQLITE_OK || e.offset != at) return fail("page map does not point back");
      if (e.length > slot || e.padding != std::min(slot - e.length, kPaddingCapped)) return fail("slot size");
      padding += slot - e.length;
      ++used;
    }
    at += kRecordHeaderSize + slot;
  }
  if (at != h.recordEnd) return fail("record area end");
  uint64_t mapped = 0;
  uint64_t pages = h.pageSize ? h.dbSize / h.pageSize : 0;
  for (uint64_t p = 1; p <= pages; ++p) {
    PageMapEntry e;
    if (readMapEntry(static_cast<uint32_t>(p), &e) != SQLITE_OK) return fail("page map entry");
    if (e.offset != 0) ++mapped;
  }
  if (mapped != used) return fail("records without a page");
  // Entries beyond the database are empty.
  for (uint64_t p = pages + 1; kMapBase + kMapEntrySize * (p + 1) <= h.recordStart; ++p) {
    uint8_t b[kMapEntrySize];
    if (ioRead(kMapBase + kMapEntrySize * p, b, sizeof(b)) != SQLITE_OK) return fail("page map entry");
    if (decodePageMapEntry(b).offset != 0) return fail("entry beyond the database");
  }
  if (freeSeen != free_.size() || freeSeen != h.freeCount || freeBytes != h.freeBytes) return fail("free slots");
  if (padding != h.padding) return fail("padding");
  if (pages > 0) {
    std::vector<uint8_t> first(h.pageSize);
    if (readPage(1, first.data()) != SQLITE_OK) return fail("page 1 unreadable");
    if (memcmp(first.data() + kPageOneCopyFrom, h.pageOne, kPageOneCopySize) != 0) return fail("page 1 copy");
  }
  return SQLITE_OK;
}

ContainerStats CompressedContainer::stats() const {
  ContainerStats s;
  s.freeSlots = header_.freeCount;
  s.recordEnd = header_.recordEnd;
  s.freeBytes = header_.freeBytes;
  s.paddingBytes = header_.padding;
  s.gapBytes = header_.gapEnd - header_.gapStart;
  uint64_t area = header_.recordEnd - header_.recordStart;
  uint64_t other = s.freeBytes + s.paddingBytes + s.gapBytes;
  s.contentBytes = area > other ? area - other : 0;
  return s;
}

int CompressedContainer::recordOf(uint32_t page, uint64_t* offset, uint32_t* slotSize) {
  *offset = 0;
  *slotSize = 0;
  if (header_.pageSize == 0 || page == 0 || page > header_.dbSize / header_.pageSize) return SQLITE_OK;
  PageMapEntry e;
  int rc = readMapEntry(page, &e);
  if (rc != SQLITE_OK || e.offset == 0) return rc;
  uint32_t owner = 0;
  rc = readSlotHeader(e.offset, &owner, slotSize);
  if (rc == SQLITE_OK) *offset = e.offset;
  return rc;
}

}  // namespace fsdata
