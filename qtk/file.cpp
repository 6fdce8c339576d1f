/*
 * Wraps POSIX file and directory calls for both a small path-holding class and free functions over
 * C strings. File objects keep only text, so each operation goes to the file system afresh and can
 * see a different state from the one before. Failures come back as return values, and
 * CreateDirectory also leaves the reason in errno. The recursive removal works on open directory
 * descriptors, while the size walk builds child paths as text.
 */
#include "qtk/file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "qtk/buffer.h"

namespace qtk {

namespace {

constexpr size_t kFileMaxDirectoryPath = 512;
constexpr mode_t kFileDirectoryMode = 0755;

size_t FileLastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

bool FileIsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void FileSleepMillis(long ms) {
  struct timespec delay;
  delay.tv_sec = ms / 1000;
  delay.tv_nsec = (ms % 1000) * 1000000L;
  // nanosleep writes the unslept remainder back into `delay`, so a signal only interrupts the wait
  // and the loop finishes the rest. 250 ms starts as 0 s and 250000000 ns.
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

// Removes everything inside the directory open as `dir_fd` (which this call
// closes). Entries are examined without following symbolic links: a link is
// unlinked itself, and a subdirectory is opened relative to its parent with
// O_NOFOLLOW, so nothing outside the tree is ever reached. A failed
// subdirectory leaves its parent non-empty; the caller's rmdir then fails.
void FileRemoveContents(int dir_fd) {
  // On success the stream owns `dir_fd` and closedir closes it; only a failed fdopendir leaves the
  // descriptor to be closed by hand.
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    close(dir_fd);
    return;
  }
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (FileIsDotOrDotDot(name)) continue;
    struct stat st;
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) break;
    if (S_ISDIR(st.st_mode)) {
      int child = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) FileRemoveContents(child);
      // The result is ignored on purpose of the walk: a subdirectory that could not be emptied
      // stays, and its siblings are still visited. A failed stat or file unlink ends the walk
      // instead.
      unlinkat(dir_fd, name, AT_REMOVEDIR);
    } else if (unlinkat(dir_fd, name, 0) != 0) {
      break;
    }
  }
  closedir(dir);
}

}  // namespace

// ---------------------------------------------------------------------------
// File

File::File(const std::string& path, int* result) : path_(path) {
  size_t separator = FileLastSeparator(path_);
  if (separator == std::string::npos) {
    if (result != nullptr) *result = -1;
    return;
  }
  directory_ = path_.substr(0, separator);
  if (result != nullptr) *result = 0;
}

File::File(const std::string& directory, const std::string& name) : directory_(directory) {
  path_ = directory;
  if (!path_.empty() && path_.back() != '/') path_.push_back('/');
  path_.append(name);
}

bool File::Exists() const { return access(path_.c_str(), F_OK) == 0; }

int64_t File::Size() const { return FileSize(path_.c_str()); }

bool File::ReadAll(uint64_t size, Buffer* buffer) const {
  // Keeps `size + 1` below from wrapping to zero and the cast to size_t from losing bits.
  if (buffer == nullptr || size >= SIZE_MAX - 1) return false;
  FILE* file = OpenFile(path_.c_str(), "rb");
  if (file == nullptr) return false;
  // Room for the bytes and their terminator; a failed reservation leaves the
  // buffer as it was.
  if (buffer->Reserve(size + 1) == nullptr || buffer->Capacity() <= size) {
    fclose(file);
    return false;
  }
  size_t got = fread(buffer->Data(), 1, static_cast<size_t>(size), file);
  fclose(file);
  // A short read still ends in a terminator, since `got` is at most `size` and `size + 1` bytes
  // were reserved. The length set next does not count it.
  buffer->Data()[got] = '\0';
  buffer->SetLength(got);
  return size > 0 && got == size;
}

std::string File::Name() const {
  size_t separator = FileLastSeparator(path_);
  return separator == std::string::npos ? path_ : path_.substr(separator + 1);
}

std::string File::Extension() const {
  // Searching the name alone keeps a dot in a directory from counting: "v1.2/readme" gives an
  // empty extension, "a.tar.gz" gives "gz".
  std::string name = Name();
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool File::MoveTo(const std::string& target) const {
  if (!Exists()) return false;
  std::string destination = target;
  if (target.find_first_of("/\\") == std::string::npos && !directory_.empty()) {
    destination = directory_;
    if (destination.back() != '/') destination.push_back('/');
    destination.append(target);
  }
  // rename replaces an existing destination file, and fails when source and destination lie on
  // different file systems.
  return rename(path_.c_str(), destination.c_str()) == 0;
}

bool File::Remove() const { return remove(path_.c_str()) == 0; }

// ---------------------------------------------------------------------------
// Free functions

FILE* OpenFile(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  constexpr int kAttempts = 11;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    FILE* file = fopen(path, mode);
    if (file != nullptr) return file;
    // Saved at once, because the sleep may overwrite errno before it is tested.
    int error = errno;
    FileSleepMillis(100);
    // Errors other than EINTR end the loop after one sleep, so opening a missing file costs about
    // 100 ms and only repeated interruptions approach 1.1 s.
    if (error != EINTR) break;
  }
  return nullptr;
}

int CloseFile(FILE* file) {
  if (file == nullptr) return -1;
  return fclose(file);
}

bool IsDirectory(const char* path) {
  if (path == nullptr) return false;
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const char* path) { return path != nullptr && access(path, F_OK) == 0; }

int64_t FileSize(const char* path) {
  if (path == nullptr) return 0;
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

std::string CurrentDirectory() {
  std::vector<char> text(512);
  for (;;) {
    if (getcwd(text.data(), text.size()) != nullptr) return std::string(text.data());
    // Only ERANGE means the buffer was too small. It doubles from 512 bytes up to 1 MiB, after
    // which the call gives up.
    if (errno != ERANGE || text.size() >= (size_t{1} << 20)) return std::string();
    text.resize(text.size() * 2);
  }
}

int CreateDirectory(const char* path, bool with_parents, bool set_umask) {
  if (path == nullptr || path[0] == '\0') return -1;
  const size_t length = strlen(path);
  if (length > kFileMaxDirectoryPath || access(path, F_OK) == 0) return -1;
  if (!with_parents) return mkdir(path, kFileDirectoryMode) == 0 ? 0 : -1;

  const std::string full(path);
  // Longest prefix ending in '/' that exists already.
  size_t start = length;
  while (start > 0) {
    if (full[start - 1] == '/' && access(full.substr(0, start).c_str(), F_OK) == 0) break;
    --start;
  }
  // Each pass that reaches the end of a component creates the prefix up to it. With "/a/b/c" and
  // "/a" present, `start` is 3; i = 3 makes "/a/b" and i = 5 makes "/a/b/c". Parents must come
  // first, as mkdir makes one level only. Directories already made stay when a later one fails.
  for (size_t i = start; i < length; ++i) {
    if (i + 1 < length && full[i + 1] != '/') continue;
    const std::string prefix = full.substr(0, i + 1);
    if (access(prefix.c_str(), F_OK) == 0) continue;
    if (mkdir(prefix.c_str(), kFileDirectoryMode) == 0) {
      // mkdir applies the process umask; give the directory its full mode
      // without touching the umask, which other threads share.
      if (set_umask) chmod(prefix.c_str(), kFileDirectoryMode);
    } else {
      // The caller reads why in errno: mkdir's, not the check's.
      const int err = errno;
      // Another thread or process may have created the prefix between the check and mkdir; finding
      // it now counts as success.
      if (access(prefix.c_str(), F_OK) != 0) {
        errno = err;
        return -1;
      }
    }
  }
  return 0;
}

int RemoveDirectory(const char* path, bool recursive) {
  if (path == nullptr || path[0] == '\0') return -1;
  if (!recursive) return access(path, F_OK) == 0 && rmdir(path) == 0 ? 0 : -1;

  // Open the directory itself without following a link: trailing separators
  // would make the system resolve one, so they are dropped first.
  std::string own(path);
  while (own.size() > 1 && own.back() == '/') own.pop_back();
  int fd = open(own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  // The descriptor passes to this call, which closes it, so it must not be used or closed
  // afterwards.
  FileRemoveContents(fd);
  return rmdir(path) == 0 ? 0 : -1;
}

int64_t DirectorySize(const char* path) {
  DIR* dir = path != nullptr ? opendir(path) : nullptr;
  if (dir == nullptr) {
    fprintf(stderr, "Cannot open dir: %s\n", path != nullptr ? path : "(null)");
    return 0;
  }
  std::string prefix(path);
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  int64_t total = 0;
  while (struct dirent* entry = readdir(dir)) {
    std::string child = prefix + entry->d_name;
    struct stat st;
    // An entry that vanished or cannot be examined adds nothing, and the sum goes on.
    if (lstat(child.c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      total += static_cast<int64_t>(st.st_size);
    } else if (!FileIsDotOrDotDot(entry->d_name)) {
      // "." and ".." must be kept out here, or the recursion would never leave this directory. One
      // directory stream stays open for each level of depth.
      total += DirectorySize(child.c_str());
    }
  }
  closedir(dir);
  return total;
}

}  // namespace qtk
