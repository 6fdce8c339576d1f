#include "map_data/paths/data_file_check.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "map_data/base/data_log.h"
#include "map_data/paths/data_ur_file_name_helper.h"

namespace veld {

namespace {

constexpr const char* kTagDb = "init.db";
// Suffixes of a store file's companions: the rollback journal (SQLite's, or
// the compressing layer's block journal), the write-ahead log and its
// shared-memory index, each after the whole file name.
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// Deletes the companions of the store file `path`: never a directory, never
// another file that merely shares its stem.
void removeCompanions(const std::string& path) {
  for (const char* suffix : kCompanionSuffixes) {
    const std::string companion = path + suffix;
    struct stat st;
    if (lstat(companion.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(companion.c_str());
  }
}

}  // namespace

bool removeLargeFile(const std::string& path, uint64_t maxSize, const CloseHandlesFn& closeHandles) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size <= maxSize) return false;
  DBL_LOG(data_engine::kDataLogError, kTagDb, "delete online file %s, size=%llu", path.c_str(),
          static_cast<unsigned long long>(size));
  if (closeHandles) closeHandles(path);
  remove(path.c_str());
  removeCompanions(path);
  return true;
}

bool checkAndRemoveLargeData(DataURFileNameHelper& names, int32_t dataType, uint64_t maxSize,
                             const CloseHandlesFn& closeHandles) {
  std::string path;
  bool exists = false;
  names.getURFileName(path, 0, dataType, exists, false, false, 0, nullptr, false);
  if (!exists) return false;
  return removeLargeFile(path, maxSize, closeHandles);
}

std::vector<std::string> filesSharingStem(const std::string& path) {
  std::vector<std::string> files;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return files;
  const std::string stem = name.substr(0, dot + 1);
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return files;
  while (const dirent* entry = readdir(listing)) {
    if (strncmp(entry->d_name, stem.c_str(), stem.size()) == 0) files.push_back(dir + "/" + entry->d_name);
  }
  closedir(listing);
  return files;
}

}  // namespace veld
