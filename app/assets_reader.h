// Reading packaged assets. The default reader opens files under the
// application context's root directory.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <mutex>
#include <string>

namespace orvo_app {

class AppContext;

// Largest asset the default reader opens (bytes).
inline constexpr int64_t kMaxAssetLength = int64_t{1} << 31;

class IAssetFile {
 public:
  // Closes the file.
  virtual ~IAssetFile() {}
  virtual int64_t length() const = 0;
  // Reads up to `count` bytes at `offset`; the number read (0 on failure).
  virtual int64_t read(void* buffer, int64_t offset, int64_t count) = 0;
};

class IAssetsReader {
 public:
  virtual ~IAssetsReader() {}
  virtual bool exists(const char* name) = 0;
  // A new open file (the caller deletes it), or null.
  virtual IAssetFile* open(const char* name) = 0;
};

// Resolves `name` under `root`: the name must be relative, and its
// components neither "..", so the path stays under the root. "." and empty
// components are dropped. False for a null, empty or refused name.
bool ResolveAssetPath(const std::string& root, const char* name, std::string* path);

class FileAsset : public IAssetFile {
 public:
  // Takes `stream` (opened "rb") of `length` bytes.
  FileAsset(FILE* stream, int64_t length);
  ~FileAsset() override;
  FileAsset(const FileAsset&) = delete;
  FileAsset& operator=(const FileAsset&) = delete;

  int64_t length() const override { return length_; }
  int64_t read(void* buffer, int64_t offset, int64_t count) override;

 private:
  int64_t length_;
  FILE* stream_;
  std::mutex mutex_;
};

class FileAssetsReader : public IAssetsReader {
 public:
  // Resolves names against `context`'s root directory (not owned).
  explicit FileAssetsReader(const AppContext* context) : context_(context) {}
  bool exists(const char* name) override;
  // Null for a refused name, a missing file, a file that is not regular or
  // larger than kMaxAssetLength.
  IAssetFile* open(const char* name) override;

 private:
  bool resolve(const char* name, std::string* path) const;

  const AppContext* context_;
};

}  // namespace orvo_app
