/*
 * Packs a tile array into one contiguous little-endian blob and reads such blobs back, either
 * copying the items or pointing into the buffer. A blob holds a header word count, a time stamp,
 * the version length and text, the item count and the tile id, then a table of entries with type
 * and length, then the items' bytes back to back. Full reads go through readLayout, which checks
 * the sizes before an array is created or an offset reported; readTimeStamp looks at the stamp
 * alone. Unpacking needs a provider, which creates the array and takes it back on release.
 */
#include "map_data/provider/lnds_mapping_blob_holder.h"

#include <stdlib.h>
#include <string.h>

#include <limits>
#include <vector>

#include "map_data/online_data/data_provider_interface.h"
#include "map_data/tile/tile_data.h"
#include "qtk/clock.h"

namespace veld {
namespace lnds {

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr uint32_t kTypeMask = 0xFFFFu;

// Writes the low byte first and moves the cursor on: 0x01020304 is stored as 04 03 02 01, whatever
// the byte order of the machine.
void putU32(uint8_t*& at, uint32_t value) {
  for (uint32_t i = 0; i < kLndsBlobWordBytes; ++i) *at++ = static_cast<uint8_t>(value >> (8 * i));
}

void putU16(uint8_t*& at, uint16_t value) {
  *at++ = static_cast<uint8_t>(value);
  *at++ = static_cast<uint8_t>(value >> 8);
}

// Reads front to back; every read checks the bytes left first.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : at_(data), left_(size) {}
  bool u32(uint32_t& value) {
    if (left_ < kLndsBlobWordBytes) return false;
    value = uint32_t{at_[0]} | (uint32_t{at_[1]} << 8) | (uint32_t{at_[2]} << 16) | (uint32_t{at_[3]} << 24);
    skip(kLndsBlobWordBytes);
    return true;
  }
  bool u16(uint16_t& value) {
    if (left_ < 2) return false;
    value = static_cast<uint16_t>(at_[0] | (at_[1] << 8));
    skip(2);
    return true;
  }
  // The length is compared as 64 bits before it is narrowed, so an oversized one cannot wrap into
  // a small one. The result points into the input; nothing is copied.
  bool bytes(uint64_t n, const uint8_t*& out) {
    if (n > left_) return false;
    out = at_;
    skip(static_cast<size_t>(n));
    return true;
  }
  size_t left() const { return left_; }

 private:
  void skip(size_t n) {
    at_ += n;
    left_ -= n;
  }
  const uint8_t* at_;
  size_t left_;
};

bool holdsData(const TileData* item) { return item != nullptr && item->isValid(); }

// Release callback of items that refer to the caller's buffer: it does nothing, because those
// bytes are not the item's to free.
void keepBufferBytes(void* /*data*/, int32_t /*size*/) {}

struct Entry {
  uint16_t type;
  uint32_t length;
  const uint8_t* bytes;
};

// The pointers refer to the input buffer and are usable only as long as it lives.
struct BlobLayout {
  uint32_t stamp = 0;
  uint32_t versionLength = 0;
  const uint8_t* version = nullptr;
  uint32_t itemCount = 0;
  uint32_t tileId = 0;
  const uint8_t* entries = nullptr;   // itemCount entries of kLndsBlobEntryBytes
  const uint8_t* payloads = nullptr;  // the items' bytes, in entry order
};

}  // namespace

int32_t LndsMappingBlobHolder::pack(TileDataSet& array, const std::string& version, TileDataBuffer& out) const {
  out.data = nullptr;
  out.size = 0;
  const int32_t count = array.getCount();
  if (count < 0) return kLndsBlobBadInput;
  // Summed in 64 bits so that large items cannot wrap the total before the limit check. A 3-byte
  // version with two items of 10 and 0 bytes takes 20 + 3 + 16 + 10 = 49 bytes.
  uint64_t total = uint64_t{kLndsBlobFixedBytes} + version.size() + uint64_t{kLndsBlobEntryBytes} * count;
  for (int32_t i = 0; i < count; ++i) {
    const TileData* item = array.getTileData(static_cast<uint32_t>(i));
    if (holdsData(item)) total += static_cast<uint64_t>(item->getSize());
  }
  // out.size is a signed 32-bit value, so a larger blob could not be described.
  if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return kLndsBlobBadInput;
  auto* blob = static_cast<uint8_t*>(malloc(static_cast<size_t>(total)));
  if (blob == nullptr) return kLndsBlobNoMemory;
  uint8_t* at = blob;
  putU32(at, kLndsBlobHeaderWords);
  putU32(at, static_cast<uint32_t>(qtk::WallClockMicros() / kMicrosPerSecond));
  putU32(at, static_cast<uint32_t>(version.size()));
  if (!version.empty()) memcpy(at, version.data(), version.size());
  at += version.size();
  putU32(at, static_cast<uint32_t>(count));
  putU32(at, static_cast<uint32_t>(array.tileId()));
  // Two cursors run from here: at walks the entry table while payload walks the item bytes behind
  // it. The array must not change after the sizing pass, which fixed the allocation.
  uint8_t* payload = at + size_t{kLndsBlobEntryBytes} * static_cast<size_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    const TileData* item = array.getTileData(static_cast<uint32_t>(i));
    const bool present = holdsData(item);
    const uint32_t length = present ? static_cast<uint32_t>(item->getSize()) : 0;
    // Just the low 16 bits of the type are kept, so 0x12345 would be stored as 0x2345. A missing
    // item still gets an entry, with type 0 and length 0, so that the indexes stay aligned.
    putU16(at, static_cast<uint16_t>(item != nullptr ? static_cast<uint32_t>(item->dataType()) & kTypeMask : 0));
    putU16(at, 0);
    putU32(at, length);
    if (length > 0) memcpy(payload, item->getData(), length);
    payload += length;
  }
  out.data = blob;
  out.size = static_cast<int32_t>(total);
  return kLndsBlobOk;
}

namespace {

// The checked layout of a blob: its header, version and item entries, and
// the items' bytes accounting for the rest of the blob exactly. False for
// any count or length the bytes do not hold.
bool readLayout(const TileDataBuffer& in, BlobLayout& out) {
  if (in.data == nullptr || in.size < 1) return false;
  Reader reader(in.data, static_cast<size_t>(in.size));
  uint32_t headerWords = 0;
  if (!reader.u32(headerWords) || headerWords < 1 || !reader.u32(out.stamp)) return false;
  // The header count includes the stamp. A count of 3 therefore means two more words, which are
  // skipped so that longer headers remain readable.
  for (uint32_t i = 1; i < headerWords; ++i) {
    uint32_t ignored = 0;
    if (!reader.u32(ignored)) return false;
  }
  if (!reader.u32(out.versionLength) || !reader.bytes(out.versionLength, out.version) || !reader.u32(out.itemCount) ||
      !reader.u32(out.tileId)) {
    return false;
  }
  // Every item needs its entry: a count beyond that is a damaged blob, not
  // an allocation to attempt.
  if (out.itemCount > reader.left() / kLndsBlobEntryBytes ||
      out.itemCount > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    return false;
  }
  const uint8_t* entries = nullptr;
  // Cannot fail, because the count was just checked against the bytes left.
  reader.bytes(uint64_t{out.itemCount} * kLndsBlobEntryBytes, entries);
  Reader table(entries, size_t{out.itemCount} * kLndsBlobEntryBytes);
  uint64_t payloadBytes = 0;
  for (uint32_t i = 0; i < out.itemCount; ++i) {
    uint16_t type = 0;
    uint16_t zero = 0;
    uint32_t length = 0;
    table.u16(type);
    table.u16(zero);
    table.u32(length);
    // Item sizes are handed on as signed 32-bit values.
    if (length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return false;
    payloadBytes += length;
  }
  // The payloads account for the rest of the blob exactly.
  if (payloadBytes != reader.left()) return false;
  out.entries = entries;
  reader.bytes(payloadBytes, out.payloads);
  return true;
}

// Entry `i` of a checked layout.
Entry layoutEntry(const BlobLayout& layout, uint32_t i, const uint8_t* bytes) {
  // Entries are equally wide, so entry i is found by multiplication. Where its payload starts
  // depends on the lengths of the earlier entries, so the caller passes that in.
  Reader table(layout.entries + size_t{i} * kLndsBlobEntryBytes, kLndsBlobEntryBytes);
  Entry entry{0, 0, bytes};
  uint16_t zero = 0;
  table.u16(entry.type);
  table.u16(zero);
  table.u32(entry.length);
  return entry;
}

}  // namespace

int32_t LndsMappingBlobHolder::locateSingleItem(const TileDataBuffer& in, std::string& version, uint32_t& itemCount,
                                                uint32_t& offset, uint32_t& length) {
  BlobLayout layout;
  if (!readLayout(in, layout)) return kLndsBlobBadInput;
  // Zero or several items also return success, with offset and length 0, so itemCount has to be
  // looked at before the offset is used.
  itemCount = layout.itemCount;
  offset = 0;
  length = 0;
  if (layout.itemCount == 1) {
    // Counted from the start of the blob. With a one-word header and a 3-byte version, the single
    // item starts at 4 + 4 + 4 + 3 + 4 + 4 + 8 = 31.
    offset = static_cast<uint32_t>(layout.payloads - in.data);
    length = layoutEntry(layout, 0, layout.payloads).length;
  }
  // Made in place and moved in: cheaper than an assign for the short texts
  // versions are.
  if (layout.versionLength != 0) {
    version = std::string(reinterpret_cast<const char*>(layout.version), layout.versionLength);
  }
  return kLndsBlobOk;
}

int32_t LndsMappingBlobHolder::unpack(const TileDataBuffer& in, bool copy, std::string& version, uint32_t* timeStamp,
                                      TileDataSet*& out) const {
  // On failure out stays null, and version and timeStamp keep what the caller had in them.
  out = nullptr;
  if (provider_ == nullptr) return kLndsBlobBadInput;
  BlobLayout layout;
  if (!readLayout(in, layout)) return kLndsBlobBadInput;
  const uint32_t itemCount = layout.itemCount;
  const uint32_t tileId = layout.tileId;
  const uint32_t stamp = layout.stamp;
  const uint32_t versionLength = layout.versionLength;
  const uint8_t* versionBytes = layout.version;
  std::vector<Entry> entries(itemCount);
  const uint8_t* payload = layout.payloads;
  // Payloads carry no offsets of their own; each one starts where the previous one ends.
  for (uint32_t i = 0; i < itemCount; ++i) {
    entries[i] = layoutEntry(layout, i, payload);
    payload += entries[i].length;
  }

  TileDataSet* made = provider_->createLndsTile(static_cast<int32_t>(itemCount));
  // An array of another size is given back at once, since the loop below indexes it by the blob's
  // item count.
  if (made == nullptr || made->getCount() != static_cast<int32_t>(itemCount)) {
    if (made != nullptr) provider_->releaseLndsTile(made);
    return kLndsBlobBadInput;
  }
  made->setTileId(static_cast<int32_t>(tileId));
  if (copy) {
    made->setFlag(1);  // owns its items' data
    made->setReadState(itemCount > 0 ? kTileDataFlagValid : kTileDataFlagInvalid);
  }
  for (uint32_t i = 0; i < itemCount; ++i) {
    TileData* item = made->getTileData(i);
    const Entry& entry = entries[i];
    item->setDataType(entry.type);
    // An empty item keeps its type but gets no data, in both modes.
    if (entry.length == 0) continue;
    if (copy) {
      // A failed allocation leaves the item without data.
      auto* bytes = static_cast<uint8_t*>(malloc(size_t{entry.length} + 1));
      if (bytes == nullptr) continue;
      memcpy(bytes, entry.bytes, entry.length);
      // The extra zero byte ends the data for readers that treat it as text; it is not counted in
      // the item's size.
      bytes[entry.length] = 0;
      item->setData(bytes, static_cast<int32_t>(entry.length));
    } else {
      item->setReleaseCallback(keepBufferBytes);
      // The item now points into the input buffer, which must outlive the array. The const_cast
      // only fits the setter's signature; nothing is written here.
      item->setData(const_cast<uint8_t*>(entry.bytes), static_cast<int32_t>(entry.length));
    }
  }
  // A blob without a version leaves the caller's text as it was, so callers that need to tell the
  // difference pass an empty string.
  if (versionLength != 0) version.assign(reinterpret_cast<const char*>(versionBytes), versionLength);
  if (timeStamp != nullptr) *timeStamp = stamp;
  out = made;
  return kLndsBlobOk;
}

int32_t LndsMappingBlobHolder::unpackCopy(const TileDataBuffer& in, std::string& version, uint32_t& timeStamp,
                                          TileDataSet*& out) const {
  return unpack(in, true, version, &timeStamp, out);
}

int32_t LndsMappingBlobHolder::unpackRef(const TileDataBuffer& in, std::string& version, TileDataSet*& out) const {
  return unpack(in, false, version, nullptr, out);
}

int32_t LndsMappingBlobHolder::readTimeStamp(const TileDataBuffer& in, uint32_t& timeStamp) {
  // Only the bytes up to the end of the stamp are required, so success says nothing about whether
  // the rest of the blob is well formed.
  if (in.data == nullptr || in.size < static_cast<int32_t>(kLndsBlobTimeStampAt + kLndsBlobWordBytes)) {
    return kLndsBlobBadInput;
  }
  Reader reader(in.data + kLndsBlobTimeStampAt, kLndsBlobWordBytes);
  reader.u32(timeStamp);
  return kLndsBlobOk;
}

}  // namespace lnds
}  // namespace veld
