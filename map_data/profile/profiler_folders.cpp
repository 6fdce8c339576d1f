#include "map_data/profile/profiler_folders.h"

#include <dirent.h>
#include <string.h>

#include <algorithm>

#include "map_data/base/data_log.h"
#include "map_data/profile/profile_data_types.h"
#include "qtk/file.h"

namespace data_profiler {

namespace {

constexpr const char* kFoldersTag = "data.model";
constexpr int64_t kFolderBytesPerMiB = 1048576;
constexpr int32_t kStoreModeUncounted = 2;

}  // namespace

std::vector<std::pair<std::string, bool>> listProfilerDirectory(const std::string& path) {
  std::vector<std::pair<std::string, bool>> entries;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return entries;
  while (struct dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    const std::string full = path + "/" + entry->d_name;
    entries.emplace_back(entry->d_name, qtk::IsDirectory(full.c_str()));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end());
  return entries;
}

void ProfilerFolders::ensure() {
  if (!folders_.empty() || host_ == nullptr) return;
  for (int32_t dataType = 1; dataType < kProfileDataTypeCount; ++dataType) {
    ProfilerFolderRecord record;
    if (!host_->folderOfDataType(dataType, record) || record.folderType == 0) continue;
    auto found = folders_.find(record.name);
    if (found != folders_.end()) {
      found->second.dataTypes.push_back(static_cast<uint8_t>(dataType));
      continue;
    }
    ProfilerFolderInfo info;
    info.dataTypes.push_back(static_cast<uint8_t>(dataType));
    info.fileIOType = getFileIOType(static_cast<uint32_t>(dataType));
    info.storeMode = record.storeMode;
    info.folderType = record.folderType;
    info.gcEnabled = record.gcEnabled;
    folders_.emplace(record.name, info);
  }
}

const ProfilerFolderInfo* ProfilerFolders::find(const std::string& name) const {
  auto found = folders_.find(name);
  return found != folders_.end() ? &found->second : nullptr;
}

int64_t ProfilerFolders::mebibytes(veld::IDataProvider* provider, bool gcOnly, bool excludeStoreMode2) {
  ensure();
  const std::string root = provider != nullptr && host_ != nullptr ? host_->renderCacheRoot(provider) : std::string();
  if (root.empty()) {
    DBL_LOG(data_engine::kDataLogInfo, kFoldersTag, "%lld", 0ll);
    return 0;
  }
  int64_t bytes = 0;
  for (const auto& entry : listProfilerDirectory(root)) {
    const ProfilerFolderInfo* folder = find(entry.first);
    if (folder == nullptr || !entry.second) continue;
    if (gcOnly && !folder->gcEnabled) continue;
    if (excludeStoreMode2 && folder->storeMode == kStoreModeUncounted) continue;
    bytes += qtk::DirectorySize((root + "/" + entry.first).c_str());
  }
  DBL_LOG(data_engine::kDataLogInfo, kFoldersTag, "%lld", static_cast<long long>(bytes));
  return bytes / kFolderBytesPerMiB;
}

}  // namespace data_profiler
