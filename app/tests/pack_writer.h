// A writer of pack files for tests: entries of any kind, optionally an image
// table, sorted by name hash, with a correct CRC unless told otherwise.
#pragma once

#include <lz4.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/pack_archive.h"
#include "app/pack_codec.h"
#include "qtk/tests/temp_dir.h"

namespace orvo_app {
namespace testing {

// One entry as a test wants it written. BuildPack compresses content according to kind, so a test
// supplies plain bytes and never the stored form.
struct PackEntrySpec {
  std::string name;
  std::string content;
  uint32_t kind = 0;  // 0 raw, kPackEntryLz4, kPackEntryZlib, kPackEntryZstd
  // The default -1 reaches the image table as 0xFFFFFFFF. A record is written for each entry
  // whatever its content, which keeps the table index equal to the entry index.
  int32_t width = -1;
  int32_t height = -1;
  // Shifted left by 4 before being written, so it cannot disturb the kind: kind 2 with a value of
  // 1 here gives flags 0x12.
  uint32_t flagHighBits = 0;  // written into the upper 28 bits of the flags
  // When set, the entry's recorded original size (else the content's size).
  bool overrideOriginal = false;
  uint32_t original = 0;
};

// Writes little-endian over four existing bytes: 0x01020304 becomes 04 03 02 01. The string must
// already hold at + 4 bytes, because nothing here makes it grow.
inline void PutU32(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Produces a bare LZ4 block with no frame and no length in it. That is why the pack records the
// original size separately for entries and for the name table.
inline std::string Lz4Block(const std::string& bytes) {
  std::string out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(bytes.size()))) + 1, '\0');
  const int n =
      LZ4_compress_default(bytes.data(), &out[0], static_cast<int>(bytes.size()), static_cast<int>(out.size()));
  // A result of 0 or less means compression failed, which shows up as an empty string.
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

inline std::string ZlibBytes(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  // size goes in as the buffer's capacity and comes back as the number of bytes written, so the
  // resize below must follow this call.
  compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  out.resize(size);
  return out;
}

inline std::string ZstdBytes(const std::string& bytes) {
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  const size_t n = ZSTD_compress(&out[0], out.size(), bytes.data(), bytes.size(), 1);
  // On failure n is an error code in a size_t, not a length, so it must be tested before it is
  // used as a size.
  out.resize(ZSTD_isError(n) ? 0 : n);
  return out;
}

// The finished pack with the offsets of its parts in bytes, so a test can damage one chosen part.
// Without an image table, imageTableOffset equals bytes.size().
struct PackLayout {
  std::string bytes;
  size_t nameTableOffset = 0;
  size_t contentBase = 0;
  size_t imageTableOffset = 0;
  // Entry order in the file (by hash) as indexes into the spec list.
  std::vector<size_t> order;
};

// Builds a pack. `withImages` adds the image table.
inline PackLayout BuildPack(const std::vector<PackEntrySpec>& specs, bool withImages = true) {
  using namespace pack_format;
  PackLayout layout;
  std::vector<size_t>& order = layout.order;
  for (size_t i = 0; i < specs.size(); ++i) order.push_back(i);
  // Sorts indexes, leaving specs as the caller gave them. The sort is stable, so names with equal
  // hashes keep their order from the spec list.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return packNameHash(specs[a].name.data(), specs[a].name.size()) <
           packNameHash(specs[b].name.data(), specs[b].name.size());
  });
  std::string names;
  std::string content;
  std::string entries(specs.size() * kEntrySize, '\0');
  std::string images;
  for (size_t slot = 0; slot < order.size(); ++slot) {
    const PackEntrySpec& e = specs[order[slot]];
    std::string stored = e.content;
    if (e.kind == kPackEntryLz4) stored = Lz4Block(e.content);
    if (e.kind == kPackEntryZlib) stored = ZlibBytes(e.content);
    if (e.kind == kPackEntryZstd) stored = ZstdBytes(e.content);
    const size_t at = slot * kEntrySize;
    PutU32(&entries, at + kEntryFlags, (e.kind & 0xF) | (e.flagHighBits << 4));
    // Offsets are taken before the name and content are appended below. They count from the start
    // of the uncompressed names and of the content part: stored sizes 5 and 7 give content offsets
    // 0, 5 and 12.
    PutU32(&entries, at + kEntryNameOffset, static_cast<uint32_t>(names.size()));
    PutU32(&entries, at + kEntryNameLength, static_cast<uint32_t>(e.name.size()));
    PutU32(&entries, at + kEntryNameHash, packNameHash(e.name.data(), e.name.size()));
    PutU32(&entries, at + kEntryContentOffset, static_cast<uint32_t>(content.size()));
    PutU32(&entries, at + kEntryStoredSize, static_cast<uint32_t>(stored.size()));
    // An overridden size makes the entry disagree with its content while the CRC stays correct, so
    // a reader gets past the checksum to its own size checks.
    PutU32(&entries, at + kEntryOriginalSize,
           e.overrideOriginal ? e.original : static_cast<uint32_t>(e.content.size()));
    names += e.name;
    content += stored;
    std::string record(8, '\0');
    PutU32(&record, 0, static_cast<uint32_t>(e.width));
    PutU32(&record, 4, static_cast<uint32_t>(e.height));
    images += record;
  }
  // All names form one block, compressed only after the loop because the entries point into the
  // uncompressed text.
  const std::string storedNames = Lz4Block(names);
  const std::string storedImages = withImages ? Lz4Block(images) : std::string();
  std::string header(kHeaderSize, '\0');
  memcpy(&header[0], kMagic, sizeof(kMagic));
  PutU32(&header, kFileCountOffset, static_cast<uint32_t>(specs.size()));
  PutU32(&header, kNameStoredOffset, static_cast<uint32_t>(storedNames.size()));
  PutU32(&header, kNameOriginalOffset, static_cast<uint32_t>(names.size()));
  PutU32(&header, kContentSizeOffset, static_cast<uint32_t>(content.size()));
  PutU32(&header, kImageStoredOffset, static_cast<uint32_t>(storedImages.size()));
  std::string fixed = header + entries + storedNames;
  // The checksum covers header, entries and stored names, with the CRC field itself still zero
  // from the header's fill. Content and image table lie outside it, so changing them needs no
  // reseal.
  PutU32(&fixed, kCrcOffset, packCrc32(fixed.data(), fixed.size()));
  layout.nameTableOffset = kHeaderSize + entries.size();
  layout.contentBase = fixed.size();
  layout.imageTableOffset = fixed.size() + content.size();
  layout.bytes = fixed + content + storedImages;
  return layout;
}

// Recomputes the CRC after a test changed the fixed part on purpose.
inline void ResealPack(std::string* bytes) {
  using namespace pack_format;
  // Takes the low 24 bits of the count. The uint8_t casts matter: a plain char of 0x80 or more
  // could be sign-extended and set all higher bits.
  const uint32_t count = static_cast<uint32_t>(static_cast<uint8_t>((*bytes)[kFileCountOffset])) |
                         (static_cast<uint32_t>(static_cast<uint8_t>((*bytes)[kFileCountOffset + 1])) << 8) |
                         (static_cast<uint32_t>(static_cast<uint8_t>((*bytes)[kFileCountOffset + 2])) << 16);
  uint32_t nameStored = 0;
  for (int i = 0; i < 4; ++i) {
    nameStored |= static_cast<uint32_t>(static_cast<uint8_t>((*bytes)[kNameStoredOffset + i])) << (8 * i);
  }
  const size_t fixedSize = kHeaderSize + size_t{count} * kEntrySize + nameStored;
  // The field has to be zero while the sum is computed, just as in BuildPack; otherwise the old
  // CRC would be hashed into the new one.
  PutU32(bytes, kCrcOffset, 0);
  // A test may have put a count or name size in the header that reaches past the end, so the range
  // is cut to the bytes present.
  PutU32(bytes, kCrcOffset, packCrc32(bytes->data(), std::min(fixedSize, bytes->size())));
}

inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  return qtk_test::WriteFile(path, bytes);
}

}  // namespace testing
}  // namespace orvo_app
