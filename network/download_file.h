// A download's body on its way to its destination: written to a temporary
// file in the destination's directory and renamed onto the destination once
// the body is whole, so the destination never holds a partial file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

namespace lbs {
namespace network {

class DownloadFile {
 public:
  // The most a download may write.
  static constexpr uint64_t kMaxBytes = 4ull << 30;

  // Creates the temporary file "<path>.<pid>.<tag>.part" (new, not through a
  // symbolic link); null when the path is empty or ends in "/", or the file
  // cannot be made (no such directory, a file of that name exists, ...).
  static std::unique_ptr<DownloadFile> create(const std::string& path, uint32_t tag);
  // Removes the temporary file unless it was committed.
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // Appends `length` bytes. False once writing failed or the body grew past
  // kMaxBytes; the file is then removed and stays failed.
  bool write(const uint8_t* bytes, size_t length);
  // Flushes the file to disk and renames it onto the destination; false
  // (temporary file removed) when the file failed or any step fails.
  bool commit();
  // Closes and removes the temporary file now.
  void discard();

  uint64_t written() const { return written_; }
  bool failed() const { return failed_; }
  const std::string& path() const { return path_; }
  const std::string& tempPath() const { return tempPath_; }

 private:
  DownloadFile(std::string path, std::string tempPath, int fd);
  void closeFile();

  const std::string path_;
  const std::string tempPath_;
  int fd_ = -1;
  uint64_t written_ = 0;
  bool failed_ = false;
  bool done_ = false;  // committed or discarded
};

}  // namespace network
}  // namespace lbs
