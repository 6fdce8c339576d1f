#include "telemetry/stream/stream_upload_proxy.h"

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_serialize.h"
#include "telemetry/stream/stream_utils.h"
#include "telemetry/stream/stream_writer.h"

namespace orvo_stream {

// ---- tasks -------------------------------------------------------------------

OrvoStreamUploadTask::OrvoStreamUploadTask(int kind, uint16_t mainType, uint16_t subType, OrvoStreamUploadPipe* pipe,
                                           OrvoStreamWorkspace* workspace, const OrvoStreamWriterProxy* writers)
    : kind_(kind), mainType_(mainType), subType_(subType), pipe_(pipe), workspace_(workspace), writers_(writers) {}

void OrvoStreamUploadTask::trigger() {
  if (pipe_->isBusy()) return;
  if (uploadQueue_.empty()) loadUploadFiles();
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: OrvoStreamUploadTask is trigger, maintype::%d, subtype %d", mainType_,
                  subType_);
}

void OrvoStreamUploadTask::loadUploadFiles() {
  const OrvoStreamWorkspace::FileList* list = workspace_->fileList(mainType_, subType_);
  if (list == nullptr) return;
  for (const auto& entry : *list) uploadQueue_.push_back(entry.second);
}

void OrvoStreamUploadTask::cleanInValidCustomUploadInfo() {
  workspace_->cleanInValidCustomUploadInfo(mainType_, subType_, uploadQueue_.empty() ? nullptr : &uploadQueue_.front());
}

bool OrvoStreamUploadTask::upload() {
  if (!workspace_->checkUpload(mainType_, subType_)) {
    uploadQueue_.clear();
    return false;
  }
  if (uploadQueue_.empty()) loadUploadFiles();
  if (uploadQueue_.empty()) return false;
  cleanInValidCustomUploadInfo();
  const OrvoStreamFileInfo file = uploadQueue_.front();
  uploadQueue_.pop_front();
  const OrvoStreamWriter* writer = writers_ != nullptr ? writers_->writerFor(mainType_, subType_) : nullptr;
  const bool usable =
      OrvoStreamUtils::fileExists(file._path) && (writer == nullptr || !writer->isWritingFile(file._path));
  if (!usable) return false;
  OrvoStreamUploadFileInfo info;
  info._mainType = mainType_;
  info._subType = subType_;
  const orvo_app::OrvoStreamUploadInfo* window = workspace_->getCustomUploadInfoByTime(mainType_, subType_, file._time);
  if (window != nullptr) info._uploadInfo = *window;
  info._fileInfo = file;
  pipe_->upload(info);
  ORVO_STREAM_LOG(kStreamLogInfo,
                  "orvostream: orvostream file has already request upload, file is %s , maintype:%d, subtype:%d",
                  file._path.c_str(), mainType_, subType_);
  return true;
}

OrvoStreamUploadAutoTask::OrvoStreamUploadAutoTask(uint16_t mainType, uint16_t subType, OrvoStreamUploadPipe* pipe,
                                                   OrvoStreamWorkspace* workspace, const OrvoStreamWriterProxy* writers)
    : OrvoStreamUploadTask(kUploadTaskAuto, mainType, subType, pipe, workspace, writers) {}

OrvoStreamUploadTriggerTask::OrvoStreamUploadTriggerTask(uint16_t mainType, uint16_t subType,
                                                         OrvoStreamUploadPipe* pipe, OrvoStreamWorkspace* workspace,
                                                         const OrvoStreamWriterProxy* writers)
    : OrvoStreamUploadTask(kUploadTaskTrigger, mainType, subType, pipe, workspace, writers) {}

void OrvoStreamUploadTriggerTask::trigger() {
  isTriggered_ = true;
  OrvoStreamUploadTask::trigger();
}

bool OrvoStreamUploadTriggerTask::upload() {
  if (!isTriggered_) {
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: OrvoStreamUploadTriggerTask is not trigger, maintype::%d, subtype %d",
                    mainType_, subType_);
    return true;
  }
  return OrvoStreamUploadTask::upload();
}

// ---- the proxy ------------------------------------------------------------------

OrvoStreamUploadProxy::OrvoStreamUploadProxy(OrvoStreamWorkspace* workspace)
    : workspace_(workspace), uploadPipe_(std::make_unique<OrvoStreamUploadPipe>(workspace)) {
  uploadPipe_->setListener(this);
}

OrvoStreamUploadProxy::~OrvoStreamUploadProxy() {
  uploadPipe_->setListener(nullptr);
  streamUploadTasks_.clear();
  uploadPipe_.reset();
}

void OrvoStreamUploadProxy::triggerUploadAuto(int reason, uint16_t mainType, uint16_t subType) {
  if (streamNetService() == nullptr) return;
  switch (reason) {
    case kTriggerStart:
    case kTriggerForeground:
    case kTriggerNetChange:
      triggerInnerUploadAutoAll();
      break;
    case kTriggerUnsent:
    case kTriggerFileListed:
      triggerInnerUploadPair(mainType, subType, kUploadTaskAuto);
      break;
    case kTriggerExplicit:
      triggerInnerUploadPair(mainType, subType, kUploadTaskTrigger);
      break;
    default:  // strategies set: the main-type call triggers
      break;
  }
  upload();
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: triggerUpload called, reason:%d maintype::%d, subtype %d", reason,
                  mainType, subType);
}

void OrvoStreamUploadProxy::triggerUploadAutoByMainType(int reason, uint16_t mainType) {
  if (streamNetService() == nullptr) return;
  switch (reason) {
    case kTriggerStart:
    case kTriggerForeground:
    case kTriggerNetChange:
      triggerInnerUploadAutoAll();
      break;
    case kTriggerUnsent:
    case kTriggerFileListed:
    case kTriggerStrategySet:
      triggerInnerUploadAutoByMainType(mainType);
      break;
    default:  // explicit uploads name their stream
      break;
  }
  upload();
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: triggerUploadByMainType called, reason:%d maintype::%d", reason,
                  mainType);
}

void OrvoStreamUploadProxy::triggerInnerUploadAutoAll() {
  for (uint16_t mainType : workspace_->strategyMainTypes()) triggerInnerUploadAutoByMainType(mainType);
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: triggerUploadAll called");
}

void OrvoStreamUploadProxy::triggerInnerUploadAutoByMainType(uint16_t mainType) {
  const orvo_app::OrvoStreamStrategy* strategy = workspace_->getOrvoStreamStrategy(mainType);
  if (strategy == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: triggerInnerByMainType failed cause mainTypeStrategy is null, maintype::%d", mainType);
    return;
  }
  for (const orvo_app::OrvoStreamSubTypeStrategy& group : strategy->_subTypeInfos) {
    if (group._subTypes.empty()) continue;
    triggerInnerUploadPair(mainType, *group._subTypes.begin(), kUploadTaskAuto);
  }
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: triggerInnerByMainType called");
}

void OrvoStreamUploadProxy::triggerInnerUploadPair(uint16_t mainType, uint16_t subType, int kind) {
  if (isTerminated()) {
    ORVO_STREAM_LOG(
        kStreamLogInfo,
        "orvostream: triggerInnerUploadAuto failed cause OrvoStreamUploadProxy is terminated, maintype::%d, "
        "subtype %d",
        mainType, subType);
    return;
  }
  if (!workspace_->checkUpload(mainType, subType)) {
    ORVO_STREAM_LOG(kStreamLogInfo,
                    "orvostream: triggerInnerUploadAuto failed cause _workspace->checkUpload false, maintype::%d, "
                    "subtype %d",
                    mainType, subType);
    return;
  }
  const orvo_app::OrvoStreamSubTypeStrategy* group = workspace_->getOrvoStreamSubTypeStrategy(mainType, subType);
  if (group == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: triggerInnerUploadAuto failed cause subTypeStrategy is null, maintype::%d, subtype %d",
                    mainType, subType);
    return;
  }
  const uint8_t wanted = kind == kUploadTaskAuto ? kUploadModeAutomatic : kUploadModeTriggered;
  if (group->_uploadMode != wanted) return;
  createUploadTask(kind, mainType, subType)->trigger();
}

OrvoStreamUploadTask* OrvoStreamUploadProxy::createUploadTask(int kind, uint16_t mainType, uint16_t subType) {
  for (const auto& task : streamUploadTasks_) {
    if (task->mainType() == mainType && task->subType() == subType) return task.get();
  }
  if (kind == kUploadTaskTrigger) {
    streamUploadTasks_.push_back(
        std::make_unique<OrvoStreamUploadTriggerTask>(mainType, subType, uploadPipe_.get(), workspace_, writers_));
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: create OrvoStreamUploadTriggerTask, maintype::%d, subtype %d",
                    mainType, subType);
  } else {
    streamUploadTasks_.push_back(
        std::make_unique<OrvoStreamUploadAutoTask>(mainType, subType, uploadPipe_.get(), workspace_, writers_));
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: create OrvoStreamUploadAutoTask, maintype::%d, subtype %d", mainType,
                    subType);
  }
  return streamUploadTasks_.back().get();
}

void OrvoStreamUploadProxy::upload() {
  if (streamNetService() == nullptr) return;
  if (isTerminated()) {
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: OrvoStreamUploadProxy is terminated");
    return;
  }
  // A stopping recorder drains its thread before the pipe is terminated;
  // an answer arriving then can no longer be posted, so the pipe is idle
  // while the file it sent (and the server may have taken) is still listed.
  // A round started now would send that file again, and the stop cancels
  // whatever it sends: the files wait for the next start.
  if (workspace_->streamStatus() == kStatusStopped) {
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: OrvoStreamUploadProxy starts no upload, the recorder is stopping");
    return;
  }
  if (streamUploadTasks_.empty()) {
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: _streamUploadTasks is empty");
    return;
  }
  if (uploadPipe_->isBusy()) {
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: _uploadPipe is busy");
    return;
  }
  const OrvoStreamUploadTask* last = streamUploadTasks_.back().get();
  while (true) {
    std::unique_ptr<OrvoStreamUploadTask> task = std::move(streamUploadTasks_.front());
    streamUploadTasks_.pop_front();
    const bool handed = task->upload();
    const bool wasLast = task.get() == last;
    streamUploadTasks_.push_back(std::move(task));
    if (handed || wasLast) break;
  }
}

void OrvoStreamUploadProxy::OnSuccess(const OrvoStreamUploadResponse& response) {
  const OrvoStreamUploadFileInfo& info = response._uploadFileInfo;
  if (response._refused) {
    workspace_->moveOrvoStreamFileInfoToTrash(info._mainType, info._subType, info._fileInfo);
    ORVO_STREAM_LOG(kStreamLogSevere,
                    "orvostream: OrvoStreamUploadProxy OnSuccess move to trash file is %s, maintype::%d, subtype %d",
                    info._fileInfo._path.c_str(), info._mainType, info._subType);
  } else {
    // Only what the server accepted counts against the cellular volume.
    if (info._countsVolume) {
      workspace_->addUploadFlow(info._mainType, static_cast<uint32_t>(info._bodyLength));
      OrvoStreamSerialize(*workspace_).serializeToLocal(kSerializeFlowRecords);
    }
    workspace_->removeOrvoStreamFileInfo(info._mainType, info._subType, info._fileInfo, true);
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: OrvoStreamUploadProxy OnSuccess file is %s, maintype::%d, subtype %d",
                    info._fileInfo._path.c_str(), info._mainType, info._subType);
  }
  upload();
}

void OrvoStreamUploadProxy::OnFailure(const OrvoStreamUploadResponse& response) {
  const OrvoStreamUploadFileInfo& info = response._uploadFileInfo;
  workspace_->removeOrvoStreamFileInfo(info._mainType, info._subType, info._fileInfo, false);
  upload();
  ORVO_STREAM_LOG(kStreamLogSevere, "orvostream: OrvoStreamUploadProxy OnFailure, maintype::%d, subtype %d",
                  info._mainType, info._subType);
}

void OrvoStreamUploadProxy::terminate() {
  uploadPipe_->terminate();
  isTerminated_.store(true, std::memory_order_release);
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: OrvoStreamUploadProxy::terminate");
}

}  // namespace orvo_stream
