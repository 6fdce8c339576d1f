/*
 * Builds MessagePack arrays and maps by appending encoded values to one growing byte store, which
 * begins with a reserved header because the element count is known only at the end. The add and
 * put calls encode through msgpack packers whose write callback is the storage's append, and the
 * count rises only when a call succeeds. Asking for the data writes the smallest header for the
 * current count directly in front of the body, so the body does not move and adding can go on
 * afterwards. A failed append sticks: later appends are refused and no document is handed out
 * until the storage is reset or overwritten by a copy.
 */
#include "telemetry/opt/opt_payload.h"

#include <limits.h>
#include <msgpack.h>
#include <string.h>

#include <vector>

#include "qtk/strings.h"

namespace opt {

namespace {

// The write callback of msgpack: a nonzero result makes the pack call fail, which is how an
// allocation failure reaches the add and put methods.
int AppendToStorage(void* data, const char* bytes, size_t length) {
  return static_cast<OptPackStorage*>(data)->append(bytes, length) ? 0 : -1;
}

// A packer over a builder's storage; every call appends.
struct Packer {
  explicit Packer(OptPackStorage* storage) { msgpack_packer_init(&pk, storage, AppendToStorage); }
  msgpack_packer pk;
};

// Collects one header (at most 5 bytes) on the stack.
struct HeaderBytes {
  uint8_t bytes[kPlaceholderHeaderSize] = {};
  size_t length = 0;
};

int AppendToHeader(void* data, const char* bytes, size_t length) {
  HeaderBytes* header = static_cast<HeaderBytes*>(data);
  // The subtraction cannot wrap, because length never exceeds the array size.
  if (length > sizeof(header->bytes) - header->length) return -1;
  memcpy(header->bytes + header->length, bytes, length);
  header->length += length;
  return 0;
}

// The size follows the MessagePack count ranges: 1 byte up to 15 elements, 3 bytes up to 65535, 5
// bytes above. The placeholder count lies in the last range, so its header takes all 5 reserved
// bytes.
HeaderBytes PackHeader(bool isMap, size_t count) {
  HeaderBytes header;
  msgpack_packer pk;
  msgpack_packer_init(&pk, &header, AppendToHeader);
  if (isMap) {
    msgpack_pack_map(&pk, count);
  } else {
    msgpack_pack_array(&pk, count);
  }
  return header;
}

bool PackText(OptPackStorage* storage, const char* text, size_t length) {
  Packer p(storage);
  return msgpack_pack_str_with_body(&p.pk, text, length) == 0;
}

bool PackWideText(OptPackStorage* storage, const char16_t* text) {
  if (text == nullptr) return PackText(storage, "", 0);
  const size_t units = qtk::Utf16Length(text);
  // Keeps the worst-case size, three bytes per unit plus one, within the int that the converter
  // takes.
  if (units > (INT_MAX - 1) / kUtf8BytesPerUtf16Unit) return false;
  const size_t size = units * kUtf8BytesPerUtf16Unit + 1;
  char local[kLocalUtf8BufferSize];
  std::vector<char> large;
  char* out = local;
  // 42 units need 42 * 3 + 1 = 127 bytes and fit the local buffer; 43 need 130 and go to the
  // vector.
  if (size > sizeof(local)) {
    large.resize(size);
    out = large.data();
  }
  const int written = qtk::Utf16ToUtf8(text, out, static_cast<int>(size));
  // A conversion that yields nothing is packed as an empty string, so the element still exists.
  return PackText(storage, out, written > 0 ? static_cast<size_t>(written) : 0);
}

bool PackBinary(OptPackStorage* storage, const void* bytes, uint32_t length) {
  if (bytes == nullptr && length > 0) return false;
  Packer p(storage);
  return msgpack_pack_bin_with_body(&p.pk, bytes, length) == 0;
}

// Appends the bytes without a type header. The caller counts them as one element, so they must
// hold exactly one encoded MessagePack value.
bool PackRaw(OptPackStorage* storage, const void* bytes, uint32_t length) {
  if (bytes == nullptr && length > 0) return false;
  return storage->append(bytes, length);
}

// Embeds a finished array or map. Null data means the nested builder could not produce a document,
// and the add fails with it.
bool PackDocument(OptPackStorage* storage, const uint8_t* data, uint32_t length) {
  return data != nullptr && storage->append(data, length);
}

}  // namespace

// --- storage ---------------------------------------------------------------

OptPackStorage::OptPackStorage(bool isMap) : isMap_(isMap) { reset(); }

// Clears the failure flag and writes the placeholder header again. A heap block gained earlier is
// kept for reuse.
void OptPackStorage::reset() {
  size_ = 0;
  failed_ = false;
  const HeaderBytes header = PackHeader(isMap_, kPlaceholderHeaderCount);
  append(header.bytes, header.length);
}

bool OptPackStorage::grow(size_t needed) {
  size_t capacity = capacity_;
  // Doubles until the request fits: from 128 bytes, a need of 300 gives 512. The check inside
  // stops before the doubling could overflow.
  while (capacity < needed) {
    if (capacity > SIZE_MAX / 2) return false;
    capacity *= 2;
  }
  OptHeapBlock block = allocateOptBlock(capacity);
  if (block == nullptr) return false;
  // The old bytes must be copied before heap_ is replaced, since that assignment frees the block
  // they may live in.
  if (size_ > 0) memcpy(block.get(), bytes(), size_);
  heap_ = std::move(block);
  capacity_ = capacity;
  return true;
}

bool OptPackStorage::append(const void* data, size_t length) {
  if (failed_) return false;
  // An empty append succeeds before memcpy is reached, so a null pointer with length 0 is
  // accepted.
  if (length == 0) return true;
  // Compares against the free space rather than a sum, and tests size_ + length for overflow
  // before growing.
  if (length > capacity_ - size_ && (length > SIZE_MAX - size_ || !grow(size_ + length))) {
    failed_ = true;
    return false;
  }
  memcpy(bytes() + size_, data, length);
  size_ += length;
  return true;
}

bool OptPackStorage::document(uint32_t count, const uint8_t** data, uint32_t* length, uint32_t* offset) {
  if (failed_ || size_ < kPlaceholderHeaderSize || size_ > UINT32_MAX) return false;
  const HeaderBytes header = PackHeader(isMap_, count);
  // Right-aligns the header against the body, which starts at byte 5. A map of 3 pairs has a
  // 1-byte header, so the document starts at byte 4; with 20 body bytes size_ is 25 and the length
  // 21. Only reserved bytes are overwritten, so this can be repeated with another count.
  const size_t at = kPlaceholderHeaderSize - header.length;
  memcpy(bytes() + at, header.bytes, header.length);
  *data = bytes() + at;
  *length = static_cast<uint32_t>(size_ - at);
  *offset = static_cast<uint32_t>(at);
  return true;
}

// Replaces the content, placeholder area included, and takes over a failed state. The element
// count is kept outside the storage and must be copied by the caller.
bool OptPackStorage::copyFrom(const OptPackStorage& other) {
  if (this == &other) return !failed_;
  size_ = 0;
  failed_ = other.failed_;
  if (failed_) return false;
  return append(other.bytes(), other.size_);
}

// The pointer refers to the storage itself, so a later append that grows it, a reset or a move
// makes it stale.
const uint8_t* OptPackStorage::documentData(uint32_t count, uint32_t* length) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t offset = 0;
  if (!document(count, &data, &size, &offset)) data = nullptr;
  if (length != nullptr) *length = data != nullptr ? size : 0;
  return data;
}

bool OptPackStorage::moveTo(uint32_t count, IOptRecordBuffer* buffer) {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t offset = 0;
  if (buffer == nullptr || !document(count, &data, &length, &offset)) return false;
  // A document above the inline size lives in the heap block, which the
  // buffer takes; a shorter one is copied and the block freed here.
  OptHeapBlock block = std::move(heap_);
  if (block == nullptr) {
    // A failed reserve leaves the content in place, as there was no heap block to lose.
    if (!buffer->reserve(length)) return false;
    if (length > 0) memcpy(buffer->data(), inline_ + offset, length);
  } else {
    buffer->adopt(block, offset, length);
  }
  // With the heap block gone, capacity falls back to the inline area. Not even the placeholder
  // header remains, so document() refuses until reset() writes one.
  capacity_ = kInlineStorageSize;
  size_ = 0;
  return true;
}

// --- array -----------------------------------------------------------------

IOptRecordArray::IOptRecordArray() : storage_(false) {}

bool IOptRecordArray::added(bool ok) {
  if (ok) ++count_;
  return ok;
}

bool IOptRecordArray::addInt8(int8_t value) { return addInt64(value); }
bool IOptRecordArray::addUInt8(uint8_t value) { return addUInt64(value); }
bool IOptRecordArray::addInt16(int16_t value) { return addInt64(value); }
bool IOptRecordArray::addUInt16(uint16_t value) { return addUInt64(value); }
bool IOptRecordArray::addInt32(int32_t value) { return addInt64(value); }
bool IOptRecordArray::addUInt32(uint32_t value) { return addUInt64(value); }
// The narrower signed adds end here without loss of compactness: msgpack picks the shortest
// encoding by value, so 5 takes one byte and 200 two, whatever the argument type.
bool IOptRecordArray::addInt64(int64_t value) {
  Packer p(&storage_);
  return added(msgpack_pack_int64(&p.pk, value) == 0);
}
bool IOptRecordArray::addUInt64(uint64_t value) {
  Packer p(&storage_);
  return added(msgpack_pack_uint64(&p.pk, value) == 0);
}
bool IOptRecordArray::addBool(bool value) {
  Packer p(&storage_);
  return added((value ? msgpack_pack_true(&p.pk) : msgpack_pack_false(&p.pk)) == 0);
}
bool IOptRecordArray::addFloat(float value) {
  Packer p(&storage_);
  return added(msgpack_pack_float(&p.pk, value) == 0);
}
bool IOptRecordArray::addDouble(double value) {
  Packer p(&storage_);
  return added(msgpack_pack_double(&p.pk, value) == 0);
}
bool IOptRecordArray::addString(const std::string& text) {
  return added(PackText(&storage_, text.data(), text.size()));
}
bool IOptRecordArray::addCString(const char* text) {
  return added(PackText(&storage_, text != nullptr ? text : "", text != nullptr ? strlen(text) : 0));
}
bool IOptRecordArray::addWString(const char16_t* text) { return added(PackWideText(&storage_, text)); }
bool IOptRecordArray::addStringN(const char* text, uint32_t length) {
  if (text == nullptr && length > 0) return false;
  return added(PackText(&storage_, text, length));
}
bool IOptRecordArray::addArray(IOptRecordArray& array) {
  // Appending the array to itself would read from the storage being written, which growth may
  // free.
  if (&array == this) return false;
  uint32_t length = 0;
  const uint8_t* data = array.getData(&length);
  return added(PackDocument(&storage_, data, length));
}
bool IOptRecordArray::addMap(IOptRecordMap& map) {
  uint32_t length = 0;
  const uint8_t* data = map.getData(&length);
  return added(PackDocument(&storage_, data, length));
}
bool IOptRecordArray::addBinary(const void* bytes, uint32_t length) {
  return added(PackBinary(&storage_, bytes, length));
}
bool IOptRecordArray::addRaw(const void* bytes, uint32_t length) { return added(PackRaw(&storage_, bytes, length)); }

void IOptRecordArray::reset() {
  storage_.reset();
  count_ = 0;
}

const uint8_t* IOptRecordArray::getData(uint32_t* length) { return storage_.documentData(count_, length); }

// --- map -------------------------------------------------------------------

IOptRecordMap::IOptRecordMap() : storage_(true) {}

// A null key becomes the empty string. Keys are not compared with earlier ones, so a repeated key
// is stored and counted as another pair.
bool IOptRecordMap::key(const char* text) {
  return PackText(&storage_, text != nullptr ? text : "", text != nullptr ? strlen(text) : 0);
}

bool IOptRecordMap::added(bool ok) {
  if (ok) ++count_;
  return ok;
}

bool IOptRecordMap::putInt8(const char* k, int8_t value) { return putInt64(k, value); }
bool IOptRecordMap::putUInt8(const char* k, uint8_t value) { return putUInt64(k, value); }
bool IOptRecordMap::putInt16(const char* k, int16_t value) { return putInt64(k, value); }
bool IOptRecordMap::putUInt16(const char* k, uint16_t value) { return putUInt64(k, value); }
bool IOptRecordMap::putInt32(const char* k, int32_t value) { return putInt64(k, value); }
bool IOptRecordMap::putUInt32(const char* k, uint32_t value) { return putUInt64(k, value); }
bool IOptRecordMap::putInt64(const char* k, int64_t value) {
  // The packer holds the storage, not a position in it, so the value lands after the key even if
  // writing the key moves the bytes to a larger block.
  Packer p(&storage_);
  return added(key(k) && msgpack_pack_int64(&p.pk, value) == 0);
}
bool IOptRecordMap::putUInt64(const char* k, uint64_t value) {
  Packer p(&storage_);
  return added(key(k) && msgpack_pack_uint64(&p.pk, value) == 0);
}
bool IOptRecordMap::putFloat(const char* k, float value) {
  Packer p(&storage_);
  return added(key(k) && msgpack_pack_float(&p.pk, value) == 0);
}
bool IOptRecordMap::putDouble(const char* k, double value) {
  Packer p(&storage_);
  return added(key(k) && msgpack_pack_double(&p.pk, value) == 0);
}
bool IOptRecordMap::putBool(const char* k, bool value) {
  Packer p(&storage_);
  return added(key(k) && (value ? msgpack_pack_true(&p.pk) : msgpack_pack_false(&p.pk)) == 0);
}
bool IOptRecordMap::putString(const char* k, const std::string& text) {
  return added(key(k) && PackText(&storage_, text.data(), text.size()));
}
bool IOptRecordMap::putCString(const char* k, const char* text) {
  return added(key(k) && PackText(&storage_, text != nullptr ? text : "", text != nullptr ? strlen(text) : 0));
}
bool IOptRecordMap::putWString(const char* k, const char16_t* text) {
  return added(key(k) && PackWideText(&storage_, text));
}
bool IOptRecordMap::putStringN(const char* k, const char* text, uint32_t length) {
  // Checked before the key is written: a key without its value would shift the pairing of
  // everything that follows.
  if (text == nullptr && length > 0) return false;
  return added(key(k) && PackText(&storage_, text, length));
}
bool IOptRecordMap::putArray(const char* k, IOptRecordArray& array) {
  uint32_t length = 0;
  const uint8_t* data = array.getData(&length);
  // A nested builder that failed is refused here, while this map is still unchanged.
  if (data == nullptr) return false;
  return added(key(k) && PackDocument(&storage_, data, length));
}
bool IOptRecordMap::putMap(const char* k, IOptRecordMap& map) {
  if (&map == this) return false;
  uint32_t length = 0;
  const uint8_t* data = map.getData(&length);
  if (data == nullptr) return false;
  return added(key(k) && PackDocument(&storage_, data, length));
}
bool IOptRecordMap::assign(const IOptRecordMap& other) {
  if (&other == this) return true;
  const bool ok = storage_.copyFrom(other.storage_);
  // On failure the storage is marked failed too, so getData() gives null until reset() or a later
  // successful assign.
  count_ = ok ? other.count_ : 0;
  return ok;
}
bool IOptRecordMap::putBinary(const char* k, const void* bytes, uint32_t length) {
  if (bytes == nullptr && length > 0) return false;
  return added(key(k) && PackBinary(&storage_, bytes, length));
}
bool IOptRecordMap::putRaw(const char* k, const void* bytes, uint32_t length) {
  if (bytes == nullptr && length > 0) return false;
  return added(key(k) && PackRaw(&storage_, bytes, length));
}

void IOptRecordMap::reset() {
  storage_.reset();
  count_ = 0;
}

const uint8_t* IOptRecordMap::getData(uint32_t* length) { return storage_.documentData(count_, length); }

bool IOptRecordMap::moveTo(IOptRecordBuffer* buffer) {
  const bool moved = storage_.moveTo(count_, buffer);
  // Restores the placeholder header and zeroes the count, so the map can be filled again. After a
  // failed move the pairs are kept.
  if (moved) reset();
  return moved;
}

}  // namespace opt
