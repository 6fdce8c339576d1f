/*
 * Packs a tile's header fields and two payload parts into one malloc'ed block, and takes such a
 * block apart again without copying the parts. Both directions move words through putU32 and
 * getU32, so the stored bytes do not depend on the CPU's byte order, and both use blockCheck, so a
 * check is computed alike on writing and reading. pack computes the check last, over finished
 * bytes; unpack settles the version first, since that decides whether a check exists and where the
 * parts begin.
 */
#include "map_data/online_data/blob_header_codec.h"

#include <string.h>

#include "map_data/online_data/online_data_constants.h"
#include "qtk/checksum.h"

namespace veld {
namespace mapdata {
namespace {

constexpr size_t kWordBytes = 4;
constexpr size_t kFirstSizeWord = 3;

void putU32(uint8_t* p, uint32_t v) {
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  for (size_t i = 0; i < kWordBytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p) {
  uint32_t v = 0;
  // The cast comes before the shift because a plain uint8_t would promote to int, and a byte of
  // 0x80 or more shifted by 24 does not fit a signed int.
  for (size_t i = 0; i < kWordBytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// The check of a block of version 2: over the header's 20 bytes and what
// follows the check word.
uint32_t blockCheck(const uint8_t* block, size_t blockSize) {
  // The check word itself is left out, so the result is the same before and after it is written.
  // blockSize must be at least kBlobCheckedHeaderSize, or the subtraction below wraps.
  const uint32_t head = qtk::Crc32(block, static_cast<uint32_t>(kBlobHeaderSize));
  return qtk::Crc32Update(head, block + kBlobCheckedHeaderSize,
                          static_cast<uint32_t>(blockSize - kBlobCheckedHeaderSize));
}

}  // namespace

BlobBlock BlobHeaderCodec::pack(const BlobHeader& header, const uint8_t* first, uint32_t firstSize,
                                const uint8_t* second, uint32_t secondSize, size_t* blockSize) const {
  if (blockSize != nullptr) *blockSize = 0;
  if ((first == nullptr && firstSize != 0) || (second == nullptr && secondSize != 0)) return nullptr;
  // Summed in 64 bits: two parts of 0x80000000 bytes would wrap to just the header size in 32 bits
  // and pass the limit.
  const uint64_t total = static_cast<uint64_t>(kBlobCheckedHeaderSize) + firstSize + secondSize;
  if (total > kMaxBlobBlockBytes) return nullptr;
  BlobBlock block(static_cast<uint8_t*>(malloc(static_cast<size_t>(total))));
  if (block == nullptr) return nullptr;
  uint8_t* p = block.get();
  const uint32_t words[kBlobHeaderWordCount] = {header.firstVersion, header.secondVersion, header.time, firstSize};
  for (size_t i = 0; i < kBlobHeaderWordCount; ++i) putU32(p + i * kWordBytes, words[i]);
  p[kBlobHeaderStatusOffset] = header.status;
  p[kBlobHeaderOnlineFlagOffset] = header.online;
  p[kBlobHeaderStatus6FlagOffset] = header.status6Flag;
  p[kBlobHeaderCodecVersionOffset] = kBlobCodecVersion;
  // A null part of size 0 is allowed, but memcpy must not get a null pointer even for zero bytes.
  if (firstSize != 0) memcpy(p + kBlobCheckedHeaderSize, first, firstSize);
  if (secondSize != 0) memcpy(p + kBlobCheckedHeaderSize + firstSize, second, secondSize);
  putU32(p + kBlobCheckOffset, blockCheck(p, static_cast<size_t>(total)));
  if (blockSize != nullptr) *blockSize = static_cast<size_t>(total);
  return block;
}

bool BlobHeaderCodec::unpack(const uint8_t* block, size_t blockSize, BlobParts* parts) const {
  *parts = BlobParts();
  if (block == nullptr || blockSize < kBlobHeaderSize || blockSize > kMaxBlobBlockBytes) return false;
  const uint8_t version = block[kBlobHeaderCodecVersionOffset];
  if (version != kBlobCodecVersion && version != kBlobCodecVersionUnchecked) return false;
  const bool checked = version == kBlobCodecVersion;
  const size_t headerSize = checked ? kBlobCheckedHeaderSize : kBlobHeaderSize;
  // A version 2 block of 20 to 23 bytes passes the first size test but cannot hold its check word;
  // it must be refused before the word is read.
  if (blockSize < headerSize) return false;
  if (checked && getU32(block + kBlobCheckOffset) != blockCheck(block, blockSize)) return false;
  const uint32_t firstSize = getU32(block + kFirstSizeWord * kWordBytes);
  const size_t payload = blockSize - headerSize;
  // With 100 bytes of version 2 the payload is 76: a first size of 30 leaves 46 for the second
  // part, while 77 is refused.
  if (firstSize > payload) return false;
  BlobParts out;
  out.header.firstVersion = getU32(block);
  out.header.secondVersion = getU32(block + kWordBytes);
  out.header.time = getU32(block + 2 * kWordBytes);
  out.header.status = block[kBlobHeaderStatusOffset];
  out.header.online = block[kBlobHeaderOnlineFlagOffset];
  out.header.status6Flag = block[kBlobHeaderStatus6FlagOffset];
  out.first = block + headerSize;
  out.firstSize = firstSize;
  out.second = out.first + firstSize;
  out.secondSize = static_cast<uint32_t>(payload - firstSize);
  out.checked = checked;
  *parts = out;
  return true;
}

}  // namespace mapdata
}  // namespace veld
