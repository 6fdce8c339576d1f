// Upload scheduling of the log core: which upload items take part in a
// timing, the foreground floor of five seconds, uploads with explicit
// parameters, the traffic budget on mobile networks, and the two cloud
// configurations with the traffic map they give the uploader. Everything
// runs on the worker thread; the public operations only post.
#include <inttypes.h>

#include <set>
#include <utility>

#include "telemetry/rlq_cloud_config.h"
#include "telemetry/rlq_inner_log.h"
#include "telemetry/rlq_log_core.h"
#include "telemetry/rlq_roll_file.h"
#include "telemetry/rlq_services.h"
#include "telemetry/rlq_uploader.h"
#include "telemetry/rlq_util.h"

namespace rlq {

namespace {

// The four levels an upload without a name takes, in this order.
constexpr const char* kParamLevels[] = {"i", "w", "e", "f"};

bool takesPart(const UploadProperty& upload, int timing, uint32_t mask) {
  return (upload.timingMask & timing) != 0 && (upload.networkMask & mask) != 0;
}

}  // namespace

void LogCore::uploadTiming(int timing) {
  innerDebug("upload timing: %d", timing);
  post([this, timing] { doUploadTiming(timing); }, kSiteUploadTiming);
}

void LogCore::uploadPn(int timing) {
  innerDebug("UPLOADER upload pn timing: %d", timing);
  post([this, timing] { doUploadPn(timing); }, kSiteUploadPn);
}

void LogCore::uploadParam(const UploadParams& params) {
  innerDebug("UPLOADER upload startTime:%" PRIu64 ", endTime:%" PRIu64 ", maxSize:%" PRIu64 ", name:%s",
             params.startDate, params.endDate, params.maxSize, params.name.c_str());
  post([this, params] { doUploadParam(params); }, kSiteUploadParam);
}

void LogCore::applyRecordsConfig(const std::string& json) {
  if (json.empty()) return;
  post([this, json] { doApplyRecordsConfig(json); }, kSiteRecordsConfig);
}

void LogCore::applyPnConfig(const std::string& json) {
  if (json.empty()) return;
  post([this, json] { doApplyPnConfig(json); }, kSitePnConfig);
}

std::vector<std::string> LogCore::fetchUploadList(int timing, uint32_t mask) const {
  std::vector<std::string> names;
  if (records_ == nullptr) return names;
  for (const auto& l : records_->levels) {
    const LevelItem& level = l;
    if (takesPart(level.upload, timing, mask)) names.push_back(levelName(level.level));
  }
  for (const auto& g : records_->groups) {
    const GroupItem& group = g;
    const bool networkOk = (group.upload.networkMask & mask) != 0;
    innerDebug("UPLOADER group:%s, network mask:%d, current network:%d, isNetworkValid:%s", group.name.c_str(),
               group.upload.networkMask, static_cast<int>(mask), networkOk ? "true" : "false");
    if (takesPart(group.upload, timing, mask)) names.push_back(group.name);
    if (!networkOk) {
      innerDebug("UPLOADER fetchUploadList for group(%s), but network is not valid, network mask:%d, curNetwork:%d ",
                 group.name.c_str(), group.upload.networkMask, static_cast<int>(mask));
    }
  }
  return names;
}

void LogCore::doUploadTiming(int timing) {
  if (!isNetworkValid()) {
    innerDebug("UPLOADER UploadTiming network is not valid");
    return;
  }
  if (timing == kTimingForeground) {
    const int64_t t = now();
    if (t - lastForegroundRecords_ < kRealtimeSpacingUs) {
      innerDebug("UPLOADER rlq upload interval should more than 5 second, which triggered by foreground");
      return;
    }
    lastForegroundRecords_ = t;
  }
  const uint32_t mask = networkMask();
  std::set<std::string> names;
  for (std::string& n : fetchUploadList(timing, mask)) names.insert(std::move(n));
  if (timing == kTimingHostA) {
    for (std::string& n : fetchUploadList(kTimingRealtime, mask)) names.insert(std::move(n));
  }
  std::string joined;
  for (const std::string& n : names) joined += n + "; ";
  innerDebug("UPLOADER rlq item size:%zu", names.size());
  innerDebug("UPLOADER rlq items :%s", joined.c_str());
  for (const std::string& n : names) doUploadInner(n, false, false, 0, 0, 0);
}

void LogCore::doUploadPn(int timing) {
  if (!isNetworkValid()) {
    innerDebug("UPLOADER uploadPn timing network is not valid");
    return;
  }
  if (timing == kTimingForeground) {
    const int64_t t = now();
    if (t - lastForegroundPn_ < kRealtimeSpacingUs) {
      innerDebug("UPLOADER pn upload interval should more than 5 second, which triggered by foreground");
      return;
    }
    lastForegroundPn_ = t;
  }
  const uint32_t mask = networkMask();
  std::set<std::string> names;
  if (pn_ != nullptr) {
    for (const auto& p : pn_->items) {
      const PnItem& item = p;
      const char* name = pnLevelName(item.level);
      if (name[0] != '\0' && takesPart(item.upload, timing, mask)) names.insert(name);
    }
  }
  innerDebug("UPLOADER pn item size :%zu", names.size());
  for (const std::string& n : names) doUploadInner(n, false, true, 0, 0, 0);
}

void LogCore::doUploadParam(const UploadParams& params) {
  if (!isNetworkValid()) {
    innerDebug("UPLOADER uploadParam network is not valid");
    return;
  }
  if (!params.name.empty()) {
    doUploadInner(params.name, true, false, params.startDate, params.endDate, params.maxSize);
    return;
  }
  for (const char* level : kParamLevels) {
    doUploadInner(level, true, false, params.startDate, params.endDate, params.maxSize);
  }
}

void LogCore::doUploadInner(const std::string& name, bool includeStorage, bool isPn, uint64_t start, uint64_t end,
                            uint64_t maxSize) {
  innerDebug("UPLOADER doUploadInner name: %s", name.c_str());
  if (recordFiles_ == nullptr || uploader_ == nullptr) return;
  if (isUsingMobileTraffic() && maxSize == 0) {
    const uint64_t remain = uploader_->getRemainSize(name);
    innerDebug("UPLOADER %s remain size is %" PRIu64, name.c_str(), remain);
    if (remain == 0) return;
    maxSize = remain;
  }
  std::list<RollFileInfo> files;
  recordFiles_->fetch(name, &files, start, end, maxSize, false);
  if (includeStorage) recordFiles_->fetch(name + kStorageSuffix, &files, start, end, maxSize, false);
  if (files.empty()) {
    innerDebug("UPLOADER doUploadInner there is no file to upload for :%s", name.c_str());
    return;
  }
  std::vector<std::string> paths;
  std::string joined;
  for (const RollFileInfo& f : files) {
    paths.push_back(f.path);
    joined += "," + f.path;
  }
  innerDebug("UPLOADER fetch files for this :%s, files:%s", name.c_str(), joined.c_str());
  uploader_->upload(paths, name, includeStorage, isPn);
}

void LogCore::doApplyRecordsConfig(const std::string& json) {
  // A changed document replaces the earlier rules as a whole.
  if (records_ == nullptr || !parseCloudConfig(json, records_.get())) return;
  std::map<std::string, uint64_t> traffic;
  for (const auto& l : records_->levels) traffic.emplace(levelName(l.level), l.upload.size);
  for (const auto& g : records_->groups) traffic.emplace(g.name, g.upload.size);
  if (uploader_ != nullptr) uploader_->updateTrafficConfig(traffic);
}

void LogCore::doApplyPnConfig(const std::string& json) {
  if (pn_ == nullptr || !parsePnCloudConfig(json, pn_.get())) return;
  std::map<std::string, uint64_t> traffic;
  for (const auto& p : pn_->items) {
    const char* name = pnLevelName(p.level);
    if (name[0] == '\0') {
      innerError("fetchPnTrafficConfig pn level is empty");
      continue;
    }
    traffic.emplace(name, p.upload.size);
  }
  if (uploader_ != nullptr) uploader_->updateTrafficConfig(traffic);
}

}  // namespace rlq
