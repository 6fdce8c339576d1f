#include "telemetry/stream/stream_workspace.h"

#include <inttypes.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_file.h"
#include "telemetry/stream/stream_services.h"
#include "telemetry/stream/stream_utils.h"

namespace orvo_stream {

namespace {

// now - start, 0 when the clock went back behind the start.
uint64_t elapsedSince(uint64_t now, uint64_t start) { return now >= start ? now - start : 0; }

}  // namespace

OrvoStreamWorkspace::OrvoStreamWorkspace(StreamClock clock)
    : clock_(clock ? std::move(clock) : StreamClock(streamWallClockMicros)) {}

bool OrvoStreamWorkspace::post(std::function<void()> task) {
  return postTask(std::make_unique<orvo_app::FunctionTask>(std::move(task)));
}

bool OrvoStreamWorkspace::postTask(std::unique_ptr<orvo_app::IWorkHandler> task) {
  if (!postHandler(task.get())) return false;
  task.release();  // the thread owns the task now; it deletes itself
  return true;
}

bool OrvoStreamWorkspace::postHandler(orvo_app::IWorkHandler* task) {
  if (thread_ == nullptr) {
    ORVO_STREAM_LOG(kStreamLogPost, "POST_ORVOSTREAM_MESSAGE failed cause message thread is null");
    return false;
  }
  if (streamStatus() == kStatusStopped) {
    ORVO_STREAM_LOG(kStreamLogPost, "POST_ORVOSTREAM_MESSAGE failed cause s_orvoStreamManager is stopped");
    return false;
  }
  return thread_->post(task);
}

// ---- strategies --------------------------------------------------------------

void OrvoStreamWorkspace::updateOrvoStreamUserParams(
    const std::map<uint16_t, orvo_app::OrvoStreamStrategy>& strategies) {
  for (const auto& entry : strategies) {
    const uint16_t mainType = entry.first;
    if (entry.second._subTypeInfos.empty()) {
      ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: OrvoStreamUserParams is error cause maintype:%d subtype is empty",
                      mainType);
      continue;
    }
    for (auto it = groups_.begin(); it != groups_.end();) {
      it = streamKeyMainType(it->first) == mainType ? groups_.erase(it) : std::next(it);
    }
    orvo_app::OrvoStreamStrategy& stored = strategies_[mainType];
    stored = entry.second;
    if (stored._folderName.empty()) stored._folderName = std::to_string(mainType);
    // Scans key their lists by `_mainType`: the map's key, so that a strategy
    // that left the field unset is not listed under main type 0.
    stored._mainType = mainType;
    for (const orvo_app::OrvoStreamSubTypeStrategy& group : stored._subTypeInfos) {
      for (uint16_t subType : group._subTypes) groups_[streamKey(mainType, subType)] = &group;
    }
  }
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: updateOrvoStreamUserParams is called");
}

std::vector<uint16_t> OrvoStreamWorkspace::strategyMainTypes() const {
  std::vector<uint16_t> types;
  for (const auto& entry : strategies_) types.push_back(entry.first);
  std::sort(types.begin(), types.end());
  return types;
}

const orvo_app::OrvoStreamStrategy* OrvoStreamWorkspace::getOrvoStreamStrategy(uint16_t mainType) const {
  auto it = strategies_.find(mainType);
  return it == strategies_.end() ? nullptr : &it->second;
}

const orvo_app::OrvoStreamSubTypeStrategy* OrvoStreamWorkspace::getOrvoStreamSubTypeStrategy(uint16_t mainType,
                                                                                             uint16_t subType) const {
  auto it = groups_.find(streamKey(mainType, subType));
  return it == groups_.end() ? nullptr : it->second;
}

bool OrvoStreamWorkspace::canRecord(uint16_t mainType, uint16_t subType) const {
  return cloudConfig_._canRecord && getOrvoStreamSubTypeStrategy(mainType, subType) != nullptr;
}

std::string OrvoStreamWorkspace::groupFolder(uint16_t mainType, uint16_t subType) const {
  const orvo_app::OrvoStreamStrategy* strategy = getOrvoStreamStrategy(mainType);
  const orvo_app::OrvoStreamSubTypeStrategy* group = getOrvoStreamSubTypeStrategy(mainType, subType);
  if (strategy == nullptr || group == nullptr || group->_subTypes.empty()) return std::string();
  return rootFolder_ + "/" + strategy->_folderName + "/" + std::to_string(*group->_subTypes.begin());
}

// ---- file lists --------------------------------------------------------------

void OrvoStreamWorkspace::addOrvoStreamFileInfo(uint16_t mainType, uint16_t subType, const OrvoStreamFileInfo& info) {
  fileLists_[streamKey(mainType, subType)][info._time] = info;
  post([this, mainType, subType] {
    if (uploadTrigger_ != nullptr) uploadTrigger_->autoUpload(mainType, subType, kTriggerFileListed);
  });
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: addOrvoStreamFileInfo maintype :%u, subtype :%u, file path:%s", mainType,
                  subType, info._path.c_str());
}

void OrvoStreamWorkspace::removeOrvoStreamFileInfo(uint16_t mainType, uint16_t subType, const OrvoStreamFileInfo& info,
                                                   bool deleteFile) {
  auto list = fileLists_.find(streamKey(mainType, subType));
  if (list == fileLists_.end()) return;
  auto it = list->second.find(info._time);
  if (it == list->second.end()) return;
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: removeOrvoStreamFileInfo file is :%s, removeFile is :%d",
                  it->second._path.c_str(), deleteFile ? 1 : 0);
  if (deleteFile) remove(it->second._path.c_str());
  list->second.erase(it);
}

void OrvoStreamWorkspace::moveOrvoStreamFileInfoToTrash(uint16_t mainType, uint16_t subType,
                                                        const OrvoStreamFileInfo& info) {
  const std::string trash = rootFolder_ + "/" + kTrashFolderName;
  OrvoStreamUtils::prepareDirs(trash);
  auto list = fileLists_.find(streamKey(mainType, subType));
  if (list == fileLists_.end()) return;
  auto it = list->second.find(info._time);
  if (it == list->second.end()) return;
  const std::string path = it->second._path;
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: moveOrvoStreamFileInfoToTrash file is :%s", path.c_str());
  std::set<std::string> trashFiles;
  OrvoStreamUtils::getRecordFileList(trash, trashFiles);
  while (trashFiles.size() > kTrashMaxCount) {
    ORVO_STREAM_LOG(kStreamLogInfo,
                    "orvostream: moveOrvoStreamFileInfoToTrash rashFiles.size() > TRASH_MAX_COUNT remove file is %s ",
                    trashFiles.begin()->c_str());
    remove(trashFiles.begin()->c_str());
    trashFiles.erase(trashFiles.begin());
  }
  bool moved = false;
  if (path.find('/') != std::string::npos) {
    const std::string target = trash + "/" + OrvoStreamUtils::baseName(path);
    const bool cleared = trashFiles.count(target) == 0 || remove(target.c_str()) == 0;
    moved = cleared && rename(path.c_str(), target.c_str()) == 0;
  }
  if (!moved) {
    remove(path.c_str());
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: moveOrvoStreamFileInfoToTrash failed file is :%s", path.c_str());
  }
  list->second.erase(it);
}

const OrvoStreamWorkspace::FileList* OrvoStreamWorkspace::fileList(uint16_t mainType, uint16_t subType) const {
  auto it = fileLists_.find(streamKey(mainType, subType));
  return it == fileLists_.end() ? nullptr : &it->second;
}

// ---- scans and cleaning --------------------------------------------------------

bool OrvoStreamWorkspace::scanGroupFolder(uint16_t mainType, const orvo_app::OrvoStreamSubTypeStrategy& group,
                                          bool childProcess, bool* found) {
  *found = false;
  const char* scanName = childProcess ? "childProcessScanOrvoStreamFileFromDisk" : "scanOrvoStreamFileFromDisk";
  if (group._subTypes.empty()) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: %s subStreamStrategy is failed :%u ", scanName, mainType);
    return false;
  }
  const orvo_app::OrvoStreamStrategy* strategy = getOrvoStreamStrategy(mainType);
  const uint16_t representative = *group._subTypes.begin();
  const std::string folderName = strategy != nullptr ? strategy->_folderName : std::to_string(mainType);
  const std::string folder = rootFolder_ + "/" + folderName + "/" + std::to_string(representative);
  std::set<std::string> files;
  OrvoStreamUtils::getRecordFileList(folder, files);
  if (files.empty()) return true;
  *found = true;
  FileList& list = fileLists_[streamKey(mainType, representative)];
  list.clear();
  for (const std::string& path : files) {
    OrvoStreamFileInfo info;
    info._time = OrvoStreamUtils::getFileTimeFromName(OrvoStreamUtils::baseName(path));
    if (list.count(info._time) != 0) continue;
    info._size = OrvoStreamUtils::getFileSize(path);
    info._path = path;
    list.emplace(info._time, info);
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: %s subStreamStrategy mainType :%u  subType:%u insert file is %s",
                    scanName, mainType, representative, path.c_str());
  }
  return true;
}

bool OrvoStreamWorkspace::scanOrvoStreamFileFromDiskByStrategy(const orvo_app::OrvoStreamStrategy& strategy,
                                                               const orvo_app::OrvoStreamSubTypeStrategy& group) {
  bool found = false;
  if (!scanGroupFolder(strategy._mainType, group, false, &found)) return false;
  const uint16_t representative = *group._subTypes.begin();
  cleanInValidFiles(strategy._mainType, representative);
  ORVO_STREAM_LOG(kStreamLogInfo,
                  "orvostream: scanOrvoStreamFileFromDisk subStreamStrategy success mainType :%u  subType:%u ",
                  strategy._mainType, representative);
  return true;
}

bool OrvoStreamWorkspace::scanOrvoStreamFileFromDisk(uint16_t mainType) {
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: scanOrvoStreamFileFromDisk maintype :%u ", mainType);
  const orvo_app::OrvoStreamStrategy* strategy = getOrvoStreamStrategy(mainType);
  if (strategy == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: scanOrvoStreamFileFromDisk failed streamStrategy = nullptr maintype :%u ", mainType);
    return false;
  }
  for (const orvo_app::OrvoStreamSubTypeStrategy& group : strategy->_subTypeInfos) {
    scanOrvoStreamFileFromDiskByStrategy(*strategy, group);
  }
  return true;
}

bool OrvoStreamWorkspace::childProcessScanOrvoStreamFileFromDisk(uint16_t mainType, uint16_t subType) {
  if (getOrvoStreamStrategy(mainType) == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: childProcessScanOrvoStreamFileFromDisk failed streamStrategy = nullptr maintype :%u ",
                    mainType);
    return false;
  }
  const orvo_app::OrvoStreamSubTypeStrategy* group = getOrvoStreamSubTypeStrategy(mainType, subType);
  if (group == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: childProcessScanOrvoStreamFileFromDisk failed subStreamStrategy == nullptr maintype "
                    ":%u, subtype :%u",
                    mainType, subType);
    return false;
  }
  bool found = false;
  if (!scanGroupFolder(mainType, *group, true, &found)) return false;
  const uint16_t representative = *group->_subTypes.begin();
  FileList& list = fileLists_[streamKey(mainType, representative)];
  if (found && !list.empty()) {
    auto newest = std::prev(list.end());
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: childProcessScanOrvoStreamFileFromDisk file:%s is locked",
                    newest->second._path.c_str());
    list.erase(newest);
  }
  cleanInValidFiles(mainType, representative);
  ORVO_STREAM_LOG(
      kStreamLogInfo,
      "orvostream: childProcessScanOrvoStreamFileFromDisk subStreamStrategy success mainType :%u  subType:%u ",
      mainType, representative);
  return true;
}

void OrvoStreamWorkspace::cleanFilesWithStrategy(uint16_t mainType, uint16_t subType) {
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: cleanFilesWithStrategy maintype :%u, subtype :%u", mainType, subType);
  cleanExpirationFiles(mainType, subType);
  cleanOverLoadFiles(mainType, subType);
}

void OrvoStreamWorkspace::cleanExpirationFiles(uint16_t mainType, uint16_t subType) {
  const orvo_app::OrvoStreamSubTypeStrategy* group = getOrvoStreamSubTypeStrategy(mainType, subType);
  auto list = fileLists_.find(streamKey(mainType, subType));
  if (group == nullptr || list == fileLists_.end() || list->second.empty()) return;
  const uint64_t age = static_cast<uint64_t>(group->_expireMinutes) * kMicrosPerMinute;
  const uint64_t now = clock_();
  if (now >= age) {
    const uint64_t limit = now - age;
    FileList& files = list->second;
    while (!files.empty() && files.begin()->first <= limit) {
      remove(files.begin()->second._path.c_str());
      files.erase(files.begin());
    }
  }
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: cleanExpirationFiles maintype :%u, subtype :%u", mainType, subType);
}

void OrvoStreamWorkspace::cleanOverLoadFiles(uint16_t mainType, uint16_t subType) {
  const orvo_app::OrvoStreamSubTypeStrategy* group = getOrvoStreamSubTypeStrategy(mainType, subType);
  auto list = fileLists_.find(streamKey(mainType, subType));
  if (group == nullptr || list == fileLists_.end() || list->second.empty()) return;
  FileList& files = list->second;
  uint64_t total = 0;
  for (const auto& entry : files) total += entry.second._size;
  if (total < group->_cacheMaxSize) return;
  uint64_t excess = total - group->_cacheMaxSize;
  // At least one file goes, then more until the excess is covered.
  do {
    const uint64_t size = files.begin()->second._size;
    remove(files.begin()->second._path.c_str());
    files.erase(files.begin());
    excess = size >= excess ? 0 : excess - size;
  } while (excess > 0 && !files.empty());
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: cleanOverLoadFiles maintype :%u, subtype :%u", mainType, subType);
}

void OrvoStreamWorkspace::cleanInValidFiles(uint16_t mainType, uint16_t subType) {
  auto list = fileLists_.find(streamKey(mainType, subType));
  if (list == fileLists_.end() || list->second.empty()) return;
  FileList& files = list->second;
  for (auto it = files.begin(); it != files.end();) {
    if (OrvoStreamFileEntry::checkFileValid(it->second._path)) {
      ++it;
      continue;
    }
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: cleanInValidFiles remove invalid file %s", it->second._path.c_str());
    remove(it->second._path.c_str());
    it = files.erase(it);
  }
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: cleanInValidFiles maintype :%u, subtype :%u", mainType, subType);
}

void OrvoStreamWorkspace::cleanZombieFiles() {
  std::set<std::string> folders;
  if (!OrvoStreamUtils::getSubFolderList(rootFolder_, folders)) return;
  const uint64_t now = clock_();
  for (const std::string& folder : folders) {
    std::set<std::string> files;
    OrvoStreamUtils::getRecordFileList(folder, files);
    for (const std::string& path : files) {
      if (OrvoStreamUtils::getFileSize(path) <= kOrphanInvalidMaxSize) {
        remove(path.c_str());
        ORVO_STREAM_LOG(kStreamLogPost, "orvostream: the Invalid file is removed : %s", path.c_str());
      }
      const uint64_t created = OrvoStreamUtils::getFileTimeFromName(OrvoStreamUtils::baseName(path));
      if (now >= kOrphanMaxAgeMicros && created < now - kOrphanMaxAgeMicros) {
        remove(path.c_str());
        ORVO_STREAM_LOG(kStreamLogPost, "orvostream: the expired file is removed : %s", path.c_str());
      }
    }
  }
}

// ---- cloud switches --------------------------------------------------------------

void OrvoStreamWorkspace::updateCloudConfig() {
  cloudConfig_.updateCloudConfig();
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: updateCloudConfig is called");
}

// ---- upload admission ------------------------------------------------------------

bool OrvoStreamWorkspace::checkUpload(uint16_t mainType, uint16_t subType) {
  orvo_app::INetworkService* net = streamNetService();
  if (net == nullptr) return false;
  const orvo_app::NetStatus status = net->GetNetStatus();
  const char* cause = nullptr;
  const orvo_app::OrvoStreamSubTypeStrategy* group = nullptr;
  if (status == orvo_app::kNetStatusUnknown && !net->IsConnected()) {
    cause = "netStatus == orvo_app::kNetStatusUnknown && !s_orvoNetService->IsConnected()";
  } else if (!cloudConfig_.checkUpload(mainType, status)) {
    cause = "_cloudConfig.checkUpload is false";
  } else if ((group = getOrvoStreamSubTypeStrategy(mainType, subType)) == nullptr) {
    cause = "streamSubType not exists";
  } else if (!group->_canUpload) {
    cause = "streamSubType not support _canUpload";
  } else if (status < 0 || status > UINT16_MAX || group->_netStatuses.count(static_cast<uint16_t>(status)) == 0) {
    cause = "streamSubType not current net status not support";
  } else if (status == orvo_app::kNetStatusWiFi) {
    return true;
  } else if (isOverFlowLimit(mainType)) {
    cause = "isOverFlowLimit is true";
  }
  if (cause == nullptr) return true;
  ORVO_STREAM_LOG_TAG(kStreamLogInfo, kStreamLogWorkspaceTag, "checkUpload is false maintype:%d, subtype::%d, cause %s",
                      mainType, subType, cause);
  return false;
}

bool OrvoStreamWorkspace::isOverFlowLimit(uint16_t mainType) {
  const orvo_app::OrvoStreamStrategy* strategy = getOrvoStreamStrategy(mainType);
  if (strategy == nullptr) return true;
  auto it = _flowRecords.find(mainType);
  if (it == _flowRecords.end()) return false;
  const OrvoStreamFlowRecord& record = it->second;
  const uint64_t now = clock_();
  // Each window is judged on its own: a day window that ran out does not
  // excuse a 30-day window that is still over its limit.
  const bool dayCurrent = elapsedSince(now, record._timeStampPerDay) <= kDayWindowMicros;
  const bool monthCurrent = elapsedSince(now, record._timeStampPerMonth) <= kMonthWindowMicros;
  if (dayCurrent && record._flowPerDay > strategy->_flowLimitedPerDay) {
    ORVO_STREAM_LOG_TAG(kStreamLogInfo, kStreamLogWorkspaceTag,
                        "isOverFlowLimit is true maintype:%d,cause flowRecord._flowPerDay > "
                        "mainStrategy->_flowLimitedPerDay",
                        mainType);
    return true;
  }
  if (monthCurrent && record._flowPerMonth > strategy->_flowLimitedPerMonth) {
    ORVO_STREAM_LOG_TAG(kStreamLogInfo, kStreamLogWorkspaceTag,
                        "isOverFlowLimit is true maintype:%d,cause flowRecord._flowPerMonth > "
                        "mainStrategy->_flowLimitedPerMonth",
                        mainType);
    return true;
  }
  return false;
}

void OrvoStreamWorkspace::addUploadFlow(uint16_t mainType, uint32_t bytes) {
  OrvoStreamFlowRecord& record = _flowRecords[mainType];
  record._mainType = mainType;
  const uint64_t now = clock_();
  if (elapsedSince(now, record._timeStampPerDay) <= kDayWindowMicros) {
    record._flowPerDay += bytes;
  } else {
    record._timeStampPerDay = now;
    record._flowPerDay = bytes;
  }
  if (elapsedSince(now, record._timeStampPerMonth) <= kMonthWindowMicros) {
    record._flowPerMonth += bytes;
  } else {
    record._timeStampPerMonth = now;
    record._flowPerMonth = bytes;
  }
}

// ---- upload windows -------------------------------------------------------------

void OrvoStreamWorkspace::setCustomUploadInfo(uint16_t mainType, uint16_t subType,
                                              const orvo_app::OrvoStreamUploadInfo& info) {
  if (getOrvoStreamSubTypeStrategy(mainType, subType) == nullptr) {
    ORVO_STREAM_LOG(
        kStreamLogRefusal,
        "orvostream: setCustomUploadInfo failed cause getOrvoStreamSubTypeStrategy is nullptr ! maintype is %d",
        mainType);
    return;
  }
  UploadInfos& infos = _customUploadInfos[streamKey(mainType, subType)];
  const uint64_t now = clock_();
  if (!infos.empty() && (infos.back()._endTime > now || info._actionType == kUploadActionEnd)) {
    infos.back()._endTime = now;
  }
  if (info._actionType == kUploadActionAdd) infos.push_back(info);
  while (infos.size() > kMaxUploadInfosPerStream) infos.pop_front();
  persistUploadInfos();
}

const orvo_app::OrvoStreamUploadInfo* OrvoStreamWorkspace::getCustomUploadInfoByTime(uint16_t mainType,
                                                                                     uint16_t subType, uint64_t time) {
  auto it = _customUploadInfos.find(streamKey(mainType, subType));
  if (it == _customUploadInfos.end() || it->second.empty()) {
    ORVO_STREAM_LOG(kStreamLogInfo,
                    "orvostream: getCustomUploadInfoByTime failed cause complex_key not exists ! maintype is %d , "
                    "subtype is %d",
                    mainType, subType);
    return nullptr;
  }
  for (const orvo_app::OrvoStreamUploadInfo& info : it->second) {
    if (info._beginTime < time && time < info._endTime) return &info;
  }
  return nullptr;
}

void OrvoStreamWorkspace::cleanInValidCustomUploadInfo(uint16_t mainType, uint16_t subType,
                                                       const OrvoStreamFileInfo* oldestQueued) {
  auto it = _customUploadInfos.find(streamKey(mainType, subType));
  if (it == _customUploadInfos.end() || it->second.empty()) {
    ORVO_STREAM_LOG(kStreamLogInfo,
                    "orvostream: cleanInValidCustomUploadInfo failed cause complex_key not exists ! maintype is %d , "
                    "subtype is %d",
                    mainType, subType);
    return;
  }
  if (oldestQueued == nullptr) return;
  UploadInfos& infos = it->second;
  bool dropped = false;
  while (!infos.empty() && infos.front()._endTime < oldestQueued->_time) {
    ORVO_STREAM_LOG(kStreamLogInfo,
                    "orvostream: cleanInValidCustomUploadInfo customInfo._endTime is %" PRIu64
                    " firstFileTimeStamp is %" PRIu64 " will pop file is %s",
                    infos.front()._endTime, oldestQueued->_time, oldestQueued->_path.c_str());
    infos.pop_front();
    dropped = true;
  }
  if (dropped) persistUploadInfos();
}

}  // namespace orvo_stream
