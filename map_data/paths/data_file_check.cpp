#include "map_data/paths/data_file_check.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>

#include <vector>

#include "map_data/base/data_log.h"
#include "map_data/paths/data_ur_file_name_helper.h"

namespace veld {

namespace {
constexpr const char* kTagDb = "init.db";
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
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos) return true;
  const std::string stem = file.substr(0, dot + 1);
  std::vector<std::string> companions;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.compare(0, stem.size(), stem) == 0) companions.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  for (const std::string& c : companions) {
    struct stat cs;
    if (lstat(c.c_str(), &cs) == 0 && !S_ISDIR(cs.st_mode)) remove(c.c_str());
  }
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

}  // namespace veld
