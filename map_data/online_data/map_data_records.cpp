#include "map_data/online_data/map_data_records.h"

#include <algorithm>

namespace veld {
namespace mapdata {
namespace {

constexpr uint32_t kProfiledTypes[] = {1,  2,  4,  36, 37, 39, 54, 57, 58, 62, 63, 64, 65,
                                       66, 68, 69, 70, 71, 73, 74, 76, 83, 93, 94, 108};
constexpr uint32_t kProfiledRangeFirst = 110;
constexpr uint32_t kProfiledRangeLast = 118;

}  // namespace

bool isProfiledCacheType(uint32_t dataType) {
  if (dataType >= kProfiledRangeFirst && dataType <= kProfiledRangeLast) return true;
  return std::find(std::begin(kProfiledTypes), std::end(kProfiledTypes), dataType) != std::end(kProfiledTypes);
}

}  // namespace mapdata

namespace sd {

SDRequestConfig NormalizeRequestConfig(const SDRequestConfig& config) {
  SDRequestConfig out = config;
  out.baseIntervalMs = std::clamp(config.baseIntervalMs, kMinBaseIntervalMs, kMaxBaseIntervalMs);
  out.requestsPerStep = std::clamp(config.requestsPerStep, kMinRequestsPerStep, kMaxRequestsPerStep);
  out.maxCumulatedIntervalMs =
      std::clamp(config.maxCumulatedIntervalMs, kMinCumulatedIntervalMs, kMaxCumulatedIntervalMs);
  out.maxCumulatedIntervalMs = std::max<uint32_t>(out.maxCumulatedIntervalMs, out.baseIntervalMs);
  out.failuresBeforeRestraint =
      std::clamp(config.failuresBeforeRestraint, kMinFailuresBeforeRestraint, kMaxFailuresBeforeRestraint);
  out.restraintSeconds = std::clamp(config.restraintSeconds, kMinRestraintSeconds, kMaxRestraintSeconds);
  out.expiryTime = std::clamp(config.expiryTime, kMinExpiryMinutes, kMaxExpiryMinutes);
  out.priority = std::min(config.priority, kMaxPriority);
  return out;
}

}  // namespace sd

bool IsReadableQuery(const DataQueryParam& query) {
  // The tile service reports downloads to its online observers and calls
  // no per-request completion: a request that relies on one is refused
  // rather than left waiting for a call that never comes.
  if (query.completion) return false;
  return !query.datakeys.empty() ||
         std::find(std::begin(mapdata::kDataQueryKeylessTypes), std::end(mapdata::kDataQueryKeylessTypes),
                   query.dataType) != std::end(mapdata::kDataQueryKeylessTypes);
}
}  // namespace veld
