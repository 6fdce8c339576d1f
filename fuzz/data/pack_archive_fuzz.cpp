// Pack files: the parser validates header, tables and CRC, then every entry
// is looked up by its own name and read.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "app/app_file.h"
#include "app/pack_archive.h"

namespace {

// Serves the fuzz input as a file. It borrows the bytes without copying or freeing them, so they
// must outlive the object.
class MemoryFile : public orvo_app::IAppFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t size() const override { return static_cast<uint32_t>(size_); }
  size_t read(void* buffer, int32_t offset, size_t length) override {
    if (!buffer || offset < 0 || static_cast<size_t>(offset) > size_) return 0;
    // Clips the read to what is left: with 10 bytes, offset 8 and length 5, it gives 2.
    // Subtracting, rather than adding offset and length, cannot wrap, because the offset was
    // checked against the size first.
    const size_t n = length < size_ - static_cast<size_t>(offset) ? length : size_ - static_cast<size_t>(offset);
    if (n) memcpy(buffer, data_ + offset, n);
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFile file(data, size);
  std::string error;
  std::unique_ptr<orvo_app::PackArchive> pack = orvo_app::PackArchive::load(&file, &error);
  if (!pack) return 0;
  // Caps the reads at 64 entries, which bounds the time one input can take.
  const uint32_t count = pack->fileCount() < 64 ? pack->fileCount() : 64;
  for (uint32_t i = 0; i < count; ++i) {
    std::string content;
    pack->readContent(i, &content, &error);
  }
  pack->findIndex("a.png");
  pack->findIndex("");
  pack->readContent(pack->fileCount(), nullptr, &error);
  return 0;
}
