/*
 * Streams a body into an exclusively created temporary file and renames it onto the destination on
 * commit. create opens the descriptor, write appends to it, and commit or discard ends its use;
 * the destructor discards what was not committed. done_ marks that end and failed_ a broken write
 * or commit, and either one makes later writes and commits return false.
 */
#include "network/download_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace lbs {
namespace network {
namespace {

constexpr char kTempSuffix[] = ".part";
constexpr mode_t kFileMode = 0644;

}  // namespace

std::unique_ptr<DownloadFile> DownloadFile::create(const std::string& path, uint32_t tag) {
  if (path.empty() || path.back() == '/') return nullptr;
  // The process id keeps the name apart from a file another process (or a
  // run that ended without cleaning up) left.
  std::string temp = path + "." + std::to_string(::getpid()) + "." + std::to_string(tag) + kTempSuffix;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  if (fd < 0) return nullptr;
  return std::unique_ptr<DownloadFile>(new DownloadFile(path, std::move(temp), fd));
}

DownloadFile::DownloadFile(std::string path, std::string tempPath, int fd)
    : path_(std::move(path)), tempPath_(std::move(tempPath)), fd_(fd) {}

DownloadFile::~DownloadFile() { discard(); }

void DownloadFile::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void DownloadFile::discard() {
  if (done_) return;
  done_ = true;
  closeFile();
  ::unlink(tempPath_.c_str());
}

bool DownloadFile::write(const uint8_t* bytes, size_t length) {
  if (failed_ || done_) return false;
  // Subtracting avoids an overflow of written_ + length and cannot wrap, as written_ never passes
  // kMaxBytes.
  if (length > kMaxBytes - written_) {
    failed_ = true;
    discard();
    return false;
  }
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd_, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could spin without progress.
    if (n <= 0) {
      failed_ = true;
      discard();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  written_ += length;
  return true;
}

bool DownloadFile::commit() {
  if (failed_ || done_) return false;
  bool ok = ::fsync(fd_) == 0;
  // close comes first in the expression so that the descriptor is released even when fsync failed.
  ok = ::close(fd_) == 0 && ok;
  // Keeps discard from closing the number again, when it may already belong to another file.
  fd_ = -1;
  if (ok) ok = ::rename(tempPath_.c_str(), path_.c_str()) == 0;
  if (!ok) {
    failed_ = true;
    discard();
    return false;
  }
  done_ = true;
  return true;
}

}  // namespace network
}  // namespace lbs
