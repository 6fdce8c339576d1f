#include "storage/containers/cache_container.h"

#include <cmath>
#include <limits>

#include "storage/space_monitor_config.h"

namespace orvo_app {

namespace {

constexpr double kBytesPerMebibyte = 1048576.0;
constexpr float kHoursPerDay = 24.0f;
constexpr float kMinutesPerHour = 60.0f;
constexpr float kSecondsPerMinute = 60.0f;
constexpr float kMillisecondsPerSecond = 1000.0f;
// A configured value this close to -1 means "no limit".
const float kNoneTolerance = std::ldexp(1.0f, -23);

bool isNone(float value) { return std::fabs(value + 1.0f) <= kNoneTolerance; }

// Truncates toward zero; values beyond the 64-bit range are clamped.
int64_t truncate64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

int64_t bytesOf(float mebibytes) {
  return isNone(mebibytes) ? -1 : truncate64(static_cast<double>(mebibytes) * kBytesPerMebibyte);
}

// Days to ms, in single precision as the configuration gives them.
int64_t msOf(float days) {
  if (isNone(days)) return -1;
  const float ms = days * kHoursPerDay * kMinutesPerHour * kSecondsPerMinute * kMillisecondsPerSecond;
  return truncate64(static_cast<double>(ms));
}

// Configuration strategy bits to collect-strategy bits.
constexpr int32_t kRowStrategyExpire = 0x1;
constexpr int32_t kRowStrategyClean = 0x2;
constexpr int32_t kRowStrategyLimit = 0x4;

}  // namespace

FileNode* FileNode::addChild(std::unique_ptr<FileNode> child) {
  child->parent = this;
  children.push_back(std::move(child));
  return children.back().get();
}

FileNode* findFileNode(FileNode* root, const std::string& relativePath) {
  if (root == nullptr || relativePath.empty()) return nullptr;
  FileNode* node = root;
  bool anyComponent = false;
  size_t start = 0;
  while (start < relativePath.size()) {
    size_t end = relativePath.find('/', start);
    if (end == std::string::npos) end = relativePath.size();
    if (end > start) {
      anyComponent = true;
      FileNode* next = nullptr;
      for (const std::unique_ptr<FileNode>& child : node->children) {
        if (child->name.size() == end - start && relativePath.compare(start, end - start, child->name) == 0) {
          next = child.get();
          break;
        }
      }
      if (next == nullptr) return nullptr;
      node = next;
    }
    start = end + 1;
  }
  return anyComponent ? node : nullptr;
}

CacheItem cacheItemFromRow(const gc_dir_config::ExcelCol& row) {
  CacheItem item;
  item.module = row.moduleToken;
  item.path = row.path;
  item.containerType = row.containerType;
  item.external = row.isExternal;
  item.useNdsBuild = row.encryptedRecord;
  item.encrypted = row.encryptedDb;
  item.flags = (row.forceThin ? kCacheItemForceThin : 0) | (row.onekeyClean ? kCacheItemCleanable : 0);
  uint64_t strategy = 0;
  if (row.strategy & kRowStrategyExpire) strategy |= kStrategyExpire;
  if (row.strategy & kRowStrategyClean) strategy |= kStrategyClean;
  if (row.strategy & kRowStrategyLimit) strategy |= kStrategyLimit;
  item.strategy.flags = strategy;
  item.strategy.maxSize = bytesOf(row.maxSize);
  item.strategy.maxCount = row.maxFileCount;
  item.strategy.expiredTime = msOf(row.maxDays);
  item.strategy.minSize = bytesOf(row.reservedSize);
  item.strategy.minCount = row.reservedFileCount;
  item.strategy.recentTime = msOf(row.reservedDays);
  item.strategy.topLevelFolder = row.isClearTopDirOnly;
  item.strategy.topLevelMode = row.kind;
  return item;
}

}  // namespace orvo_app
