/*
 * Measures a scanned render folder and works out what a cleaning or a garbage collection could
 * free; it deletes nothing itself. setCacheItems supplies the folder's path and size limit, and
 * both strategy methods start with scanFirstItem, which finds the folder in the scanned tree and
 * lists the directories no record names. They then match the remaining directories to the
 * configuration records by name and add up sizes. mutex_ stays held through the whole measurement,
 * because the scan result points into items_. Lists and some sums in the info are appended to, so
 * each run needs a fresh one.
 */
#include "map_data/provider/render_storage_strategy.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/provider/render_storage_config.h"
#include "map_data/provider/render_storage_tables.h"
#include "qtk/clock.h"
#include "storage/slice_tasks.h"

namespace data_engine {

namespace {

constexpr const char* kRenderPathMark = "render";
constexpr const char* kVersionMark = "_v";
constexpr const char* kStoreSuffix = ".kpz";
constexpr int64_t kMsPerHour = 3600000;

// Taking the later time keeps a recently written file from looking old on a volume that does not
// update access times.
int64_t LaterUse(const orvo_app::FileNode& node) { return std::max(node.modifyTime, node.accessTime); }

int64_t NodeSize(const orvo_app::FileNode* node) { return static_cast<int64_t>(node->size); }

// Looks at direct children only and needs an exact, case-sensitive match.
orvo_app::FileNode* ChildNamed(orvo_app::FileNode* folder, const std::string& name) {
  for (const std::unique_ptr<orvo_app::FileNode>& child : folder->children) {
    if (child->name == name) return child.get();
  }
  return nullptr;
}

// Whether `name` ends in "_v<version>.kpz" with only digits between.
bool HasStoreVersion(const std::string& name, int32_t version) {
  // Searching from the end makes the last mark count. In "a_v12.kpz" the mark is at 1 and the
  // suffix at 5, so the digits at 3 and 4 give 12.
  const size_t suffix = name.rfind(kStoreSuffix);
  const size_t mark = name.rfind(kVersionMark);
  if (suffix == std::string::npos || mark == std::string::npos) return false;
  if (suffix + strlen(kStoreSuffix) != name.size() || mark >= suffix) return false;
  const size_t first = mark + strlen(kVersionMark);
  if (first == suffix) return false;
  int64_t value = 0;
  for (size_t i = first; i < suffix; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    // The limit test after each digit also keeps this product within 64 bits, however long the
    // name is.
    value = value * 10 + (name[i] - '0');
    // More digits than any version has: not this version.
    if (value > INT32_MAX) return false;
  }
  return value == version;
}

// The percentage of the collectable bytes that are over the target, clamped
// to 10..90; 0 when nothing is over.
int32_t RatioOf(int64_t over, int64_t collectable) {
  if (over < 1) return 0;
  // Bytes are over the target but none are collectable; this also avoids a division by zero.
  if (collectable <= 0) return kRenderGcRatioMax;
  // The fraction is cut off before clamping: 250 over of 1000 collectable gives 25, while 50 of
  // 1000 gives 5 and is raised to 10.
  const int32_t ratio = static_cast<int32_t>(static_cast<float>(over) / static_cast<float>(collectable) * 100.0f);
  return std::min(std::max(ratio, kRenderGcRatioMin), kRenderGcRatioMax);
}

}  // namespace

// A null config falls back to the process's manager and an empty clock to the wall clock. The
// clock must give milliseconds on the same scale as the file times, since isInvalidFile subtracts
// one from the other.
RenderStorageStrategy::RenderStorageStrategy(RenderStorageConfigManager* config, Clock now)
    : config_(config != nullptr ? config : &RenderStorageConfigManager::getInstance()),
      now_(now ? std::move(now) : Clock([]() { return qtk::WallClockMillis(); })) {}

void RenderStorageStrategy::setCacheItems(const std::vector<orvo_app::CacheItem>& items) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.clear();
  // One entry is always present after this call, even if no path matches; it is then a default
  // item.
  items_.emplace_back();
  for (const orvo_app::CacheItem& item : items) {
    // The mark may stand anywhere in the path, and the last matching item wins.
    if (item.path.find(kRenderPathMark) != std::string::npos) items_.front() = item;
  }
}

std::vector<orvo_app::CacheItem> RenderStorageStrategy::getCacheItems() {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_;
}

// The tests run in the order size, age, name, and the first that fails the file decides.
bool RenderStorageStrategy::isInvalidFile(const orvo_app::FileNode& file, int64_t nowMs,
                                          const RenderStorageKindConfig& record) {
  // A file of exactly the limit is kept: with 10 MB, 10485760 bytes pass and one more does not.
  if (record.maxFileSizeMB != -1 && static_cast<int64_t>(record.maxFileSizeMB) * kBytesPerMiB < NodeSize(&file)) {
    return true;
  }
  // A limit of 24 hours is 86400000 ms. A time of use in the future gives a negative age, which
  // does not expire under a limit of 0 or more.
  if (record.expireHours != -1 && static_cast<int64_t>(record.expireHours) * kMsPerHour < nowMs - LaterUse(file)) {
    return true;
  }
  if (record.fileVersion >= 1) return !HasStoreVersion(file.name, record.fileVersion);
  return false;
}

// With preferExternal the external tree is taken whenever it exists; otherwise it only stands in
// for a missing root. One tree is searched, never both.
orvo_app::FileNode* RenderStorageStrategy::findRenderFolder(orvo_app::FileNode* root, orvo_app::FileNode* externalRoot,
                                                            const RenderStrategyInfo& info, const std::string& path,
                                                            bool* isExternal) {
  *isExternal =
      info.preferExternal ? (externalRoot != nullptr || root == nullptr) : (externalRoot != nullptr && root == nullptr);
  return orvo_app::findFileNode(*isExternal ? externalRoot : root, path);
}

int64_t RenderStorageStrategy::collectInvalidDirs(orvo_app::FileNode* renderFolder, RenderStrategyInfo& info) {
  const std::vector<std::pair<uint32_t, RenderStorageKindConfig>> records = config_->getAllConfigs();
  int64_t total = 0;
  for (const std::unique_ptr<orvo_app::FileNode>& child : renderFolder->children) {
    if (child->isDir == 0) continue;
    // A "_temp" directory left by removeTempFolders counts as invalid too, unless a record bears
    // that very name.
    const bool known = std::any_of(records.begin(), records.end(),
                                   [&child](const auto& record) { return record.second.name == child->name; });
    if (known) continue;
    info.invalidDirs.push_back(orvo_app::scannedPath(child.get()));
    total += NodeSize(child.get());
  }
  return total;
}

RenderStorageStrategy::FirstItemScan RenderStorageStrategy::scanFirstItem(orvo_app::FileNode* root,
                                                                          orvo_app::FileNode* externalRoot,
                                                                          RenderStrategyInfo& info) {
  FirstItemScan scan;
  // The lock moves out with the result and is released when the caller's scan ends. Until then the
  // caller must not call a method that locks mutex_, as a std::mutex cannot be taken twice by one
  // thread.
  scan.lock = std::unique_lock<std::mutex>(mutex_);
  if (items_.empty()) {
    DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "cache item no find");
    return scan;
  }
  scan.item = &items_.front();
  scan.folder = findRenderFolder(root, externalRoot, info, scan.item->path, &scan.isExternal);
  if (scan.folder == nullptr) {
    DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "render node no find:%s", scan.item->path.c_str());
    return scan;
  }
  info.invalidDirsSize = collectInvalidDirs(scan.folder, info);
  return scan;
}

// Returns false without touching the info when there is no item or no render folder.
bool RenderStorageStrategy::makeCleanStrategyInfo(orvo_app::FileNode* root, orvo_app::FileNode* externalRoot,
                                                  RenderStrategyInfo& info) {
  const FirstItemScan scan = scanFirstItem(root, externalRoot, info);
  if (scan.folder == nullptr) return false;
  orvo_app::FileNode* folder = scan.folder;
  int64_t total = info.invalidDirsSize;
  int64_t clean = info.invalidDirsSize;
  for (const auto& record : config_->getAllConfigs()) {
    const orvo_app::FileNode* dir = ChildNamed(folder, record.second.name);
    if (dir == nullptr) continue;
    total += NodeSize(dir);
    // Directories of kinds exempt from cleaning count in the total only, so the difference between
    // the two sums is what a cleaning leaves behind.
    if (record.second.cleanEnabled) clean += NodeSize(dir);
  }
  DBL_LOG(kDataLogInfo, kRenderCacheLogTag,
          "isExternal:%d,curTotalSize=%lld,estimateSize=%lld,curSizeinvalidFolds=%lld,renderRootNode=%p",
          scan.isExternal ? 1 : 0, static_cast<long long>(total), static_cast<long long>(clean),
          static_cast<long long>(info.invalidDirsSize), static_cast<void*>(folder));
  info.curTotalSize = total;
  info.expectSizeAfterGC = scan.item->strategy.maxSize;
  info.cleanEstimateSize = clean;
  return true;
}

bool RenderStorageStrategy::makeGCStrategyInfo(orvo_app::FileNode* root, orvo_app::FileNode* externalRoot,
                                               RenderStrategyInfo& info) {
  const FirstItemScan scan = scanFirstItem(root, externalRoot, info);
  if (scan.folder == nullptr) return false;
  orvo_app::FileNode* folder = scan.folder;
  const int64_t expect = scan.item->strategy.maxSize;
  DBL_LOG(kDataLogInfo, kRenderModelLogTag, "expectSizeAfterGC=%lld", static_cast<long long>(expect));

  // Read once, so that all files are judged against the same moment.
  const int64_t now = now_();
  int64_t total = info.invalidDirsSize;
  int64_t estimate = info.invalidDirsSize;
  int64_t min = 0;
  for (const auto& entry : config_->getAllConfigs()) {
    const int32_t kind = static_cast<int32_t>(entry.first);
    const RenderStorageKindConfig& record = entry.second;
    orvo_app::FileNode* dir = ChildNamed(folder, record.name);
    if (dir == nullptr) continue;
    total += NodeSize(dir);
    for (const std::unique_ptr<orvo_app::FileNode>& file : dir->children) {
      // Tested before gcEnabled, so an invalid file is listed even in a kind that is not
      // collected, and no file lands in both lists.
      if (isInvalidFile(*file, now, record)) {
        info.invalidFiles.push_back(veld::RenderFileInfo{orvo_app::scannedPath(file.get()), kind});
        info.invalidSize += NodeSize(file.get());
      } else if (record.gcEnabled) {
        RenderSubFloderInfo sub;
        sub.folderType = kind;
        sub.path = orvo_app::scannedPath(file.get());
        sub.size = NodeSize(file.get());
        // The time of use goes from milliseconds to seconds here, while keepTime below stays in
        // milliseconds.
        sub.lastUse = LaterUse(*file) / kMsPerSecond;
        sub.keepTime = record.keepTimeMs;
        DBL_LOG(kDataLogInfo, kRenderModelLogTag, "folderType=%d, filePath=%s", kind, sub.path.c_str());
        info.subFolders[kind].push_back(std::move(sub));
      }
    }
    // Each directory goes whole into either the estimate or the minimum, so the two always add up
    // to the total.
    if (record.gcEnabled) {
      estimate += NodeSize(dir);
    } else {
      // Non-empty temporary directories are reported as ignored but still count towards the
      // minimum.
      if (record.storeMode == kStoreModeTemporary && dir->isDir != 0 && dir->size != 0) {
        info.ignoreSize += NodeSize(dir);
        info.ignoreDirs.push_back(orvo_app::scannedPath(dir));
      }
      min += NodeSize(dir);
    }
  }
  DBL_LOG(kDataLogInfo, kRenderCacheLogTag,
          "isExternal:%d,curTotalSize=%lld,estimateSize=%lld,expectSizeAfterGC=%lld,minSizeAfterGC=%lld,"
          "invalidSize:%lld,curSizeinvalidFolds:%lld,renderRootNode:%p",
          scan.isExternal ? 1 : 0, static_cast<long long>(total), static_cast<long long>(estimate),
          static_cast<long long>(expect), static_cast<long long>(min), static_cast<long long>(info.invalidSize),
          static_cast<long long>(info.invalidDirsSize), static_cast<void*>(folder));
  info.gcEstimateSize = estimate;
  info.curTotalSize = total;
  info.expectSizeAfterGC = expect;
  info.minSizeAfterGC = min;
  info.ratioSizeGC = 0;
  // Already within the limit: the ratio stays 0, but the invalid files and directories found
  // remain listed.
  if (expect >= total) return true;
  // The target cannot go below what is never collected. The excess then equals the collectable
  // bytes, and RatioOf gives its maximum if there are any.
  if (expect < min) info.expectSizeAfterGC = min;
  // Invalid data is subtracted first, as its removal already counts towards the target. With total
  // 1000, target 600, minimum 100 and 50 each of invalid files and directories, 300 are over and
  // 800 collectable, giving 37.
  const int64_t over = total - info.expectSizeAfterGC - (info.invalidSize + info.invalidDirsSize);
  info.ratioSizeGC = RatioOf(over, total - info.invalidDirsSize - (min + info.invalidSize));
  return true;
}

// The path is copied under mutex_, which is released before the configuration is read. Without a
// path the result holds bare directory names.
std::vector<std::string> RenderStorageStrategy::getCacheFolders() {
  std::string root;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!items_.empty()) root = items_.front().path;
  }
  if (!root.empty() && root.back() != '/') root.push_back('/');
  std::vector<std::string> folders;
  for (const auto& entry : config_->getAllConfigs()) {
    // The source kind is left out whatever its flags say.
    if (entry.first == static_cast<uint32_t>(kFolderKindSource)) continue;
    if (entry.second.cleanEnabled || entry.second.gcEnabled) folders.push_back(root + entry.second.name);
  }
  DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "renderSubFolders:%d", static_cast<int>(folders.size()));
  return folders;
}

}  // namespace data_engine
