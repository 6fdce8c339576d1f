/*
 * Opens a pack file, checks it and serves its entries by name or index. load() validates in
 * stages, each region's position depending on the sizes before it, and keeps the entry table,
 * decompressed names and image sizes in memory. Entry contents stay in the file: a caller
 * typically gets an index from findIndex() and passes it to readContent(), which reads and decodes
 * that entry on demand. The file object is therefore used long after load() returns.
 */
#include "app/pack_archive.h"

#include <string.h>

#include "app/app_file.h"
#include "app/pack_codec.h"

namespace orvo_app {

namespace {

using namespace pack_format;

// Assembles the value byte by byte, so neither alignment nor the host's byte order matters: 40 00
// 00 00 (hex) gives 64. The casts come before the shifts because p[3] << 24 on a promoted int
// could run into the sign bit.
uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Copies the bit pattern instead of converting the value, so FF FF FF FF reads as -1.
int32_t readI32(const uint8_t* p) {
  const uint32_t u = readU32(p);
  int32_t v;
  memcpy(&v, &u, sizeof(v));
  return v;
}

// True when [offset, offset + size) lies inside a file of `fileSize` bytes;
// otherwise adds the bounds message.
bool inBounds(uint64_t offset, uint64_t size, uint64_t fileSize, std::string* error) {
  // Testing offset and size separately first keeps their sum from wrapping for any realistic file
  // size.
  if (offset <= fileSize && size <= fileSize && offset + size <= fileSize) return true;
  appendPackMessage(error, "parse orvo-pack: [off=%zu, sz=%zu] out of bound %zu", static_cast<size_t>(offset),
                    static_cast<size_t>(size), static_cast<size_t>(fileSize));
  return false;
}

}  // namespace

std::unique_ptr<PackArchive> PackArchive::load(IAppFile* file, std::string* error) {
  if (!file) return nullptr;
  const uint64_t fileSize = file->size();
  if (fileSize < kHeaderSize) {
    appendPackMessage(error, "orvo-pack: unknown header size %zu, expected=%zu", static_cast<size_t>(fileSize),
                      static_cast<size_t>(kHeaderSize));
    return nullptr;
  }
  std::vector<uint8_t> header(kHeaderSize);
  const size_t headerRead = file->read(header.data(), 0, kHeaderSize);
  if (headerRead < kHeaderSize) {
    appendPackMessage(error, "orvo-pack: can't read header, rc=%d", static_cast<int>(headerRead));
    return nullptr;
  }

  if (memcmp(header.data(), kMagic, sizeof(kMagic)) != 0) {
    appendPackMessage(error, "parse orvo-pack: invalid magic: %08x", readU32(header.data()));
    return nullptr;
  }
  const uint32_t fileCount = readU32(&header[kFileCountOffset]);
  const uint32_t nameStored = readU32(&header[kNameStoredOffset]);
  const uint32_t nameOriginal = readU32(&header[kNameOriginalOffset]);
  const uint32_t contentSize = readU32(&header[kContentSizeOffset]);
  const uint32_t imageStored = readU32(&header[kImageStoredOffset]);
  // Computed in 64 bits because the count is still unchecked, and a large one times 32 would wrap
  // in 32 bits and pass the test below. Three entries end at 64 + 3 * 32 = 160.
  const uint64_t entryEnd = uint64_t{kHeaderSize} + uint64_t{fileCount} * kEntrySize;
  if (fileCount > kMaxFileCount || entryEnd > fileSize) {
    appendPackMessage(error, "parse orvo-pack: invalid file count: %u", fileCount);
    return nullptr;
  }
  // Caps the decompressed size before decompressLz4() allocates a buffer of that size.
  if (nameOriginal > kMaxNameTable) {
    appendPackMessage(error, "parse orvo-pack: invalid name table: %u, %u", nameStored, nameOriginal);
    return nullptr;
  }
  if (!inBounds(entryEnd, nameStored, fileSize, error)) {
    appendPackMessage(error, "parse orvo-pack: invalid name table: %u, %u", nameStored, nameOriginal);
    return nullptr;
  }
  const uint64_t contentBase = entryEnd + nameStored;
  if (!inBounds(contentBase, contentSize, fileSize, error)) {
    appendPackMessage(error, "parse orvo-pack: invalid content table: %u", contentSize);
    return nullptr;
  }
  const uint64_t imageOffset = contentBase + contentSize;
  if (!inBounds(imageOffset, imageStored, fileSize, error)) {
    appendPackMessage(error, "parse orvo-pack: invalid image table: %u", imageStored);
    return nullptr;
  }

  // The fixed part lies inside the file (checked above), so it is below
  // 4 GiB and its offsets fit the file's 32-bit reads.
  const size_t fixedSize = static_cast<size_t>(contentBase);
  std::vector<uint8_t> fixed(fixedSize);
  const size_t fixedRead = file->read(fixed.data(), 0, fixedSize);
  if (fixedRead < fixedSize) {
    appendPackMessage(error, "orvo-pack: can't read whole header, rc=%d", static_cast<int>(fixedRead));
    return nullptr;
  }
  const uint32_t storedCrc = readU32(&fixed[kCrcOffset]);
  // The stored checksum was taken with its own field as zero, so the field is cleared after its
  // value is saved and before the sum is computed. The copy in header_ keeps the original bytes.
  memset(&fixed[kCrcOffset], 0, sizeof(uint32_t));
  const uint32_t crc = packCrc32(fixed.data(), fixed.size());
  if (crc != storedCrc) {
    appendPackMessage(error, "orvo-pack: invalid crc32 %08x, original %08x, size=%zu", crc, storedCrc, fixedSize);
    return nullptr;
  }

  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<PackArchive> pack(new PackArchive());
  pack->file_ = file;
  pack->header_ = std::move(header);
  pack->fileCount_ = fileCount;
  pack->contentBase_ = static_cast<uint32_t>(contentBase);
  pack->entries_.assign(fixed.begin() + kHeaderSize, fixed.begin() + static_cast<ptrdiff_t>(entryEnd));

  pack->names_ = decompressLz4(fixed.data() + entryEnd, nameStored, nameOriginal, error);
  // A failed decompression returns an empty string, so this comparison catches it as well as a
  // wrong length.
  if (pack->names_.size() != nameOriginal) {
    appendPackMessage(error, "orvo-pack: invalid names table: orig size %u, eval size %zu", nameOriginal,
                      pack->names_.size());
    return nullptr;
  }

  const size_t imageBytes = size_t{fileCount} * kImageRecordSize;
  // A pack without an image table still gets one record per entry, each -1 x -1, so imageTable()
  // can be indexed like the entries.
  pack->images_.assign(fileCount, ImageSize{-1, -1});
  if (imageStored != 0) {
    std::vector<uint8_t> stored(imageStored);
    const size_t imageRead = file->read(stored.data(), static_cast<int32_t>(imageOffset), imageStored);
    if (imageRead != imageStored) {
      appendPackMessage(error, "orvo-pack: can't image table, rc=%d", static_cast<int>(imageRead));
      return nullptr;
    }
    const std::string images = decompressLz4(stored.data(), stored.size(), imageBytes, error);
    if (images.size() != imageBytes) {
      appendPackMessage(error, "orvo-pack: invalid image table: orig size %zu, eval size %zu", imageBytes,
                        images.size());
      return nullptr;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(images.data());
    for (uint32_t i = 0; i < fileCount; ++i) {
      // Record i starts at i * 8, with the width first and the height 4 bytes on; record 2 is at
      // bytes 16 and 20.
      pack->images_[i] = ImageSize{readI32(p + i * kImageRecordSize), readI32(p + i * kImageRecordSize + 4)};
    }
  }
  return pack;
}

// Does no range check: index must be below fileCount_. The name hash of entry 2 is at 2 * 32 + 12
// = 76.
uint32_t PackArchive::entryField(size_t index, size_t field) const {
  return readU32(&entries_[index * kEntrySize + field]);
}

// Binary search on the name hash, which works only because the entries are sorted by it, then an
// exact name comparison among entries sharing that hash. With hashes 5, 7, 7, 7, 9 and a wanted 7,
// the search hits index 2, steps back to 1 and compares names at 1 to 3.
int32_t PackArchive::findIndex(const std::string& name) const {
  const uint32_t h = packNameHash(name.data(), name.size());
  size_t lo = 0;
  size_t hi = fileCount_;
  size_t mid = 0;
  bool hit = false;
  while (lo < hi) {
    mid = (lo + hi) / 2;
    const uint32_t entryHash = entryField(mid, kEntryNameHash);
    if (h == entryHash) {
      hit = true;
      break;
    }
    if (h < entryHash) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (!hit) return -1;
  while (mid > 0 && entryField(mid - 1, kEntryNameHash) == h) --mid;
  for (size_t i = mid; i < fileCount_ && entryField(i, kEntryNameHash) == h; ++i) {
    const uint64_t offset = entryField(i, kEntryNameOffset);
    const uint64_t length = entryField(i, kEntryNameLength);
    // The offset is tested before the subtraction so that it cannot wrap. An entry whose name lies
    // outside the table is skipped, and the scan goes on.
    if (length != name.size() || offset > names_.size() || length > names_.size() - offset) continue;
    if (names_.compare(static_cast<size_t>(offset), static_cast<size_t>(length), name) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Assigns content only after every check has passed, so a failure leaves the caller's string
// alone. A null content still runs the whole read and decode, which makes it usable as a check.
bool PackArchive::readContent(size_t index, std::string* content, std::string* error) const {
  if (index >= fileCount_) {
    appendPackMessage(error, "file index out of bound while get content(%zu) > %zu", index,
                      static_cast<size_t>(fileCount_));
    return false;
  }
  const uint32_t offset = contentBase_ + entryField(index, kEntryContentOffset);
  const uint32_t storedSize = entryField(index, kEntryStoredSize);
  const uint32_t originalSize = entryField(index, kEntryOriginalSize);
  // An entry's stored bytes never reach past the file: checked before any
  // buffer is sized from the entry.
  const uint64_t fileSize = file_->size();
  // Stays 0 when the range test fails, so an out-of-range entry ends in the same read error as a
  // short read.
  size_t got = 0;
  std::string stored;
  if (offset <= fileSize && storedSize <= fileSize - offset) {
    stored.resize(storedSize);
    // An entry with no stored bytes skips the read.
    got = storedSize ? file_->read(&stored[0], static_cast<int32_t>(offset), storedSize) : 0;
  }
  if (got != storedSize) {
    appendPackMessage(error, "orvo-pack: can't read file: %s, rc=%d", path_.c_str(), static_cast<int>(got));
    return false;
  }
  // Must precede the switch, as the decoders allocate originalSize bytes before they look at the
  // data.
  if (originalSize > kMaxEntryOriginalSize) {
    appendPackMessage(error, "orvo-pack: invalid content: orig size %u too large", originalSize);
    return false;
  }
  std::string decoded;
  switch (entryField(index, kEntryFlags) & kPackEntryKindMask) {
    case kPackEntryZstd:
      decoded = decompressZstd(stored.data(), stored.size(), originalSize, error);
      // decompressZstd() can succeed with fewer bytes than asked for, so the length has to be
      // compared here.
      if (decoded.size() != originalSize) {
        appendPackMessage(error, "orvo-pack: invalid content(zstd): orig size %u, eval size %zu", originalSize,
                          decoded.size());
        return false;
      }
      break;
    case kPackEntryZlib:
      decoded = uncompressZlib(stored.data(), stored.size(), originalSize, error);
      if (decoded.size() != originalSize) {
        appendPackMessage(error, "orvo-pack: invalid content(zlib): orig size %u, eval size %zu", originalSize,
                          decoded.size());
        return false;
      }
      break;
    case kPackEntryLz4:
      decoded = decompressLz4(stored.data(), stored.size(), originalSize, error);
      if (decoded.size() != originalSize) {
        appendPackMessage(error, "orvo-pack: invalid content: orig size %u, eval size %zu", originalSize,
                          decoded.size());
        return false;
      }
      break;
    // Other kinds are taken as stored uncompressed: both sizes must agree, and the bytes are
    // moved, not copied.
    default:
      if (storedSize != originalSize) {
        appendPackMessage(error, "orvo-pack: invalid content: size %u != orig size %u", storedSize, originalSize);
        return false;
      }
      decoded = std::move(stored);
      break;
  }
  if (content) *content = std::move(decoded);
  return true;
}

}  // namespace orvo_app
