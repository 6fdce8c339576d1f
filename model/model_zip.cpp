/*
 * Lists the archive once, keeps copies of the names that pass both caps, then finds each one again
 * by name and reads it in chunks. One buffer serves all entries, so the callback has to copy what
 * it wants to keep.
 */
#include "model/model_zip.h"

#include <memory>

#include "qtk/codec/zip_archive.h"

namespace md {

namespace {
constexpr uint32_t kReadChunk = 64 * 1024;
}  // namespace

bool ForEachZipEntry(const uint8_t* data, size_t size, const ZipLimits& limits,
                     const std::function<void(const std::string&, const std::vector<uint8_t>&)>& take) {
  // The archive takes a 32-bit size, so a larger one is refused instead of being cut by the cast.
  if (data == nullptr || size == 0 || size > UINT32_MAX) return false;
  vitrel::ZipArchive archive(data, static_cast<uint32_t>(size));
  if (archive.GetOpenError() != 0) return false;
  uint32_t count = 0;
  vitrel::ZipEntryInfo* entries = archive.ListEntries(&count);
  std::vector<std::string> names;
  // The cap counts listed entries, including those skipped below.
  for (uint32_t i = 0; i < count && i < limits.max_entries; ++i) {
    if (entries[i].name == nullptr || entries[i].uncompressed_size > limits.max_entry_bytes) continue;
    names.emplace_back(entries[i].name);
  }
  vitrel::ZipArchive::FreeEntryList(entries, count);
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> chunk(kReadChunk);
  for (const std::string& name : names) {
    if (name.find(kZipMacMetadata) != std::string::npos) continue;
    if (!archive.LocateFile(name.c_str())) continue;
    std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
    if (!stream) continue;
    bytes.clear();
    bool good = true;
    for (;;) {
      const int32_t n = stream->ReadDataWithBuffer(chunk.data(), kReadChunk);
      if (n == 0) break;
      // A listing can understate an entry: the cap holds for what is read.
      if (n < 0 || bytes.size() + static_cast<size_t>(n) > limits.max_entry_bytes) {
        good = false;
        break;
      }
      bytes.insert(bytes.end(), chunk.data(), chunk.data() + n);
    }
    if (stream->FinishedReading() != 0) good = false;
    // Ends the stream before the callback runs and before the archive moves to another entry.
    stream.reset();
    if (good) take(name, bytes);
  }
  return true;
}

}  // namespace md
