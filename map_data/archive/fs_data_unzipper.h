// Unpacks a downloaded zip archive into a directory, reporting progress and
// the outcome to a listener. Reading the zip format is minizip's.
//
// The archive is outside input. Before anything is written every entry is
// checked: its name must be a plain relative path (see zip_entry_name.h),
// it must be a file or a directory (symbolic links and special files are
// refused), stored or deflated and not enciphered, and the declared sizes
// must stay within the limits; one bad entry refuses the whole archive.
// While writing, every directory is opened below the destination without
// following symbolic links, a file is written to a temporary name and
// renamed into place only when it yielded exactly its declared size with
// its declared CRC, and the bytes written are counted against the limits
// again.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "map_data/archive/zip_limits.h"

namespace fsdata {

class FsDataUnzipListener {
 public:
  virtual ~FsDataUnzipListener() {}
  // Asked before a file that does not exist yet is created, when the
  // extraction was started with createNewFiles false; false skips it.
  virtual bool shouldCreateFile(uint32_t unzipId, const std::string& path) = 0;
  // Progress: bytes of the archive file, at most its size.
  virtual void onUnzipProgress(uint32_t unzipId, int64_t bytes) = 0;
  // The final outcome, the same value twice.
  virtual void onUnzipFinished(uint32_t unzipId, bool ok, bool ok2) = 0;
};

// Size limits of one extraction; the defaults are those of zip_limits.h.
struct ZipLimits {
  uint64_t maxEntryBytes = kZipMaxEntryBytes;
  uint64_t maxTotalBytes = kZipMaxTotalBytes;
  uint64_t maxEntries = kZipMaxEntries;
};

// One extraction: created, given a listener, used once, destroyed.
class FsDataUnzipper {
 public:
  // `cancelFlag` (optional, owned by the caller) may be set from any thread;
  // the extraction stops at its next read and reports nothing more.
  FsDataUnzipper(uint32_t unzipId, const std::atomic<bool>* cancelFlag);
  virtual ~FsDataUnzipper();
  FsDataUnzipper(const FsDataUnzipper&) = delete;
  FsDataUnzipper& operator=(const FsDataUnzipper&) = delete;

  void setListener(FsDataUnzipListener* listener) { listener_ = listener; }
  void setLimits(const ZipLimits& limits) { limits_ = limits; }

  // Extracts the whole archive at `zipPath` below `destDir` (created, one
  // level, when missing). `password` may be null; the minizip of this build
  // has no cipher, so enciphered entries are refused whatever it holds and
  // it is not needed for plain ones. False when the archive
  // cannot be opened (no reports), is refused, is cancelled (no final
  // reports) or any entry fails; files completed before a failure stay.
  bool unzipFile(const std::string& zipPath, const std::string& destDir, bool createNewFiles, const char* password);

  // The last error code recorded (diagnosis only): minizip's negative
  // codes, a system error number or one of kZipError*.
  int result() const { return result_; }

 private:
  struct Archive;
  bool cancelled() const;
  bool checkEntries(Archive* archive);
  bool extractEntries(Archive* archive, int destFd, bool createNewFiles);
  // The steps of extractEntries for one entry.
  struct EntryCopy;
  bool openEntry(Archive* archive, EntryCopy* entry);
  void copyEntryData(Archive* archive, int outFd, uint64_t written, EntryCopy* entry);
  void reportProgress();

  const uint32_t unzipId_;
  const std::atomic<bool>* cancelFlag_;
  FsDataUnzipListener* listener_ = nullptr;
  ZipLimits limits_;
  std::string destDir_;
  int64_t processed_ = 0;
  int64_t total_ = 0;
  int result_ = 0;
};

}  // namespace fsdata
