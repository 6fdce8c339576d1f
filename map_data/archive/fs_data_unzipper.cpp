#include "map_data/archive/fs_data_unzipper.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#include <unzip.h>

#include <string>

#include "map_data/archive/zip_entry_name.h"
#include "qtk/checksum.h"
#include "qtk/file.h"

namespace fsdata {

namespace {

// Host system of "version made by" whose attributes carry a Unix file mode
// in their upper 16 bits (Unix; macOS writes the same form).
constexpr unsigned kZipHostUnix = 3;
constexpr unsigned kZipHostMac = 19;
constexpr unsigned kZipModeShift = 16;
// Mode of directories created and files written.
constexpr mode_t kZipDirMode = 0755;
constexpr mode_t kZipFileMode = 0644;
// Range of the dates a zip entry can carry (MS-DOS date and time).
constexpr unsigned kZipFirstYear = 1980;
constexpr unsigned kZipLastYear = 2107;
constexpr int kTmYearBase = 1900;
// Compression methods decoded here: stored and deflate (zlib). minizip
// opens a bzip2 entry (12) without a bzip2 decoder as its raw stream, and
// refuses the rest itself; both are refused before minizip sees them.
constexpr uLong kZipMethodStored = 0;
constexpr uLong kZipMethodDeflate = Z_DEFLATED;
// General-purpose flag bits: enciphered (traditional or AES), strong
// encryption. The minizip of this build has no cipher (it answers every
// password with UNZ_PARAMERROR), so an entry marked enciphered cannot be
// read, and read without deciphering it would be its ciphertext.
constexpr uLong kZipFlagEncrypted = 0x1;
constexpr uLong kZipFlagStrongEncryption = 0x40;

std::atomic<uint32_t> g_temp_counter{0};

// A file descriptor closed when the holder ends.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// True when the entry's attributes mark it as something other than a
// regular file or a directory (a symbolic link, a device, a pipe, a socket).
bool IsSpecialEntry(const unz_file_info64& info) {
  const unsigned host = static_cast<unsigned>((info.version >> 8) & 0xff);
  if (host != kZipHostUnix && host != kZipHostMac) return false;
  const mode_t type = static_cast<mode_t>((info.external_fa >> kZipModeShift) & 0xffff) & S_IFMT;
  return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// True when the entry's bytes can be decoded here: stored or deflated, not
// enciphered.
bool IsDecodableEntry(const unz_file_info64& info) {
  if (info.compression_method != kZipMethodStored && info.compression_method != kZipMethodDeflate) return false;
  return (info.flag & (kZipFlagEncrypted | kZipFlagStrongEncryption)) == 0;
}

// Reads the current entry's information and checks its name and kind.
// Returns minizip's code; `verdict` holds the name check (kOk with `path`
// filled) and `special` whether the entry is neither file nor directory.
int ReadCurrentEntry(unzFile file, unz_file_info64* info, ZipEntryPath* path, ZipNameVerdict* verdict, bool* special) {
  int rc = unzGetCurrentFileInfo64(file, info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (rc != UNZ_OK) return rc;
  *special = IsSpecialEntry(*info);
  if (info->size_filename > kZipMaxNameBytes) {
    *verdict = ZipNameVerdict::kTooLong;
    return UNZ_OK;
  }
  std::string name(static_cast<size_t>(info->size_filename) + 1, '\0');
  rc = unzGetCurrentFileInfo64(file, info, &name[0], static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0);
  if (rc != UNZ_OK) return rc;
  *verdict = CheckZipEntryName(name.data(), static_cast<size_t>(info->size_filename), path);
  return UNZ_OK;
}

// The entry's stored local date as a time value; false when it has none or
// it is out of range.
bool EntryTime(const unz_file_info64& info, time_t* out) {
  const tm_unz& d = info.tmu_date;
  if (d.tm_year == 0) return false;
  if (d.tm_year < kZipFirstYear || d.tm_year > kZipLastYear || d.tm_mon > 11 || d.tm_mday < 1 || d.tm_mday > 31 ||
      d.tm_hour > 23 || d.tm_min > 59 || d.tm_sec > 59) {
    return false;
  }
  struct tm t = {};
  t.tm_sec = static_cast<int>(d.tm_sec);
  t.tm_min = static_cast<int>(d.tm_min);
  t.tm_hour = static_cast<int>(d.tm_hour);
  t.tm_mday = static_cast<int>(d.tm_mday);
  t.tm_mon = static_cast<int>(d.tm_mon);
  t.tm_year = static_cast<int>(d.tm_year) - kTmYearBase;
  t.tm_isdst = -1;
  const time_t value = mktime(&t);
  if (value == static_cast<time_t>(-1)) return false;
  *out = value;
  return true;
}

// Opens the directory `name` in `parent` without following a symbolic link,
// creating it first when it is missing. -1 with errno on failure.
int OpenChildDir(int parent, const std::string& name) {
  if (mkdirat(parent, name.c_str(), kZipDirMode) != 0 && errno != EEXIST) return -1;
  return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens a fresh temporary file in `dir`; its name goes to `name`.
int OpenTempFile(int dir, std::string* name) {
  for (int attempt = 0; attempt < kZipTempNameAttempts; ++attempt) {
    char text[64];
    snprintf(text, sizeof(text), ".unzip-%d-%u.part", static_cast<int>(getpid()),
             static_cast<unsigned>(g_temp_counter.fetch_add(1)));
    const int fd = openat(dir, text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kZipFileMode);
    if (fd >= 0) {
      *name = text;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

struct FsDataUnzipper::Archive {
  unzFile file = nullptr;
  ~Archive() {
    if (file != nullptr) unzClose(file);
  }
};

FsDataUnzipper::FsDataUnzipper(uint32_t unzipId, const std::atomic<bool>* cancelFlag)
    : unzipId_(unzipId), cancelFlag_(cancelFlag) {}

FsDataUnzipper::~FsDataUnzipper() = default;

bool FsDataUnzipper::cancelled() const {
  return cancelFlag_ != nullptr && cancelFlag_->load(std::memory_order_acquire);
}

void FsDataUnzipper::reportProgress() {
  if (listener_ != nullptr) listener_->onUnzipProgress(unzipId_, processed_ < total_ ? processed_ : total_);
}

bool FsDataUnzipper::unzipFile(const std::string& zipPath, const std::string& destDir, bool createNewFiles,
                               const char* /*password: nothing is deciphered, see the header*/) {
  processed_ = 0;
  total_ = 0;
  qtk::File zip(zipPath);
  if (zip.Exists()) total_ = zip.Size();
  destDir_ = destDir;

  Archive archive;
  archive.file = unzOpen64(zipPath.c_str());
  if (archive.file == nullptr) return false;
  unz_global_info64 global;
  int rc = unzGetGlobalInfo64(archive.file, &global);
  if (rc != UNZ_OK) {
    result_ = rc;
    return false;
  }

  bool ok = true;
  if (destDir.empty()) {
    result_ = kZipErrorEmptyDestination;
    ok = false;
  } else if (!checkEntries(&archive)) {
    ok = false;
  } else {
    if (mkdir(destDir.c_str(), kZipDirMode) != 0 && errno != EEXIST) {
      result_ = errno;
      ok = false;
    }
    Fd dest(open(destDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (ok && !dest.valid()) {
      result_ = kZipErrorDestination;
      ok = false;
    }
    if (ok) ok = extractEntries(&archive, dest.get(), createNewFiles);
  }
  if (cancelled()) return false;
  processed_ = total_;
  reportProgress();
  if (listener_ != nullptr) listener_->onUnzipFinished(unzipId_, ok, ok);
  return ok;
}

// Walks the central directory without writing: every name, kind and
// declared size must pass, or the whole archive is refused.
bool FsDataUnzipper::checkEntries(Archive* archive) {
  unz_global_info64 global;
  int rc = unzGetGlobalInfo64(archive->file, &global);
  if (rc != UNZ_OK) {
    result_ = rc;
    return false;
  }
  if (global.number_entry > limits_.maxEntries) {
    result_ = kZipErrorTooLarge;
    return false;
  }
  if (global.number_entry == 0) return true;
  rc = unzGoToFirstFile(archive->file);
  uint64_t count = 0;
  uint64_t sum = 0;
  while (rc == UNZ_OK) {
    unz_file_info64 info;
    ZipEntryPath path;
    ZipNameVerdict verdict = ZipNameVerdict::kOk;
    bool special = false;
    rc = ReadCurrentEntry(archive->file, &info, &path, &verdict, &special);
    if (rc != UNZ_OK) break;
    if (verdict != ZipNameVerdict::kOk || special) {
      result_ = kZipErrorHostileEntry;
      return false;
    }
    if (!IsDecodableEntry(info)) {
      result_ = kZipErrorUnsupportedEntry;
      return false;
    }
    ++count;
    if (count > limits_.maxEntries || info.uncompressed_size > limits_.maxEntryBytes ||
        info.uncompressed_size > limits_.maxTotalBytes - sum) {
      result_ = kZipErrorTooLarge;
      return false;
    }
    sum += info.uncompressed_size;
    rc = unzGoToNextFile(archive->file);
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE) {
    result_ = rc;
    return false;
  }
  return true;
}

// One entry being extracted: its header, its checked path, and what its
// data gave.
struct FsDataUnzipper::EntryCopy {
  unz_file_info64 info;
  ZipEntryPath path;
  uint64_t bytes = 0;
  uint32_t crc = 0;
  // The data could not be read (the entry is skipped) / the extraction
  // stops.
  bool readFailed = false;
  bool fatal = false;
};

// Reads the current entry's header, refuses hostile names, special files
// and entries it cannot decode, and opens the entry; false with result_
// set.
bool FsDataUnzipper::openEntry(Archive* archive, EntryCopy* entry) {
  unzFile file = archive->file;
  ZipNameVerdict verdict = ZipNameVerdict::kOk;
  bool special = false;
  int rc = ReadCurrentEntry(file, &entry->info, &entry->path, &verdict, &special);
  if (rc != UNZ_OK) {
    result_ = rc;
    return false;
  }
  if (verdict != ZipNameVerdict::kOk || special) {
    result_ = kZipErrorHostileEntry;
    return false;
  }
  if (!IsDecodableEntry(entry->info)) {
    result_ = kZipErrorUnsupportedEntry;
    return false;
  }
  // A password would only decipher enciphered entries, which are refused
  // above; this minizip refuses every entry opened with one.
  rc = unzOpenCurrentFile(file);
  if (rc != UNZ_OK) {
    result_ = rc;
    return false;
  }
  return true;
}

// Copies the open entry's data to `outFd` under the entry and total limits
// (`written`: bytes of the entries before), counting its bytes and CRC, and
// closes the entry.
void FsDataUnzipper::copyEntryData(Archive* archive, int outFd, uint64_t written, EntryCopy* entry) {
  unzFile file = archive->file;
  char buffer[kZipReadChunkBytes];
  for (;;) {
    const int n = unzReadCurrentFile(file, buffer, static_cast<unsigned>(sizeof(buffer)));
    processed_ += static_cast<int64_t>(kZipReadChunkBytes);
    reportProgress();
    if (n < 0) {
      result_ = n;
      entry->readFailed = true;
      break;
    }
    if (n == 0) break;
    entry->bytes += static_cast<uint64_t>(n);
    if (entry->bytes > limits_.maxEntryBytes || entry->bytes > limits_.maxTotalBytes - written) {
      result_ = kZipErrorTooLarge;
      entry->fatal = true;
      break;
    }
    entry->crc = qtk::Crc32Update(entry->crc, buffer, static_cast<uint32_t>(n));
    if (!WriteAll(outFd, buffer, static_cast<size_t>(n))) {
      result_ = errno;
      entry->fatal = true;
      break;
    }
    if (cancelled()) break;
  }
  const int closeRc = unzCloseCurrentFile(file);
  if (closeRc != UNZ_OK && !entry->readFailed) {
    result_ = closeRc;
    entry->fatal = true;
  }
}

bool FsDataUnzipper::extractEntries(Archive* archive, int destFd, bool createNewFiles) {
  bool ok = true;
  uint64_t written = 0;
  unzFile file = archive->file;
  int rc = unzGoToFirstFile(file);
  if (rc != UNZ_OK) result_ = rc;
  while (rc == UNZ_OK) {
    if (cancelled()) return false;
    EntryCopy entry;
    if (!openEntry(archive, &entry)) return false;
    const unz_file_info64& info = entry.info;
    const ZipEntryPath& path = entry.path;
    // Directories below the destination, never through a symbolic link.
    const size_t dirCount = path.directory ? path.components.size() : path.components.size() - 1;
    Fd parent(dup(destFd));
    for (size_t i = 0; i < dirCount && parent.valid(); ++i) {
      parent = Fd(OpenChildDir(parent.get(), path.components[i]));
    }
    if (!parent.valid()) {
      result_ = errno;
      unzCloseCurrentFile(file);
      return false;
    }
    time_t stamp = 0;
    const bool hasTime = EntryTime(info, &stamp);
    const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};

    if (path.directory) {
      processed_ += static_cast<int64_t>(kZipReadChunkBytes);
      reportProgress();
      if (hasTime) utimensat(parent.get(), ".", times, 0);
      rc = unzCloseCurrentFile(file);
      if (rc != UNZ_OK) {
        result_ = rc;
        return false;
      }
      rc = unzGoToNextFile(file);
      continue;
    }

    const std::string& leaf = path.components.back();
    struct stat existing;
    const bool exists = fstatat(parent.get(), leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && !createNewFiles && listener_ != nullptr) {
      std::string full = destDir_;
      for (const std::string& c : path.components) {
        if (full.empty() || full.back() != '/') full += '/';
        full += c;
      }
      if (!listener_->shouldCreateFile(unzipId_, full)) {
        unzCloseCurrentFile(file);
        rc = unzGoToNextFile(file);
        continue;
      }
    }

    std::string tempName;
    Fd out(OpenTempFile(parent.get(), &tempName));
    if (!out.valid()) {
      result_ = errno;
      unzCloseCurrentFile(file);
      return false;
    }
    copyEntryData(archive, out.get(), written, &entry);
    written += entry.bytes;
    const bool readFailed = entry.readFailed;
    bool fatal = entry.fatal;
    bool keep = !readFailed && !fatal && !cancelled();
    // minizip checks the CRC only when the declared size was reached: data
    // that ends early passes its close. Both are checked here on every
    // entry, before it is renamed into place.
    if (keep && entry.bytes != info.uncompressed_size) {
      result_ = kZipErrorSizeMismatch;
      keep = false;
      fatal = true;
    } else if (keep && entry.crc != static_cast<uint32_t>(info.crc)) {
      result_ = UNZ_CRCERROR;
      keep = false;
      fatal = true;
    }
    // A date that cannot be set leaves the file as written.
    if (keep && hasTime) futimens(out.get(), times);
    out.reset();
    if (keep && renameat(parent.get(), tempName.c_str(), parent.get(), leaf.c_str()) != 0) {
      result_ = errno;
      keep = false;
      fatal = true;
    }
    if (!keep) unlinkat(parent.get(), tempName.c_str(), 0);
    if (cancelled()) return false;
    if (fatal) return false;
    if (readFailed) ok = false;
    rc = unzGoToNextFile(file);
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE) {
    if (rc != UNZ_OK) result_ = rc;
    ok = false;
  }
  return ok;
}

}  // namespace fsdata
