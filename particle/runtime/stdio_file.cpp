/*
 * Reads and writes files through C streams: a 16-bit path is converted to bytes, opened, and the
 * resulting FILE is owned by a stream object that closes it when destroyed. The effect loader goes
 * through its opener to get a read stream, copies the file into a heap block and hands that block
 * to the caller until Unload.
 */
#include "particle/runtime/stdio_file.h"

#include "particle/runtime/particle_runtime_constants.h"
#include "render/base/memory.h"

namespace veld {

// Each code unit is split into six-bit groups from the low end: 0xE9 becomes C3 A9, and 0x20AC
// becomes E2 82 AC. A null `text` gives an empty string.
size_t WidePathToNarrow(char* buffer, size_t bufferLength, const char16_t* text) {
  if (!buffer || bufferLength == 0) return 0;
  size_t written = 0;
  // Room for the longest character (three bytes) and the terminator.
  while (text && *text && bufferLength - written >= particle::kNarrowCharRoom) {
    const uint32_t unit = *text++;
    if (unit < 0x80u) {
      buffer[written++] = static_cast<char>(unit);
    } else if (unit < 0x800u) {
      buffer[written++] = static_cast<char>(0xC0u | (unit >> 6));
      buffer[written++] = static_cast<char>(0x80u | (unit & 0x3Fu));
    } else {
      buffer[written++] = static_cast<char>(0xE0u | (unit >> 12));
      buffer[written++] = static_cast<char>(0x80u | ((unit >> 6) & 0x3Fu));
      buffer[written++] = static_cast<char>(0x80u | (unit & 0x3Fu));
    }
  }
  // There is room for this byte: the loop starts a character only with four bytes left and writes
  // at most three.
  buffer[written] = '\0';
  return written;
}

}  // namespace veld

namespace particle {

namespace {

FILE* Open(const char16_t* path, const char* mode) {
  char narrow[kNarrowPathBytes];
  veld::WidePathToNarrow(narrow, sizeof(narrow), path);
  return fopen(narrow, mode);
}

// Measures by seeking to the end and back, so a caller in the middle of a file can go on reading.
// A failed step gives 0.
int64_t LengthOf(FILE* file) {
  const long at = ftell(file);
  if (at < 0 || fseek(file, 0, SEEK_END) != 0) return 0;
  const long end = ftell(file);
  fseek(file, at, SEEK_SET);
  return end < 0 ? 0 : end;
}

}  // namespace

StdioReadStream::~StdioReadStream() {
  if (file_) fclose(file_);
}

// An item size of 1 makes the returned count a number of bytes, which is less than `n` at the end
// of the file.
size_t StdioReadStream::Read(void* buffer, size_t n) { return fread(buffer, 1, n, file_); }

int64_t StdioReadStream::Length() { return LengthOf(file_); }

void StdioReadStream::Seek(int64_t position) { fseek(file_, static_cast<long>(position), SEEK_SET); }

int64_t StdioReadStream::Tell() { return ftell(file_); }

StdioWriteStream::~StdioWriteStream() {
  // Closing also writes out what is still buffered.
  if (file_) fclose(file_);
}

size_t StdioWriteStream::Write(const void* buffer, size_t n) { return fwrite(buffer, 1, n, file_); }

void StdioWriteStream::Flush() { fflush(file_); }

void StdioWriteStream::Seek(int64_t position) { fseek(file_, static_cast<long>(position), SEEK_SET); }

int64_t StdioWriteStream::Tell() { return ftell(file_); }

int64_t StdioWriteStream::Length() { return LengthOf(file_); }

std::unique_ptr<StdioReadStream> StdioFileOpener::OpenRead(const char16_t* path) {
  FILE* file = Open(path, "rb");
  return file ? std::make_unique<StdioReadStream>(file) : nullptr;
}

std::unique_ptr<StdioWriteStream> StdioFileOpener::OpenWrite(const char16_t* path) {
  // This mode creates the file or empties an existing one.
  FILE* file = Open(path, "wb");
  return file ? std::make_unique<StdioWriteStream>(file) : nullptr;
}

bool StdioEffectLoader::Load(const char16_t* path, void** bytes, int32_t* size) {
  *bytes = nullptr;
  *size = 0;
  // The stream closes the file on every return below.
  std::unique_ptr<StdioReadStream> stream = opener_->OpenRead(path);
  if (!stream) return false;
  // The cap also keeps the length within the int32 that `size` reports.
  const int64_t length = stream->Length();
  // Effect files are capped; a larger one is refused rather than read.
  if (length < 0 || length > kMaxEffectFileBytes) return false;
  void* data = vitrel::MemCalloc(static_cast<size_t>(length));
  if (data) stream->Read(data, static_cast<size_t>(length));
  *bytes = data;
  *size = static_cast<int32_t>(length);
  return true;
}

// Pairs with the MemCalloc in Load, so the bytes must not go to another deallocator.
void StdioEffectLoader::Unload(void* bytes) { vitrel::MemFree(bytes); }

}  // namespace particle
