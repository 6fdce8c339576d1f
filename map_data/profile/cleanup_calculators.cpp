#include "map_data/profile/cleanup_calculators.h"

#include <algorithm>
#include <cmath>

#include "map_data/base/data_log.h"

namespace veld {
namespace mapdata {

namespace {

constexpr const char* kCalculatorTag = "data.model";
constexpr float kWeightEpsilon = 1e-6f;
constexpr float kSizelessWeight = 0.01f;
constexpr float kEvenShare = 0.5f;

}  // namespace

void UserDataWeightCalculator::updateUserWeight(CleanupTable& table, int32_t days) {
  if (days < kMinFrequencyDays) {
    DBL_LOG(data_engine::kDataLogWarning, kCalculatorTag, "invalid days parameter: %d, use default 1", days);
    days = kMinFrequencyDays;
  } else if (days > kMaxFrequencyDays) {
    DBL_LOG(data_engine::kDataLogWarning, kCalculatorTag, "days parameter too large: %d, limit to 30", days);
    days = kMaxFrequencyDays;
  }
  UserFrequencyTable frequencies;
  if (source_) source_(days, frequencies);
  float sum = 0;
  for (const auto& entry : frequencies) sum += entry.second.frequency;
  if (sum <= 0) {
    DBL_LOG(data_engine::kDataLogWarning, kCalculatorTag, "total frequency is 0, use equal weight for all types");
    if (table.empty()) return;
    const float share = 1.0f / static_cast<float>(table.size());
    for (auto& entry : table) entry.second.userWeight = share;
    return;
  }
  for (const auto& entry : frequencies) {
    auto found = table.find(static_cast<uint32_t>(entry.first));
    if (found == table.end()) {
      DBL_LOG(data_engine::kDataLogInfo, kCalculatorTag, "not find type = %d", entry.first);
      continue;
    }
    found->second.userWeight = entry.second.frequency / sum;
    DBL_LOG(data_engine::kDataLogInfo, kCalculatorTag, "type=%d,weight=%f", entry.first, found->second.userWeight);
  }
}

void DataTypeWeightCalculator::updateDataTypeWeightNormalized(CleanupTable& table) {
  if (table.empty()) return;
  int32_t maxPriority = table.begin()->second.priority;
  int32_t minPriority = maxPriority;
  bool anySize = false;
  int64_t maxSize = 0;
  int64_t minSize = 0;
  for (const auto& entry : table) {
    maxPriority = std::max(maxPriority, entry.second.priority);
    minPriority = std::min(minPriority, entry.second.priority);
    const int64_t size = entry.second.currentSize;
    if (size <= 0) continue;
    maxSize = anySize ? std::max(maxSize, size) : size;
    minSize = anySize ? std::min(minSize, size) : size;
    anySize = true;
  }

  struct Terms {
    float size;
    float priority;
  };
  std::map<uint32_t, Terms> terms;
  float sum = 0;
  for (auto& entry : table) {
    CacheDataTypeCleanupInfo& info = entry.second;
    float normalizedSize = 0;
    if (anySize && info.currentSize >= 1) {
      normalizedSize = maxSize > minSize
                           ? static_cast<float>(info.currentSize - minSize) / static_cast<float>(maxSize - minSize)
                           : kEvenShare;
    }
    const float normalizedPriority = maxPriority > minPriority ? static_cast<float>(info.priority - minPriority) /
                                                                     static_cast<float>(maxPriority - minPriority)
                                                               : kEvenShare;
    if (info.currentSize < 1) {
      info.weight = kSizelessWeight;
    } else {
      float weight = beta_ * normalizedSize;
      weight += alpha_ * info.userWeight;
      weight += gamma_ * normalizedPriority;
      info.weight = weight;
    }
    terms[entry.first] = Terms{normalizedSize, normalizedPriority};
    sum += info.weight;
  }
  if (sum > 0) {
    for (auto& entry : table) {
      CacheDataTypeCleanupInfo& info = entry.second;
      info.weight /= sum;
      DBL_LOG(data_engine::kDataLogInfo, kCalculatorTag,
              "type=%d,weight=%f,userWeight=%f,normalizedSize=%f,normalizedPriority=%f", info.dataType, info.weight,
              info.userWeight, terms[entry.first].size, terms[entry.first].priority);
    }
    return;
  }
  const float share = 1.0f / static_cast<float>(table.size());
  for (auto& entry : table) {
    entry.second.weight = share;
    DBL_LOG(data_engine::kDataLogInfo, kCalculatorTag, "type=%d,weight=%f (average)", entry.second.dataType, share);
  }
}

void DataTypeCleanupCalculator::calculatorCleanup(int64_t threshold, CleanupTable& table) {
  DBL_LOG(data_engine::kDataLogInfo, kCalculatorTag, "threshold=%lld", static_cast<long long>(threshold));
  for (auto& entry : table) {
    CacheDataTypeCleanupInfo& info = entry.second;
    if (std::fabs(info.weight) < kWeightEpsilon || info.currentSize == 0) {
      info.cleanSize = 0;
    } else {
      const int64_t share = static_cast<int64_t>(info.weight * static_cast<float>(threshold));
      const int64_t keep = std::min(info.currentSize, share);
      info.keepSize = keep;
      info.cleanSize = info.currentSize - keep;
    }
    DBL_LOG(data_engine::kDataLogInfo, kCalculatorTag, "type=%d,weight=%f,current size=%lld,clean size=%lld",
            info.dataType, info.weight, static_cast<long long>(info.currentSize),
            static_cast<long long>(info.cleanSize));
  }
}

float LossCalculator::calculateLoss(int64_t actualDisk, int64_t totalDisk, int64_t actualTraffic, int64_t totalTraffic,
                                    int32_t interval, float hitRatio) const {
  (void)interval;
  const float traffic = totalTraffic != 0 ? static_cast<float>(actualTraffic) / static_cast<float>(totalTraffic) : 0.0f;
  const float disk = totalDisk != 0 ? static_cast<float>(actualDisk) / static_cast<float>(totalDisk) : 0.0f;
  return kTrafficWeight * traffic + kDiskWeight * disk + kMissWeight * (1.0f - hitRatio);
}

}  // namespace mapdata
}  // namespace veld
