// Default file access of the particle runtime: whole-file reads of effects
// through the C standard I/O functions, so that effects named by a path can
// be read without a loader from the host.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>

#include "particle/runtime/effect_loaders.h"

namespace veld {

// Writes `text` (zero-terminated 16-bit code units) into `buffer` as
// multi-byte 8-bit text: one byte below 0x80, two below 0x800, three
// otherwise (surrogates one by one). Stops at the terminator or when fewer
// than four bytes of room remain; always terminates. Returns the bytes
// written without the terminator; a buffer length of 0 writes nothing.
size_t WidePathToNarrow(char* buffer, size_t bufferLength, const char16_t* text);

}  // namespace veld

namespace particle {

class StdioReadStream {
 public:
  explicit StdioReadStream(FILE* file) : file_(file) {}
  ~StdioReadStream();
  StdioReadStream(const StdioReadStream&) = delete;
  StdioReadStream& operator=(const StdioReadStream&) = delete;

  size_t Read(void* buffer, size_t n);
  // The file's size; the position is kept.
  int64_t Length();
  void Seek(int64_t position);
  int64_t Tell();

 private:
  FILE* file_;
};

class StdioWriteStream {
 public:
  explicit StdioWriteStream(FILE* file) : file_(file) {}
  ~StdioWriteStream();
  StdioWriteStream(const StdioWriteStream&) = delete;
  StdioWriteStream& operator=(const StdioWriteStream&) = delete;

  size_t Write(const void* buffer, size_t n);
  void Flush();
  void Seek(int64_t position);
  int64_t Tell();
  int64_t Length();

 private:
  FILE* file_;
};

class StdioFileOpener {
 public:
  virtual ~StdioFileOpener() = default;
  // Null when the file cannot be opened ("rb" / "wb").
  virtual std::unique_ptr<StdioReadStream> OpenRead(const char16_t* path);
  virtual std::unique_ptr<StdioWriteStream> OpenWrite(const char16_t* path);
};

// Reads whole effect files through an opener (a given one, or its own).
class StdioEffectLoader : public EffectLoader {
 public:
  explicit StdioEffectLoader(StdioFileOpener* opener = nullptr) : opener_(opener ? opener : &ownOpener_) {}

  // Outputs null and 0 first; true when the file could be opened. An empty
  // file gives null bytes and size 0. The bytes are freed by Unload.
  bool Load(const char16_t* path, void** bytes, int32_t* size) override;
  void Unload(void* bytes) override;

 private:
  StdioFileOpener ownOpener_;
  StdioFileOpener* opener_;
};

}  // namespace particle
