// Read-only files of the application: the file service of the application
// context opens files below the application root directory; a file reads
// at an offset under its own lock, so several threads may read one file.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <mutex>
#include <string>

namespace orvo_app {

class IAppFile {
 public:
  virtual ~IAppFile() {}
  // Size in bytes, taken when the file was opened (files of 4 GiB or more
  // are not opened).
  virtual uint32_t size() const = 0;
  // Reads up to `length` bytes at `offset` into `buffer`: the count read,
  // 0 when the buffer is missing or the seek fails.
  virtual size_t read(void* buffer, int32_t offset, size_t length) = 0;
};

class IAppFileService {
 public:
  virtual ~IAppFileService() {}
  // A new file opened for binary reading, or null. The caller deletes it.
  virtual IAppFile* open(const std::string& path) = 0;
};

// A file of the local file system.
class AppFile : public IAppFile {
 public:
  // Null when the file does not open, is not a regular file or is 4 GiB or
  // larger.
  static std::unique_ptr<AppFile> open(const std::string& path);
  ~AppFile() override;
  AppFile(const AppFile&) = delete;
  AppFile& operator=(const AppFile&) = delete;

  uint32_t size() const override { return size_; }
  size_t read(void* buffer, int32_t offset, size_t length) override;

 private:
  AppFile(FILE* file, uint32_t size) : file_(file), size_(size) {}

  std::mutex mutex_;
  FILE* file_;
  const uint32_t size_;
};

// Opens paths joined to a root directory: a "/" between them when the root
// does not end with one and the path does not begin with one; an empty root
// leaves the path as it is.
class AppFileService : public IAppFileService {
 public:
  AppFileService() = default;
  explicit AppFileService(std::string root) : root_(std::move(root)) {}
  void setRoot(const std::string& root);
  std::string root() const;
  IAppFile* open(const std::string& path) override;

  // The joined path that open() reads.
  static std::string joinRoot(const std::string& root, const std::string& path);

 private:
  mutable std::mutex mutex_;
  std::string root_;
};

}  // namespace orvo_app
