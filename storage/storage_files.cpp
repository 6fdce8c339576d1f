/*
 * Wraps C and POSIX file calls in objects that log their path and report errno through an optional
 * pointer, and makes module directories on demand. An OrvoFile joins root and relative path once
 * and works on the result; list() makes children that keep the type read from the directory. An
 * OrvoStream owns an open FILE. OrvoDirManager looks a token up in a table, places the name below
 * a root, creates it through ensureDirExistsInner and OrvoFile::mkdir, then tells the listener.
 * Nothing here takes a lock, so sharing an object between threads is up to the caller.
 */
#include "storage/storage_files.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "app/storage_log.h"

namespace orvo_app {

namespace {

constexpr char kFilesTag[] = "store";
constexpr mode_t kDirMode = 0775;
constexpr size_t kCopyBlock = 4096;
constexpr int kNotADirectory = ENOTDIR;

// A macro, because __PRETTY_FUNCTION__ and __LINE__ must expand at the logging call; a function
// would report its own name and line.
#define FILE_INFO(...) storageLog(kStorageLogInfo, kFilesTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

void clearFileError(int* err) {
  if (err != nullptr) *err = 0;
}

// Must run straight after the failing call: a log line or a close in between may change errno.
void storeFileError(int* err) {
  if (err != nullptr) *err = errno;
}

bool isDotName(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// Closes a directory stream when it goes out of scope.
struct FilesDirCloser {
  DIR* dir;
  ~FilesDirCloser() {
    if (dir != nullptr) closedir(dir);
  }
};

struct FilesFileCloser {
  FILE* file;
  ~FilesFileCloser() {
    if (file != nullptr) fclose(file);
  }
};

// Makes roots ready for plain concatenation: "/data" becomes "/data/". An empty root stays empty,
// which the directory manager reads as "no such root".
std::string normalisedDirRoot(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Token -> directory name; null where a token has none.
constexpr const char* kModuleDirectories[kModuleTokenCount] = {
    "logs",       "logs",
    nullptr,      "wyx",
    "wyx",        "render",
    "tbt",        "render",
    "location",   "skarn",
    "bizinfo",    "drive",
    "skarn",      "sharetrip",
    "skarn",      "drive",
    "skarn",      "deviceml",
    "drive",      nullptr,
    nullptr,      "offlinemap_lite_v3",
    nullptr,      nullptr,
    nullptr,      nullptr,
    nullptr,      nullptr,
    nullptr,      "skarn",
    nullptr,      nullptr,
    "boot",       nullptr,
    "logs",       "network",
    nullptr,      "multimedia",
    "im",         "h5",
    "bizdata",    nullptr,
    "biztransit", "bizinfo",
    "bizinfo",    "bizinfo",
    "sharetrip",  "tallfig",
};

}  // namespace

OrvoFile::OrvoFile(const TraceInfo& trace, std::string root, std::string relativePath)
    : trace_(trace), root_(std::move(root)), relativePath_(std::move(relativePath)) {
  absolutePath_ = relativePath_.empty() ? root_ : root_ + "/" + relativePath_;
  FILE_INFO("Constructor %s", absolutePath_.c_str());
}

// The copied entry lets isDirectory, isFile and exists answer without a system call, as of the
// time of the listing.
OrvoFile::OrvoFile(const TraceInfo& trace, std::string root, std::string relativePath, const struct dirent& entry)
    : OrvoFile(trace, std::move(root), std::move(relativePath)) {
  listed_ = true;
  entry_ = entry;
}

// Returns the result of stat, which follows symbolic links: 0 or -1. `out` is written only on
// success and may be null, as exists() passes it.
int OrvoFile::getStat(struct stat* out, int* err) {
  clearFileError(err);
  struct stat status;
  const int result = stat(absolutePath_.c_str(), &status);
  if (result != 0) {
    storeFileError(err);
    return result;
  }
  if (out != nullptr) *out = status;
  return result;
}

bool OrvoFile::isDirectory(int* err) {
  clearFileError(err);
  if (listed_) return entry_.d_type == DT_DIR;
  struct stat status;
  return getStat(&status, err) == 0 && S_ISDIR(status.st_mode);
}

bool OrvoFile::isFile(int* err) {
  clearFileError(err);
  if (listed_) return entry_.d_type == DT_REG;
  struct stat status;
  return getStat(&status, err) == 0 && S_ISREG(status.st_mode);
}

bool OrvoFile::canRead() {
  FILE_INFO("canRead %s", absolutePath_.c_str());
  return access(absolutePath_.c_str(), R_OK) == 0;
}

bool OrvoFile::canWrite() {
  FILE_INFO("canWrite %s", absolutePath_.c_str());
  return access(absolutePath_.c_str(), W_OK) == 0;
}

// ENOENT leaves `err` at 0, so false with 0 means missing, while false with, say, EACCES means the
// path could not be checked. A listed entry counts as existing without a fresh look.
bool OrvoFile::exists(int* err) {
  FILE_INFO("exists %s", absolutePath_.c_str());
  clearFileError(err);
  if (listed_) return true;
  int error = 0;
  const bool found = getStat(nullptr, &error) == 0;
  if (!found && error != ENOENT && err != nullptr) *err = error;
  return found;
}

int OrvoFile::remove(int* err) {
  FILE_INFO("remove %s", absolutePath_.c_str());
  clearFileError(err);
  if (::remove(absolutePath_.c_str()) != 0) {
    storeFileError(err);
    return -1;
  }
  return 0;
}

// Works from the outermost level inwards, since ::mkdir makes one level at a time. For "/data/a/b"
// the list is "/data/a/b", "/data/a", "/data", and the reverse walk creates "/data" first. Levels
// that exist are passed over; those made before a failure stay.
bool OrvoFile::mkdir(int* err) {
  FILE_INFO("mkdir %s", absolutePath_.c_str());
  clearFileError(err);
  // The levels from the whole path back to the first component.
  std::vector<std::string> levels{absolutePath_};
  // Stopping at slash 0 keeps the empty string before a leading "/" out of the list and keeps
  // `slash - 1` from wrapping around.
  for (size_t slash = absolutePath_.rfind('/'); slash != std::string::npos && slash > 0;
       slash = absolutePath_.rfind('/', slash - 1)) {
    levels.push_back(absolutePath_.substr(0, slash));
  }
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    FILE_INFO("mkdir sub dir: %s", level->c_str());
    struct stat status;
    if (stat(level->c_str(), &status) != 0) {
      // EEXIST is accepted because another thread or process may create the level between the stat
      // and this call.
      if (::mkdir(level->c_str(), kDirMode) != 0 && errno != EEXIST) {
        storeFileError(err);
        return false;
      }
    } else if (!S_ISDIR(status.st_mode)) {
      // stat succeeded here, so errno says nothing about the problem and the code is set by hand.
      if (err != nullptr) *err = kNotADirectory;
      return false;
    }
  }
  return true;
}

template <class Take>
void OrvoFile::eachEntry(int* err, Take take) {
  FilesDirCloser dir{opendir(absolutePath_.c_str())};
  if (dir.dir == nullptr) {
    storeFileError(err);
    return;
  }
  // readdir may reuse the entry on its next call, so `take` has to copy what it keeps: list()
  // copies the whole entry, listName() the name.
  while (const struct dirent* entry = readdir(dir.dir)) {
    if (!isDotName(entry->d_name)) take(*entry);
  }
}

void OrvoFile::list(FilesVar& files, int* err) {
  FILE_INFO("Get all files %s", absolutePath_.c_str());
  clearFileError(err);
  if (!isDirectory(err)) return;
  files.clear();  // the objects it held belong to the caller
  eachEntry(err, [this, &files](const struct dirent& entry) {
    FILE_INFO("Get file %s %s", absolutePath_.c_str(), entry.d_name);
    // The child keeps the same root, so its path grows from this one: "a" with entry "b" gives
    // "a/b", and an empty path gives "b".
    std::string path = relativePath_;
    if (!path.empty() && path.back() != '/') path += '/';
    path += entry.d_name;
    files.push_back(new OrvoFile(trace_, root_, path, entry));  // owned by the caller of list
  });
}

std::string OrvoFile::getPath() {
  FILE_INFO("Get %s path", absolutePath_.c_str());
  return relativePath_;
}

std::string OrvoFile::getAbsPath() {
  FILE_INFO("Get %s absolute path", absolutePath_.c_str());
  return absolutePath_;
}

// Both sides must be OrvoFile; a null or other target gives false with `err` at 0. The disk comes
// first, so a failed call leaves the object's paths unchanged.
bool OrvoFile::rename(IFile* target, int* err) {
  clearFileError(err);
  auto* other = dynamic_cast<OrvoFile*>(target);
  if (other == nullptr) return false;
  FILE_INFO("rename %s, new path %s", absolutePath_.c_str(), other->absolutePath_.c_str());
  if (::rename(absolutePath_.c_str(), other->absolutePath_.c_str()) != 0) {
    storeFileError(err);
    return false;
  }
  absolutePath_ = other->absolutePath_;
  relativePath_ = other->relativePath_;
  root_ = other->root_;
  return true;
}

// Copies a regular file in blocks: 10000 bytes take reads of 4096, 4096 and 1808. The "wb" open
// creates or empties the target but makes no parent directories.
bool OrvoFile::copyTo(IFile* target, int* err) {
  clearFileError(err);
  if (target == nullptr || !isFile(err)) return false;
  FilesFileCloser in{fopen(absolutePath_.c_str(), "rb")};
  if (in.file == nullptr) {
    storeFileError(err);
    return false;
  }
  FilesFileCloser out{fopen(target->getAbsPath().c_str(), "wb")};
  if (out.file == nullptr) {
    storeFileError(err);
    return false;
  }
  char block[kCopyBlock];
  for (;;) {
    const size_t got = fread(block, 1, sizeof(block), in.file);
    if (got == 0) {
      if (ferror(in.file)) {
        storeFileError(err);
        return false;
      }
      break;
    }
    if (fwrite(block, 1, got, out.file) != got) {
      storeFileError(err);
      return false;
    }
  }
  // The last bytes may still sit in the stdio buffer; flushing here brings a write error, such as
  // a full disk, into the result, since the closer drops what fclose returns.
  if (fflush(out.file) != 0) {
    storeFileError(err);
    return false;
  }
  return true;
}

// The count includes the directory itself: three files and their directory give 4. When an entry
// stays behind, rmdir fails and only the unlinked entries are counted.
size_t OrvoFile::removeTree(int* err) {
  FILE_INFO("Remove all %s", absolutePath_.c_str());
  clearFileError(err);
  size_t removed = 0;
  {
    FilesDirCloser dir{opendir(absolutePath_.c_str())};
    if (dir.dir == nullptr) return 0;
    while (const struct dirent* entry = readdir(dir.dir)) {
      if (isDotName(entry->d_name)) continue;
      // unlink never follows a symbolic link and refuses a directory.
      if (unlink((absolutePath_ + "/" + entry->d_name).c_str()) != 0) {
        storeFileError(err);
        break;
      }
      ++removed;
    }
  }
  if (rmdir(absolutePath_.c_str()) != 0) {
    storeFileError(err);
    return removed;
  }
  return removed + 1;
}

void OrvoFile::listName(std::list<std::string>& names, int* err) {
  FILE_INFO("Get all filenames %s", absolutePath_.c_str());
  clearFileError(err);
  if (!isDirectory(err)) return;
  names.clear();
  eachEntry(err, [this, &names](const struct dirent& entry) {
    FILE_INFO("Get filename %s %s", absolutePath_.c_str(), entry.d_name);
    names.push_back(entry.d_name);
  });
}

OrvoStream::OrvoStream(const TraceInfo& trace, std::string path, FILE* file)
    : trace_(trace), path_(std::move(path)), file_(file) {
  FILE_INFO("Constructor %s", path_.c_str());
}

// fclose writes out what is still buffered, but its result is dropped; a caller that must learn of
// a late write error calls flush() first.
OrvoStream::~OrvoStream() {
  FILE_INFO("Destructor %s", path_.c_str());
  if (file_ != nullptr) fclose(file_);
}

size_t OrvoStream::read(void* buffer, size_t size, size_t count, int* err) {
  FILE_INFO("read %s", path_.c_str());
  clearFileError(err);
  const size_t got = fread(buffer, size, count, file_);
  if (got < count) storeFileError(err);
  return got;
}

size_t OrvoStream::write(const void* data, size_t size, size_t count, int* err) {
  FILE_INFO("write %s", path_.c_str());
  clearFileError(err);
  const size_t put = fwrite(data, size, count, file_);
  if (put < count) storeFileError(err);
  return put;
}

long OrvoStream::tell(int* err) {
  FILE_INFO("tell %s", path_.c_str());
  clearFileError(err);
  const long at = ftell(file_);
  if (at == -1) storeFileError(err);
  return at;
}

int OrvoStream::seek(long offset, int whence, int* err) {
  FILE_INFO("seek %s offset %ld whence %d", path_.c_str(), offset, whence);
  clearFileError(err);
  const int result = fseek(file_, offset, whence);
  if (result != 0) storeFileError(err);
  return result;
}

int OrvoStream::flush(int* err) {
  FILE_INFO("flush %s", path_.c_str());
  clearFileError(err);
  const int result = fflush(file_);
  if (result != 0) storeFileError(err);
  return result;
}

int OrvoStream::error() {
  FILE_INFO("Has file error %s", path_.c_str());
  return ferror(file_);
}

int OrvoStream::eof() {
  FILE_INFO("Check is EOF %s", path_.c_str());
  return feof(file_);
}

// setvbuf has to come before any other operation on the stream, and a buffer given by the caller
// must live until the stream is closed.
int OrvoStream::setBuffer(void* buffer, int mode, size_t size, int* err) {
  clearFileError(err);
  const int result = setvbuf(file_, static_cast<char*>(buffer), mode, size);
  if (result != 0) storeFileError(err);
  return result;
}

bool ensureDirExistsInner(int32_t token, const std::string& path) {
  OrvoFile dir(TraceInfo{token, 0}, path, std::string());
  int err = 0;
  // A regular file in the directory's place is no directory: mkdir reports
  // it.
  if (dir.isDirectory(&err) || dir.mkdir(&err)) return true;
  storageLogError(kFilesTag, __PRETTY_FUNCTION__, __LINE__, "mkdir is failed : token:%d, errNo:%d", token, err);
  return false;
}

OrvoDirManager::OrvoDirManager(std::string rootPath, std::string externalRootPath)
    : root_(normalisedDirRoot(std::move(rootPath))), externalRoot_(normalisedDirRoot(std::move(externalRootPath))) {
  cacheRoot_ = root_ + "cache/";
  // Left empty without an external root, so the render modules fall back to the internal cache
  // root.
  if (!externalRoot_.empty()) externalCacheRoot_ = externalRoot_ + "cache/";
}

std::string OrvoDirManager::getModuleRoot(int32_t token) {
  if (token >= 0 && token < kModuleTokenCount && kModuleDirectories[token] != nullptr) {
    return kModuleDirectories[token];
  }
  storageLogError(kFilesTag, __PRETTY_FUNCTION__, __LINE__, "getModuleRoot error, token:%d", token);
  return std::string();
}

std::string OrvoDirManager::ensureModuleRootExists(int32_t token) {
  return ensureModuleRootExistsInner(token, root_, externalRoot_);
}

std::string OrvoDirManager::ensureModuleCacheRootExists(int32_t token) {
  return ensureModuleRootExistsInner(token, cacheRoot_, externalCacheRoot_);
}

// With "/data/" and "/sd/" as bases, token 5 gives "/sd/render" and token 0 "/data/logs"; without
// an external base, token 5 gives "/data/render". The result has no trailing slash.
std::string OrvoDirManager::ensureModuleRootExistsInner(int32_t token, const std::string& base,
                                                        const std::string& externalBase) {
  const std::string name = getModuleRoot(token);
  if (name.empty()) {
    storageLogError(kFilesTag, __PRETTY_FUNCTION__, __LINE__, "token is not registered : token:%d", token);
    return std::string();
  }
  // Without a storage root there is nowhere to put it (never the working
  // directory).
  if (base.empty() && externalBase.empty()) return std::string();
  const bool render = token == kModuleTokenRenderA || token == kModuleTokenRenderB;
  const std::string& chosen = render && !externalBase.empty() ? externalBase : base;
  if (chosen.empty()) return std::string();
  const std::string path = chosen + name;
  if (!ensureDirExistsInner(token, path)) return std::string();
  // The listener hears of the directory on each successful call, also when it was there already,
  // and runs on the calling thread before the path is returned.
  if (listener_ != nullptr) listener_->onDirReady(path);
  return path;
}

std::string OrvoDirManager::ensureSubDirExists(const std::string& name) {
  if (root_.empty()) return std::string();
  const std::string path = root_ + name;
  if (!ensureDirExistsInner(kModuleTokenDirectories, path)) return std::string();
  if (listener_ != nullptr && name != "user") listener_->onDirReady(path);
  return path;
}

}  // namespace orvo_app
