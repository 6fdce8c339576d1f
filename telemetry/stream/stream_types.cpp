#include "telemetry/stream/stream_types.h"

#include <inttypes.h>

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_services.h"

namespace orvo_stream {

namespace {

bool refuseStrategy(const char* cause) {
  ORVO_STREAM_LOG(kStreamLogSevere, "orvostream: checkOrvoStreamStrategy return false cause %s", cause);
  return false;
}

}  // namespace

bool checkOrvoStreamStrategy(const std::map<uint16_t, orvo_app::OrvoStreamStrategy>& strategies) {
  if (strategies.empty()) return refuseStrategy("streamStrategy is empty");
  for (const auto& entry : strategies) {
    const orvo_app::OrvoStreamStrategy& strategy = entry.second;
    if (strategy._flowLimitedPerMonth < strategy._flowLimitedPerDay) {
      return refuseStrategy("flowLimitedPerMonth < flowLimitedPerDay");
    }
    if (strategy._flowLimitedPerDay > kFlowLimitPerDayMax) {
      return refuseStrategy("flowLimitedPerDay > FLOW_LIMIT_PER_DAY_MAX");
    }
    if (strategy._flowLimitedPerMonth > kFlowLimitPerMonthMax) {
      return refuseStrategy("flowLimitedPerMonth > FLOW_LIMIT_PER_MONTH_MAX");
    }
    if (strategy._subTypeInfos.empty()) return refuseStrategy("subTypeInfos is empty");
    for (const orvo_app::OrvoStreamSubTypeStrategy& group : strategy._subTypeInfos) {
      if (group._subTypes.empty()) return refuseStrategy("subTypes is empty");
      if (group._fileMaxSize > group._cacheMaxSize) return refuseStrategy("fileMaxSize > cacheMaxSize");
      if (group._fileMaxSize > kFileMaxSize) return refuseStrategy("fileMaxSize > FILE_MAX_SIZE");
      if (group._cacheMaxSize > kCacheMaxSize) return refuseStrategy("cacheMaxSize > CACHE_MAX_SIZE");
    }
  }
  return true;
}

bool checkOrvoStreamUploadInfo(const orvo_app::OrvoStreamUploadInfo& info) {
  if (info._actionType == kUploadActionEnd) return true;
  if (info._beginTime >= info._endTime) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: checkOrvoStreamUploadInfo info._beginTime(%" PRIu64 ") >= info._endTime(%" PRIu64 ")",
                    info._beginTime, info._endTime);
    return false;
  }
  // Each message names the field it refuses.
  if (info._userId.length() > kMaxUserIdSize) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: checkOrvoStreamUploadInfo info._userId.length() > MAX_USERID_SIZE");
    return false;
  }
  if (info._naviId.length() > kMaxNaviIdSize) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: checkOrvoStreamUploadInfo info._naviId.length() > MAX_NAVIID_SIZE");
    return false;
  }
  return true;
}

}  // namespace orvo_stream
