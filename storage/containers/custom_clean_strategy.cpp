#include "storage/containers/custom_clean_strategy.h"

#include <stdlib.h>

#include <algorithm>

#include "app/storage_log.h"
#include "storage/slice_tasks.h"

namespace orvo_app {

namespace {

constexpr char kStrategyTag[] = "store";
constexpr int32_t kSelectedModule = 64;

int64_t nodeTime(const FileNode* node) { return std::max(node->modifyTime, node->accessTime); }

// Regular files below `node` (a child that is not a directory counts as a
// file), depth first in child order.
void collectFiles(FileNode* node, std::vector<FileNode*>* out) {
  for (const auto& child : node->children) {
    if (child->isDir) {
      collectFiles(child.get(), out);
    } else {
      out->push_back(child.get());
    }
  }
}

BizFileInfo infoOf(const FileNode* node) {
  BizFileInfo info;
  info.path = scannedPath(node);
  info.module = kSelectedModule;
  info.external = false;
  info.isDir = node->isDir != 0;
  info.modifyTime = node->modifyTime;
  info.accessTime = node->accessTime;
  info.size = node->size;
  return info;
}

}  // namespace

CustomCleanStrategy::CustomCleanStrategy(std::function<int64_t()> appStart) : appStart_(std::move(appStart)) {}

std::vector<CustomCleanStrategy::Candidate> CustomCleanStrategy::applyRules(std::vector<Candidate> candidates,
                                                                            int64_t size, int64_t count,
                                                                            const CollectStrategy& s, bool topLevel) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
  const int64_t appStart = appStart_();
  const int64_t protectTime = appStart - std::max<int64_t>(s.recentTime, 0);
  const bool limitsUnset = s.maxSize < 0 && s.maxCount < 0;
  std::vector<Candidate> selected;
  size_t next = 0;  // candidates before it are selected

  // A floor is what the rules leave in place: a candidate may go when the
  // folder still holds at least the floor without it. A negative floor is
  // unset; the clean rule also treats a floor of 0 as unset (the same).
  auto underFloor = [&](const Candidate& c) {
    const int64_t sizeAfter = size - static_cast<int64_t>(c.node->size);
    const int64_t countAfter = count - c.count;
    return (s.minSize >= 0 && sizeAfter < s.minSize) || (s.minCount >= 0 && countAfter < s.minCount);
  };

  auto take = [&](const Candidate& c, const char* format) {
    size -= static_cast<int64_t>(c.node->size);
    count -= c.count;
    storageLog(kStorageLogInfo, kStrategyTag, __PRETTY_FUNCTION__, __LINE__, format, c.node->name.c_str(),
               static_cast<size_t>(size), static_cast<size_t>(count));
    selected.push_back(c);
  };

  if (s.flags & kStrategyClean) {
    if (limitsUnset) {
      storageLogError(
          kStrategyTag, __PRETTY_FUNCTION__, __LINE__, "%s",
          topLevel ? "[TC] TopLevel Clean- maxSize and maxCount < 0" : "[TC]  Clean- maxSize and maxCount < 0");
    } else if ((s.maxSize >= 0 && size > s.maxSize) || (s.maxCount >= 0 && count > s.maxCount)) {
      for (; next < candidates.size(); ++next) {
        const Candidate& c = candidates[next];
        if (c.time > protectTime || underFloor(c)) break;
        take(c, topLevel ? "[TC] TopLevel Clean- add : %s, current size: %zu, count: %zu"
                         : "[TC] clean- add : %s, current size: %zu, count: %zu");
      }
    }
  }
  if (s.flags & kStrategyLimit) {
    if (limitsUnset) {
      storageLogError(kStrategyTag, __PRETTY_FUNCTION__, __LINE__, "%s",
                      topLevel ? "[TC] TopLevel LRU- maxSize and maxCount < 0" : "[TC] LRU- maxSize and maxCount < 0");
    } else {
      for (; next < candidates.size(); ++next) {
        const Candidate& c = candidates[next];
        if (!topLevel) {
          storageLog(kStorageLogInfo, kStrategyTag, __PRETTY_FUNCTION__, __LINE__, "[TC] LRU- %s fileTime: %ld",
                     c.node->name.c_str(), static_cast<long>(c.time));
        }
        const bool exceeded = (s.maxSize >= 0 && size > s.maxSize) || (s.maxCount >= 0 && count > s.maxCount);
        if (!exceeded || underFloor(c) || c.time >= protectTime) break;
        take(c, topLevel ? "[TC] TopLevel LRU- add : %s, current size: %zu, count: %zu"
                         : "[TC] LRU- add : %s, current size: %zu, count: %zu");
      }
    }
  }
  if ((s.flags & kStrategyExpire) && s.expiredTime >= 0) {
    for (; next < candidates.size(); ++next) {
      const Candidate& c = candidates[next];
      if (!topLevel) {
        storageLog(kStorageLogInfo, kStrategyTag, __PRETTY_FUNCTION__, __LINE__, "[TC] OutDated- %s fileTime: %ld",
                   c.node->name.c_str(), static_cast<long>(c.time));
      }
      if (c.time >= appStart - s.expiredTime || underFloor(c) || c.time >= protectTime) break;
      take(c, topLevel ? "[TC] TopLevel OutDated- add : %s, current size: %zu, count: %zu"
                       : "[TC] OutDated- add : %s, current size: %zu, count: %zu");
    }
  }
  return selected;
}

void CustomCleanStrategy::filterFile(FileNode* node, const CollectStrategy& strategy, std::list<BizFileInfo>& out) {
  if (node == nullptr) return;
  ORVO_STORAGE_LOG(kStrategyTag, "[TC] filterFile - strategy condition: %zu; %d; %ld",
                   static_cast<size_t>(strategy.maxSize), static_cast<int>(strategy.maxCount),
                   static_cast<long>(strategy.expiredTime));
  ORVO_STORAGE_LOG(kStrategyTag, "[TC] filterFile - strategy falseCondition: %zu; %d; %ld",
                   static_cast<size_t>(strategy.minSize), static_cast<int>(strategy.minCount),
                   static_cast<long>(strategy.recentTime));
  ORVO_STORAGE_LOG(kStrategyTag, "[TC] filterFile - file_node : %s, size: %zu", node->name.c_str(),
                   static_cast<size_t>(node->size));
  std::vector<FileNode*> files;
  collectFiles(node, &files);
  if (files.empty()) return;
  std::vector<Candidate> candidates;
  candidates.reserve(files.size());
  for (FileNode* file : files) candidates.push_back(Candidate{file, 1, nodeTime(file)});
  ORVO_STORAGE_LOG(kStrategyTag, "[TC] filterFile - currentSize : %zu, currentCount: %zu",
                   static_cast<size_t>(node->size), files.size());
  const std::vector<Candidate> selected = applyRules(std::move(candidates), static_cast<int64_t>(node->size),
                                                     static_cast<int64_t>(files.size()), strategy, false);
  ORVO_STORAGE_LOG(kStrategyTag, "[TC] filter_res: %zu", selected.size());
  for (const Candidate& c : selected) {
    BizFileInfo info = infoOf(c.node);
    ORVO_STORAGE_LOG(kStrategyTag, "[TC] filter_res - node: %s, %zu", info.path.c_str(),
                     static_cast<size_t>(info.size));
    out.push_back(std::move(info));
  }
}

void CustomCleanStrategy::filterTopLevelFile(FiltOption option, FileNode* node, const CollectStrategy& strategy,
                                             std::list<BizFileInfo>& out) {
  if (option != FiltOption::kEachChild && option != FiltOption::kNodeItself) {
    storageLogError(kStrategyTag, __PRETTY_FUNCTION__, __LINE__, "unknown filter option %d", static_cast<int>(option));
    abort();
  }
  if (node == nullptr) return;
  ORVO_STORAGE_LOG(kStrategyTag, "[TC] TopLevel enter - filterTopLevelFile : %s, %zu", node->name.c_str(),
                   static_cast<size_t>(node->size));
  ORVO_STORAGE_LOG(kStrategyTag, "[TC] filterTopLevelFile - strategy condition: %zu; %d; %ld",
                   static_cast<size_t>(strategy.maxSize), static_cast<int>(strategy.maxCount),
                   static_cast<long>(strategy.expiredTime));
  ORVO_STORAGE_LOG(kStrategyTag, "[TC] filterTopLevelFile - strategy falseCondition: %zu; %d; %ld",
                   static_cast<size_t>(strategy.minSize), static_cast<int>(strategy.minCount),
                   static_cast<long>(strategy.recentTime));
  std::vector<FileNode*> units;
  if (option == FiltOption::kNodeItself) {
    units.push_back(node);
  } else {
    for (const auto& child : node->children) units.push_back(child.get());
  }
  if (units.empty()) return;
  std::vector<Candidate> candidates;
  int64_t total = 0;
  for (FileNode* unit : units) {
    Candidate c;
    c.node = unit;
    c.time = nodeTime(unit);
    if (unit->isDir) {
      std::vector<FileNode*> files;
      collectFiles(unit, &files);
      c.count = static_cast<int64_t>(files.size());
      for (FileNode* file : files) c.time = std::max(c.time, nodeTime(file));
    }
    total += c.count;
    candidates.push_back(c);
  }
  ORVO_STORAGE_LOG(kStrategyTag, "[TC] TopLevel enter - currentSize : %zu, currentCount: %zu",
                   static_cast<size_t>(node->size), static_cast<size_t>(total));
  for (const Candidate& c :
       applyRules(std::move(candidates), static_cast<int64_t>(node->size), total, strategy, true)) {
    out.push_back(infoOf(c.node));
  }
}

}  // namespace orvo_app
