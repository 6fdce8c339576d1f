/*
 * Writes a tile's parts and its key text into one malloc block, and rebuilds a tile from such a
 * block. Packing measures first and writes second, so the block is allocated once at its exact
 * size. Unpacking runs the other way: the whole blob is checked through Reader before the provider
 * is asked for a tile, so a damaged blob creates nothing.
 */
#include "map_data/provider/lnds_tile_packer.h"

#include <stdlib.h>
#include <string.h>

#include <limits>
#include <vector>

#include "map_data/online_data/data_provider_interface.h"
#include "map_data/tile/tile_data.h"

namespace veld {

namespace {

constexpr uint32_t kPackTag = 0x4C4E5450u;
constexpr size_t kWordBytes = sizeof(uint32_t);
// Tag, timestamp, key length, tile id and part count. The timestamp word
// (seconds; 0 when packed) sits at byte 4, where the online data manager
// rewrites a stored tile's timestamp in place.
constexpr size_t kHeaderWords = 5;

void putWord(uint8_t*& at, uint32_t value) {
  // Copied with memcpy because the key text and parts have any length, so later words may be
  // unaligned. The bytes are in the machine's own order, as Reader reads them.
  memcpy(at, &value, kWordBytes);
  at += kWordBytes;
}

// Reads the blob front to back; every read checks what is left.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : at_(data), left_(size) {}
  // A failed read moves nothing and leaves `value` as it was.
  bool word(uint32_t& value) {
    if (left_ < kWordBytes) return false;
    memcpy(&value, at_, kWordBytes);
    at_ += kWordBytes;
    left_ -= kWordBytes;
    return true;
  }
  // Hands out a pointer into the blob, not a copy, so it is good only as long as the blob is.
  bool bytes(size_t n, const uint8_t*& out) {
    if (left_ < n) return false;
    out = at_;
    at_ += n;
    left_ -= n;
    return true;
  }
  size_t left() const { return left_; }

 private:
  const uint8_t* at_;
  size_t left_;
};

}  // namespace

int32_t LndsTilePacker::pack(TileDataSet& tile, const std::string& key, TileDataBuffer& out) const {
  // An old buffer in `out` is overwritten, not freed; the caller releases it beforehand.
  out.data = nullptr;
  out.size = 0;
  const int32_t count = tile.getCount();
  if (count < 0) return kLndsPackBadInput;
  uint64_t total = kHeaderWords * kWordBytes + key.size();
  for (int32_t i = 0; i < count; ++i) {
    const TileData* part = tile.getTileData(static_cast<uint32_t>(i));
    // A missing part or one without data is stored as length 0, so the parts keep their indices.
    const int32_t size = part != nullptr && part->getData() != nullptr ? part->getSize() : 0;
    if (size < 0) return kLndsPackBadInput;
    // Summed in 64 bits and checked below against the int32_t size of the buffer. A 2-byte key and
    // one 3-byte part give 20 + 2 + 4 + 3 = 29. The writing loop must follow the same size rule,
    // or it would run past the block.
    total += kWordBytes + static_cast<uint64_t>(size);
  }
  if (key.size() > std::numeric_limits<uint32_t>::max() ||
      total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    return kLndsPackBadInput;
  }
  auto* blob = static_cast<uint8_t*>(malloc(static_cast<size_t>(total)));
  if (blob == nullptr) return kLndsPackNoMemory;
  uint8_t* at = blob;
  putWord(at, kPackTag);
  putWord(at, 0);  // timestamp
  putWord(at, static_cast<uint32_t>(key.size()));
  if (!key.empty()) memcpy(at, key.data(), key.size());
  at += key.size();
  putWord(at, static_cast<uint32_t>(tile.tileId()));
  putWord(at, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const TileData* part = tile.getTileData(static_cast<uint32_t>(i));
    const bool present = part != nullptr && part->getData() != nullptr;
    const uint32_t size = present ? static_cast<uint32_t>(part->getSize()) : 0;
    putWord(at, size);
    if (size > 0) memcpy(at, part->getData(), size);
    at += size;
  }
  out.data = blob;
  out.size = static_cast<int32_t>(total);
  return kLndsPackOk;
}

int32_t LndsTilePacker::unpack(const TileDataBuffer& in, std::string& key, TileDataSet** tile) const {
  if (tile == nullptr) return kLndsPackBadInput;
  *tile = nullptr;
  if (in.data == nullptr || in.size <= 0) return kLndsPackBadInput;
  if (provider_ == nullptr) return kLndsPackNoProvider;
  Reader reader(in.data, static_cast<size_t>(in.size));
  uint32_t tag = 0;
  uint32_t timestamp = 0;
  uint32_t keyLength = 0;
  const uint8_t* keyBytes = nullptr;
  uint32_t tileId = 0;
  uint32_t count = 0;
  if (!reader.word(tag) || tag != kPackTag || !reader.word(timestamp) || !reader.word(keyLength) ||
      !reader.bytes(keyLength, keyBytes) || !reader.word(tileId) || !reader.word(count)) {
    return kLndsPackBadInput;
  }
  // Every part needs at least its length word: a count beyond that is a
  // damaged blob, not an allocation to attempt.
  if (count > reader.left() / kWordBytes) return kLndsPackBadInput;
  std::vector<std::pair<const uint8_t*, uint32_t>> parts(count);
  for (auto& part : parts) {
    if (!reader.word(part.second) || part.second > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        !reader.bytes(part.second, part.first)) {
      return kLndsPackBadInput;
    }
  }
  // Bytes left over mean that the lengths do not describe this blob, so it is refused.
  if (reader.left() != 0) return kLndsPackBadInput;

  TileDataSet* made = provider_->createLndsTile(static_cast<int32_t>(count));
  if (made == nullptr) return kLndsPackNoMemory;
  made->setTileId(static_cast<int32_t>(tileId));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = parts[i].second;
    // The entry stays as createLndsTile made it, so an absent part and an empty one come back
    // alike.
    if (size == 0) continue;
    void* copy = malloc(size);
    TileData* entry = made->getTileData(i);
    // Both failures answer kLndsPackNoMemory. This copy is not yet with an entry and is freed
    // here; the copies set earlier go back with the tile.
    if (copy == nullptr || entry == nullptr) {
      free(copy);
      provider_->releaseLndsTile(made);
      return kLndsPackNoMemory;
    }
    memcpy(copy, parts[i].first, size);
    entry->setData(copy, static_cast<int32_t>(size));
  }
  // Assigned last, so a failed unpack leaves the caller's key unchanged.
  key.assign(reinterpret_cast<const char*>(keyBytes), keyLength);
  *tile = made;
  return kLndsPackOk;
}

}  // namespace veld
