#include "storage/file_status.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

namespace orvo_app {

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kNsPerMs = 1000000;
constexpr uint64_t kBlockSize = 512;
// Deepest directory nesting a measurement walks.
constexpr int kMaxMeasureDepth = 64;

int64_t toMs(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * kMsPerSecond + time.tv_nsec / kNsPerMs;
}

int64_t realTimeMs() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return toMs(now);
}

const int64_t gLoadTimeMs = realTimeMs();

uint64_t treeSize(const std::string& path, int depth) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return 0;
  if (S_ISREG(status.st_mode)) return static_cast<uint64_t>(status.st_blocks) * kBlockSize;
  if (!S_ISDIR(status.st_mode) || depth >= kMaxMeasureDepth) return 0;
  uint64_t total = 0;
  if (DIR* dir = opendir(path.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      total += treeSize(path + "/" + name, depth + 1);
    }
    closedir(dir);
  }
  return total;
}

}  // namespace

bool pathClimbsOut(const std::string& path) {
  if (!path.empty() && path[0] == '/') return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start == 2 && path.compare(start, 2, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

bool isRegularFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool fileStatus(const std::string& path, int64_t* modifyTime, int64_t* accessTime, uint64_t* size, bool* notFile,
                int* status) {
  struct stat info;
  const int result = stat(path.c_str(), &info);
  if (status != nullptr) *status = result;
  if (result != 0) return false;
  if (modifyTime != nullptr) *modifyTime = toMs(info.st_mtim);
  if (accessTime != nullptr) *accessTime = toMs(info.st_atim);
  const bool regular = S_ISREG(info.st_mode);
  if (regular && size != nullptr) *size = static_cast<uint64_t>(info.st_blocks) * kBlockSize;
  if (notFile != nullptr) *notFile = !regular;
  return true;
}

int64_t libraryLoadTimeMs() { return gLoadTimeMs; }

int64_t wallClockMs() { return realTimeMs(); }

void measurePath(const std::string& path, BizFileInfo* info) {
  info->modifyTime = 0;
  info->accessTime = 0;
  info->size = 0;
  bool notFile = false;
  if (!fileStatus(path, &info->modifyTime, &info->accessTime, &info->size, &notFile, nullptr)) return;
  info->isDir = notFile && isDirectory(path);
  if (info->isDir) info->size = treeSize(path, 0);
}

}  // namespace orvo_app
