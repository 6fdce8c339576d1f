#include "map_base/core/util/trim_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace maco {

namespace {

// Serialises every trim of the process.
std::mutex& TrimMutex() {
  static std::mutex mutex;
  return mutex;
}

// Closes a directory stream when the scope ends.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The names of the regular files of `dir` that match `pattern`; links are
// not followed.
std::vector<std::string> MatchingFiles(DIR* dir, const char* pattern) {
  std::vector<std::string> names;
  const int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (fnmatch(pattern, entry->d_name, FNM_PERIOD) != 0) continue;
    struct stat info;
    if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    names.emplace_back(entry->d_name);
  }
  return names;
}

}  // namespace

int32_t TrimDirectory(const char* directory, int32_t maxCount, const char* pattern) {
  if (directory == nullptr || pattern == nullptr) return -1;
  std::lock_guard<std::mutex> lock(TrimMutex());
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory));
  if (!dir) return -1;
  std::vector<std::string> names = MatchingFiles(dir.get(), pattern);
  const size_t keep = maxCount > 0 ? static_cast<size_t>(maxCount) - 1 : 0;
  if (names.size() <= keep) return 0;
  std::sort(names.begin(), names.end());
  const int fd = dirfd(dir.get());
  int32_t deleted = 0;
  for (size_t i = 0; i < names.size() - keep; ++i) {
    // unlinkat without AT_REMOVEDIR never removes a directory, and removes a
    // link itself rather than what it points at, should the entry have been
    // replaced since it was listed.
    if (unlinkat(fd, names[i].c_str(), 0) == 0) ++deleted;
  }
  return deleted;
}

}  // namespace maco
