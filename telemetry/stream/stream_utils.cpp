#include "telemetry/stream/stream_utils.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <vector>

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_services.h"

namespace orvo_stream {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

bool isDotEntry(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& folder, const struct dirent* entry) {
  if (entry->d_type == DT_REG) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  struct stat st;
  return lstat((folder + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectoryEntry(const std::string& folder, const struct dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  return isDirectory(folder + "/" + entry->d_name);
}

}  // namespace

bool OrvoStreamUtils::getRecordFileList(const std::string& folder, std::set<std::string>& files) {
  Dir dir(opendir(folder.c_str()));
  if (!dir) {
    ORVO_STREAM_LOG(kStreamLogPost, "orvostream: Failed to getRecordFileList for open directory: %s failed\n",
                    folder.c_str());
    return false;
  }
  const size_t prefixLength = strlen(kStreamFilePrefix);
  while (const struct dirent* entry = readdir(dir.get())) {
    if (strncmp(entry->d_name, kStreamFilePrefix, prefixLength) != 0) continue;
    if (!isRegularFile(folder, entry)) continue;
    files.insert(folder + "/" + entry->d_name);
  }
  return true;
}

bool OrvoStreamUtils::getSubFolderList(const std::string& root, std::set<std::string>& folders) {
  Dir rootDir(opendir(root.c_str()));
  if (!rootDir) {
    ORVO_STREAM_LOG(kStreamLogPost, "orvostream: Failed to open root directory : %s\n", root.c_str());
    return false;
  }
  std::vector<std::string> firstLevel;
  while (const struct dirent* entry = readdir(rootDir.get())) {
    if (isDotEntry(entry->d_name) || !isDirectoryEntry(root, entry)) continue;
    firstLevel.push_back(root + "/" + entry->d_name);
  }
  for (const std::string& mainFolder : firstLevel) {
    Dir dir(opendir(mainFolder.c_str()));
    if (!dir) {
      ORVO_STREAM_LOG(kStreamLogPost, "orvostream: Failed to open mainTypeDirectory : %s\n", mainFolder.c_str());
      return false;
    }
    while (const struct dirent* entry = readdir(dir.get())) {
      if (isDotEntry(entry->d_name) || !isDirectoryEntry(mainFolder, entry)) continue;
      folders.insert(mainFolder + "/" + entry->d_name);
    }
  }
  return true;
}

bool OrvoStreamUtils::fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t OrvoStreamUtils::getFileSize(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    ORVO_STREAM_LOG(kStreamLogPost, "orvostream: Failed to lstat(%s)\n", path.c_str());
    return 0;
  }
  return st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
}

int OrvoStreamUtils::prepareDir(const char* path) {
  struct stat st;
  if (lstat(path, &st) == 0) return 0;
  if (errno != ENOENT) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: Failed to lstat(%s): %s", path, strerror(errno));
    return -1;
  }
  if (mkdir(path, kStreamDirMode) == 0 || errno == EEXIST) return 0;
  ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: Failed to mkdir(%s): %s", path, strerror(errno));
  return -1;
}

bool OrvoStreamUtils::prepareDirs(const std::string& path) {
  std::vector<std::string> missing;
  std::string current = path;
  while (!current.empty() && !isDirectory(current)) {
    missing.push_back(current);
    const size_t slash = current.find_last_of("/\\");
    if (slash == std::string::npos) break;
    current = current.substr(0, slash);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (prepareDir(it->c_str()) != 0) return false;
  }
  return true;
}

uint64_t OrvoStreamUtils::getFileTimeFromName(const std::string& name) {
  const size_t underscore = name.rfind('_');
  if (underscore == std::string::npos) return 0;
  const size_t dot = name.find('.', underscore + 1);
  if (dot == std::string::npos || dot == underscore + 1) return 0;
  uint64_t value = 0;
  size_t i = underscore + 1;
  if (name[i] < '0' || name[i] > '9') return 0;
  for (; i < dot && name[i] >= '0' && name[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(name[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

std::string OrvoStreamUtils::baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace orvo_stream
