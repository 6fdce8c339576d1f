#include "telemetry/stream/stream_writer.h"

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_services.h"
#include "telemetry/stream/stream_types.h"
#include "telemetry/stream/stream_utils.h"
#include "telemetry/stream/stream_workspace.h"

namespace orvo_stream {

// ---- the writer of one group ------------------------------------------------

OrvoStreamWriter::OrvoStreamWriter(OrvoStreamWorkspace* workspace) : workspace_(workspace) {}

OrvoStreamWriter::~OrvoStreamWriter() { closeOrvoStreamFile(kFileOpen); }

bool OrvoStreamWriter::init(uint16_t mainType, uint16_t subType) {
  const orvo_app::OrvoStreamSubTypeStrategy* group = workspace_->getOrvoStreamSubTypeStrategy(mainType, subType);
  if (group == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: subStreamStrategy is null, maintype:%d, subtype:%d", mainType,
                    subType);
    return false;
  }
  mainType_ = mainType;
  subType_ = subType;
  fileMaxSize_ = group->_fileMaxSize;
  if (!prepareOrvoStreamFolder()) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: prepareOrvoStreamFolder failed, maintype:%d, subtype:%d", mainType,
                    subType);
    return false;
  }
  if (!prepareOrvoStreamFile()) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: prepareOrvoStreamFile failed, maintype:%d, subtype:%d", mainType,
                    subType);
    return false;
  }
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: init success, maintype:%d, subtype:%d", mainType, subType);
  return true;
}

bool OrvoStreamWriter::prepareOrvoStreamFolder() {
  const orvo_app::OrvoStreamStrategy* strategy = workspace_->getOrvoStreamStrategy(mainType_);
  if (strategy == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: mainStreamStrategy is null, maintype:%d, subtype:%d", mainType_,
                    subType_);
    return false;
  }
  folder_ = workspace_->rootFolder() + "/" + strategy->_folderName + "/" + std::to_string(subType_);
  if (!OrvoStreamUtils::prepareDirs(folder_)) return false;
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: prepareOrvoStreamFolder success, maintype:%d, subtype:%d", mainType_,
                  subType_);
  return true;
}

bool OrvoStreamWriter::prepareOrvoStreamFile() {
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: prepareOrvoStreamFile success, maintype:%d, subtype:%d", mainType_,
                  subType_);
  closeOrvoStreamFile(kFileClosedForRoll);
  return openOrvoStreamFile();
}

std::string OrvoStreamWriter::makeStreamFilePath(uint64_t createTime) const {
  return folder_ + "/" + streamFileName(createTime);
}

bool OrvoStreamWriter::openOrvoStreamFile() {
  if (workspace_->streamManager() == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: openOrvoStreamFile failed cause _workspace->s_orvoStreamManager == nullptr");
    return false;
  }
  // A file created in the same microsecond as the last one would replace it.
  uint64_t createTime = workspace_->now();
  if (createTime <= lastCreateTime_) createTime = lastCreateTime_ + 1;
  const std::string path = makeStreamFilePath(createTime);
  current_ = std::make_unique<OrvoStreamFileEntry>(workspace_->clock());
  if (!current_->open(path, fileMaxSize_, createTime, mapFiles_)) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: openOrvoStreamFile failed file is %s", path.c_str());
    current_->close(kFileClosedForRoll);
    current_.reset();
    return false;
  }
  lastCreateTime_ = createTime;
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: openOrvoStreamFileNew success file is %s", path.c_str());
  return true;
}

bool OrvoStreamWriter::checkDataCanWrite(uint32_t length) const {
  if (static_cast<uint64_t>(length) + kMinValidFileSize <= fileMaxSize_) return true;
  ORVO_STREAM_LOG(kStreamLogSevere, "orvostream: recordData dataFrameSize > fileMaxSize , maintype:%d, subtype:%d",
                  mainType_, subType_);
  return false;
}

bool OrvoStreamWriter::ensureFileSpace(uint32_t length) {
  if (!current_) return openOrvoStreamFile();
  if (current_->isFull()) return handleCreateOrvoStreamFile();
  if (static_cast<uint64_t>(current_->getWrittenLength()) + length + kFrameHeaderSize > fileMaxSize_) {
    return handleCreateOrvoStreamFile();
  }
  return true;
}

bool OrvoStreamWriter::recordData(uint16_t mainType, uint16_t subType, char* payload, uint32_t length) {
  if (!checkDataCanWrite(length)) return false;
  if (!ensureFileSpace(length)) return false;
  return current_->writeFrame(mainType, subType, payload, length);
}

bool OrvoStreamWriter::handleCreateOrvoStreamFile() {
  if (!current_) return false;
  if (current_->getWrittenLength() <= kFileHeaderSize) return true;
  OrvoStreamFileInfo info;
  info._time = current_->getCreateTime();
  info._size = current_->getFileSize();
  info._path = current_->path();
  // Closed before it is listed: the list only ever holds finished files.
  closeOrvoStreamFile(kFileClosedForRoll);
  workspace_->addOrvoStreamFileInfo(mainType_, subType_, info);
  workspace_->cleanFilesWithStrategy(mainType_, subType_);
  const bool opened = openOrvoStreamFile();
  if (opened) ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: checkFileSizeAndCreateNewFile will open new file");
  return opened;
}

void OrvoStreamWriter::closeOrvoStreamFile(uint8_t closeState) {
  if (!current_) return;
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: closeOrvoStreamFile success file is %s", current_->path().c_str());
  current_->close(closeState);
  current_.reset();
}

bool OrvoStreamWriter::isWritingFile(const std::string& path) const { return current_ && current_->path() == path; }

// ---- the proxy ----------------------------------------------------------------

bool OrvoStreamWriterProxy::recordData(uint16_t mainType, uint16_t subType, std::unique_ptr<char[]> data,
                                       uint32_t size) {
  return recordBytes(mainType, subType, data.get(), size);
}

bool OrvoStreamWriterProxy::recordBytes(uint16_t mainType, uint16_t subType, char* data, uint32_t size) {
  if (!workspace_->canRecord(mainType, subType)) {
    ORVO_STREAM_LOG(kStreamLogPost, "orvostream: can not record because maintype:%d subtype::%d not in here", mainType,
                    subType);
    return true;
  }
  OrvoStreamWriter* writer = writerFor(mainType, subType);
  if (writer == nullptr) writer = createStreamWriter(mainType, subType);
  if (writer == nullptr) {
    ORVO_STREAM_LOG(kStreamLogPost, "orvostream: can not record because maintype:%d subtype::%d stream cant create",
                    mainType, subType);
    return true;
  }
  if (writer->recordData(mainType, subType, data, size)) return true;
  ORVO_STREAM_LOG(kStreamLogInfo,
                  "orvostream: can not record because maintype:%d subtype::%d streamWriter->recordData failed",
                  mainType, subType);
  return false;
}

OrvoStreamWriter* OrvoStreamWriterProxy::createStreamWriter(uint16_t mainType, uint16_t subType) {
  const orvo_app::OrvoStreamSubTypeStrategy* group = workspace_->getOrvoStreamSubTypeStrategy(mainType, subType);
  if (group == nullptr || group->_subTypes.empty()) return nullptr;
  auto writer = std::make_unique<OrvoStreamWriter>(workspace_);
  writer->setMapFiles(mapFiles_);
  if (!writer->init(mainType, *group->_subTypes.begin())) return nullptr;
  OrvoStreamWriter* made = writer.get();
  owned_.push_back(std::move(writer));
  for (uint16_t member : group->_subTypes) writers_[streamKey(mainType, member)] = made;
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: orvostreamwriter is created and init maintype:%d subtype::%d", mainType,
                  subType);
  return made;
}

bool OrvoStreamWriterProxy::triggerNewStreamFile(uint16_t mainType, uint16_t subType) {
  OrvoStreamWriter* writer = writerFor(mainType, subType);
  if (writer != nullptr) return writer->triggerNewStreamFile();
  ORVO_STREAM_LOG(kStreamLogPost,
                  "orvostream: can not triggerNewSteamFile because maintype:%d subtype::%d streamWriter is nullptr",
                  mainType, subType);
  return false;
}

OrvoStreamWriter* OrvoStreamWriterProxy::writerFor(uint16_t mainType, uint16_t subType) const {
  auto it = writers_.find(streamKey(mainType, subType));
  return it == writers_.end() ? nullptr : it->second;
}

}  // namespace orvo_stream
