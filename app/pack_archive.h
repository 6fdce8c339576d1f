// A parsed pack file: a read-only container of named entries in one file.
//
// Layout (little-endian 32-bit integers, offsets from the start of the file):
//   header        64 bytes at 0: "ORVO", CRC-32 at 12, file count at 32,
//                 name table stored/original size at 36/40, content region
//                 size at 44, image table stored size at 48
//   entry table   file count x 32 bytes at 64: flags (low 4 bits the kind),
//                 name offset, name length, name hash, content offset
//                 (from the content base), stored size, original size
//   name table    one LZ4 block
//   content       the entries' stored bytes
//   image table   optional LZ4 block of file count x (width, height)
// The CRC covers header, entry table and stored name table (the CRC field
// counted as zero). Entries are sorted by name hash.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace orvo_app {

class IAppFile;

// Field offsets and limits of the format.
namespace pack_format {
constexpr uint32_t kHeaderSize = 64;
constexpr uint32_t kEntrySize = 32;
constexpr uint32_t kImageRecordSize = 8;
constexpr char kMagic[4] = {'O', 'R', 'V', 'O'};
constexpr size_t kCrcOffset = 12;
constexpr size_t kFileCountOffset = 32;
constexpr size_t kNameStoredOffset = 36;
constexpr size_t kNameOriginalOffset = 40;
constexpr size_t kContentSizeOffset = 44;
constexpr size_t kImageStoredOffset = 48;
constexpr uint32_t kMaxFileCount = 0x100000;
constexpr uint32_t kMaxNameTable = 0xA00000;
// Largest decoded entry the reader will produce (a cap on what a damaged or
// hostile entry can make it allocate).
constexpr uint32_t kMaxEntryOriginalSize = 256u << 20;
// Entry fields.
constexpr size_t kEntryFlags = 0;
constexpr size_t kEntryNameOffset = 4;
constexpr size_t kEntryNameLength = 8;
constexpr size_t kEntryNameHash = 12;
constexpr size_t kEntryContentOffset = 16;
constexpr size_t kEntryStoredSize = 20;
constexpr size_t kEntryOriginalSize = 24;
}  // namespace pack_format

class PackArchive {
 public:
  struct ImageSize {
    int32_t width;
    int32_t height;
  };

  // Validates and parses the pack in `file` (not owned; it must outlive the
  // archive). Null on failure, with the reasons added to `error` (may be
  // null), one per line.
  static std::unique_ptr<PackArchive> load(IAppFile* file, std::string* error);

  // Index of the entry named `name` (bytes compared exactly), or -1.
  int32_t findIndex(const std::string& name) const;
  // Reads and decodes entry `index` into `content`; false with a message.
  bool readContent(size_t index, std::string* content, std::string* error) const;
  const std::vector<ImageSize>& imageTable() const { return images_; }
  uint32_t fileCount() const { return fileCount_; }

  // The pack's path, used in read-failure messages.
  void setPath(const std::string& path) { path_ = path; }
  const std::string& path() const { return path_; }

 private:
  PackArchive() = default;
  uint32_t entryField(size_t index, size_t field) const;

  IAppFile* file_ = nullptr;
  std::vector<uint8_t> header_;
  std::vector<uint8_t> entries_;
  std::string names_;
  std::vector<ImageSize> images_;
  uint32_t fileCount_ = 0;
  uint32_t contentBase_ = 0;
  std::string path_;
};

}  // namespace orvo_app
