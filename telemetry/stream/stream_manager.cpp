#include "telemetry/stream/stream_manager.h"

#include <string.h>

#include <new>
#include <utility>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "qtk/host_hooks.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_record_pool.h"
#include "telemetry/stream/stream_serialize.h"
#include "telemetry/stream/stream_upload_proxy.h"
#include "telemetry/stream/stream_workspace.h"
#include "telemetry/stream/stream_writer.h"

namespace orvo_stream {

namespace {

// The state the recorder loads at start and saves at stop.
constexpr int kRecorderSections = kSerializeFlowRecords | kSerializeCleanZombie | kSerializeUploadInfos;

// One record on its way to the recorder's thread: the copy of its bytes and
// where it goes. Self-owned: the queue calls run or discard once, and that
// call ends it (a discarded record frees its copy).
class RecordTask : public orvo_app::IWorkHandler {
 public:
  RecordTask(OrvoStreamManager* manager, uint16_t mainType, uint16_t subType, std::unique_ptr<char[]> buffer,
             uint32_t size)
      : manager_(manager), mainType_(mainType), subType_(subType), size_(size), buffer_(std::move(buffer)) {}
  void run(orvo_app::WorkItem*) override {
    manager_->recordData(mainType_, subType_, std::move(buffer_), size_);
    delete this;  // self-owned one-shot task (see above)
  }
  void discard(orvo_app::WorkItem*) override { delete this; }  // self-owned one-shot task

 private:
  OrvoStreamManager* manager_;
  uint16_t mainType_;
  uint16_t subType_;
  uint32_t size_;
  std::unique_ptr<char[]> buffer_;
};

// A record whose task and bytes share one block of the recorder's pool:
// the task at the block's start, the bytes after it. Ends itself like
// RecordTask, giving the block back; before the start task ran it queues
// itself again behind it, keeping its block.
class PooledRecordTask : public orvo_app::IWorkHandler {
 public:
  // Bytes of a block in front of the record's.
  static constexpr uint32_t kHeaderBytes = 32;

  PooledRecordTask(OrvoStreamManager* manager, StreamRecordPool* pool, uint16_t mainType, uint16_t subType,
                   uint32_t size)
      : manager_(manager), pool_(pool), mainType_(mainType), subType_(subType), size_(size) {}
  char* bytes() { return reinterpret_cast<char*>(this) + kHeaderBytes; }
  void run(orvo_app::WorkItem*) override {
    if (!manager_->writeRecord(mainType_, subType_, bytes(), size_) && manager_->postAgain(this, mainType_, subType_)) {
      return;
    }
    end();
  }
  void discard(orvo_app::WorkItem*) override { end(); }

 private:
  void end() {
    StreamRecordPool* pool = pool_;
    this->~PooledRecordTask();
    pool->give(this);
  }

  OrvoStreamManager* manager_;
  StreamRecordPool* pool_;
  uint16_t mainType_;
  uint16_t subType_;
  uint32_t size_;
};
static_assert(sizeof(PooledRecordTask) <= PooledRecordTask::kHeaderBytes, "the task fits in front of the bytes");

}  // namespace

OrvoStreamManager::OrvoStreamManager(StreamClock clock)
    : recordPool_(
          std::make_unique<StreamRecordPool>(kRecordPoolChunkBlocks, kRecordPoolBlockBytes, kRecordPoolMaxChunks)),
      workspace_(std::make_unique<OrvoStreamWorkspace>(std::move(clock))),
      uploadProxy_(std::make_unique<OrvoStreamUploadProxy>(workspace_.get())),
      writerProxy_(std::make_unique<OrvoStreamWriterProxy>(workspace_.get())) {
  workspace_->setStreamManager(this);
  workspace_->setUploadTrigger(uploadProxy_.get());
  uploadProxy_->setWriterProxy(writerProxy_.get());
}

OrvoStreamManager::~OrvoStreamManager() {
  // No task may run on a destroyed recorder.
  if (workspace_->messageThread() != nullptr && workspace_->streamStatus() != kStatusStopped) stop();
  uploadProxy_.reset();
  writerProxy_.reset();
  workspace_.reset();
}

// ---- the module interface ---------------------------------------------------

void OrvoStreamManager::installHostHooks(qtk::HostHooks* table) { qtk::HostHooks::Install(table); }
const char* OrvoStreamManager::moduleName() const { return kRecorderModuleName; }
const char* OrvoStreamManager::versionText() const { return kRecorderModuleVersion; }
uint64_t OrvoStreamManager::moduleIdentifier() const { return kRecorderModuleIdentifier; }

void OrvoStreamManager::initRlqLog(rlq::IRlqLog* log) {
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: rlq is set");
  setStreamRlqLog(log);
}

void OrvoStreamManager::initNetworkService(orvo_app::INetworkService* service) {
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: INetworkService is set");
  setStreamNetService(service);
}

void OrvoStreamManager::initCloudConfigService(orvo_app::ICloudConfigService* service) {
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: ICloudConfigService is set");
  setStreamCloudService(service);
}

bool OrvoStreamManager::start(orvo_app::FastMessageThread* /*thread*/, orvo_app::IThreadCallback* /*callback*/) {
  return true;
}

bool OrvoStreamManager::startFast(orvo_app::FastMessageThread* thread, orvo_app::IThreadCallback* /*callback*/) {
  workspace_->setMessageThread(thread);
  bool posted = false;
  if (checkOrvostreamCanWork()) {
    posted = workspace_->post([this] { runStart(); });
  } else if (thread == nullptr) {
    ORVO_STREAM_LOG(kStreamLogPost, "POST_ORVOSTREAM_MESSAGE failed cause message thread is null");
  } else {
    ORVO_STREAM_LOG(kStreamLogPost, "POST_ORVOSTREAM_MESSAGE failed cause s_orvoStreamManager is stopped");
  }
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: orvostream is started");
  return posted;
}

void OrvoStreamManager::runStart() {
  OrvoStreamSerialize(*workspace_).serializeFromLocal(kRecorderSections);
  const uint64_t now = workspace_->now();
  // Unsigned: a saved time in the future also lets the cleaning run.
  if (now - workspace_->_lastCleanZombieTime > kZombieCleanIntervalMicros) {
    workspace_->cleanZombieFiles();
    workspace_->_lastCleanZombieTime = now;
    OrvoStreamSerialize(*workspace_).serializeToLocal(kSerializeCleanZombie);
  }
  orvo_app::INetworkService* service = streamNetService();
  if (service == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: registerNetStatusObserver failed cause s_orvoNetService is null");
  } else {
    service->RegisterNetStatusObserver(this);
    observed_ = service;
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: registerNetStatusObserver success");
  }
  workspace_->updateCloudConfig();
  uploadProxy_->triggerUploadAuto(kTriggerStart, 0, 0);
  // Not over a stop that came while the task ran.
  int initial = kStatusInitial;
  workspace_->compareExchangeStreamStatus(initial, kStatusStarted);
}

void OrvoStreamManager::stop() {
  workspace_->setStreamStatus(kStatusStopped);
  // The thread first runs what it holds (records are not lost) and ends;
  // from then on the collaborators are this thread's.
  orvo_app::FastMessageThread* thread = workspace_->messageThread();
  if (thread != nullptr) {
    thread->stop(false);
    thread->join();
  }
  uploadProxy_->terminate();
  if (observed_ != nullptr) {
    observed_->UnRegisterNetStatusObserver(this);
    observed_ = nullptr;
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: unRegisterNetStatusObserver success");
  }
  persistState();
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: orvostream is stopped");
}

void OrvoStreamManager::release() { workspace_->setMessageThread(nullptr); }

void OrvoStreamManager::persistState() {
  if (workspace_->rootFolder().empty()) return;
  OrvoStreamSerialize(*workspace_).serializeToLocal(kRecorderSections);
}

bool OrvoStreamManager::checkOrvostreamCanWork() const {
  return workspace_->messageThread() != nullptr && workspace_->streamStatus() != kStatusStopped;
}

// ---- the recorder's own operations ----------------------------------------------

bool OrvoStreamManager::initOrvoStream(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: initOrvoStream cachePath is empty！");
    return false;
  }
  workspace_->setRootFolder(path);
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: is init , path is %s", path);
  return true;
}

void OrvoStreamManager::initStatsPath(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: initStatsPath cachePath is empty！");
    return;
  }
  statsPath_ = path;
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: initStatsPath is init , path is %s", path);
}

void OrvoStreamManager::onEnterForeground() {
  if (!checkOrvostreamCanWork()) return;
  workspace_->post([this] {
    workspace_->updateCloudConfig();
    uploadProxy_->triggerUploadAuto(kTriggerForeground, 0, 0);
  });
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: orvostream is onEnterForeground");
}

void OrvoStreamManager::OnNetStatusChanged(orvo_app::NetStatus oldStatus, orvo_app::NetStatus newStatus) {
  if (!checkOrvostreamCanWork()) return;
  workspace_->post([this] { uploadProxy_->triggerUploadAuto(kTriggerNetChange, 0, 0); });
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: NetStatusChanged oldStatus: %d, newStatus: :%d", oldStatus, newStatus);
}

// ---- recording -----------------------------------------------------------------

bool OrvoStreamManager::setMainTypeStrategy(const std::map<uint16_t, orvo_app::OrvoStreamStrategy>& strategies) {
  if (strategies.empty()) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: init business module is failed cause streamStrategy is empty");
    return false;
  }
  const int first = strategies.begin()->first;
  if (!checkOrvostreamCanWork()) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: init business module is failed cause checkOrvostreamCanWork not pass ! maintype is %d",
                    first);
    return false;
  }
  if (!checkOrvoStreamStrategy(strategies)) {
    ORVO_STREAM_LOG(
        kStreamLogRefusal,
        "orvostream: init business module is failed cause checkOrvoStreamStrategy not pass ! maintype is %d", first);
    return false;
  }
  auto copy = std::make_shared<const std::map<uint16_t, orvo_app::OrvoStreamStrategy>>(strategies);
  if (!workspace_->post([this, copy] {
        workspace_->updateOrvoStreamUserParams(*copy);
        for (const auto& entry : *copy) workspace_->scanOrvoStreamFileFromDisk(entry.first);
        for (const auto& entry : *copy) uploadProxy_->triggerUploadAutoByMainType(kTriggerStrategySet, entry.first);
      })) {
    return false;
  }
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: business module is init");
  return true;
}

bool OrvoStreamManager::setCustomUploadInfo(uint16_t mainType, uint16_t subType,
                                            const orvo_app::OrvoStreamUploadInfo& info) {
  if (!checkOrvoStreamUploadInfo(info)) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: setCustomUploadInfo failed cause checkOrvoStreamUploadInfo not pass ! maintype is %d",
                    mainType);
    return false;
  }
  auto copy = std::make_shared<const orvo_app::OrvoStreamUploadInfo>(info);
  return workspace_->post([this, mainType, subType, copy] {
    workspace_->setCustomUploadInfo(mainType, subType, *copy);
    if (copy->_actionType == kUploadActionEnd) writerProxy_->triggerNewStreamFile(mainType, subType);
  });
}

bool OrvoStreamManager::record(uint16_t mainType, uint16_t subType, char* data, uint32_t size) {
  if (!checkOrvostreamCanWork()) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: can not record because checkOrvostreamCanWork not pass maintype is %d ", mainType);
    return false;
  }
  if (data == nullptr || size == 0) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: can not record because maintype:%d subtype::%d data is nullptr or size is 0", mainType,
                    subType);
    return false;
  }
  if (size > kMaxRecordSize) {
    ORVO_STREAM_LOG(kStreamLogSevere,
                    "orvostream: can not record because maintype:%d subtype::%d size > MAX_RECORD_SIZE", mainType,
                    subType);
    return false;
  }
  // A small record goes with its task in one block of the pool; a large
  // one, or any while every block is out, in a task and a copy from the
  // heap. A failed post gives the block back (or frees task and copy).
  if (size <= kRecordPoolBlockBytes - PooledRecordTask::kHeaderBytes) {
    if (void* block = recordPool_->take()) {
      auto* task = new (block) PooledRecordTask(this, recordPool_.get(), mainType, subType, size);
      memcpy(task->bytes(), data, size);
      if (workspace_->postHandler(task)) return true;
      task->discard(nullptr);
      return false;
    }
  }
  auto buffer = std::make_unique<char[]>(size);
  memcpy(buffer.get(), data, size);
  return workspace_->postTask(std::make_unique<RecordTask>(this, mainType, subType, std::move(buffer), size));
}

bool OrvoStreamManager::writeRecord(uint16_t mainType, uint16_t subType, char* data, uint32_t size) {
  if (workspace_->streamStatus() == kStatusInitial) return false;
  writerProxy_->recordBytes(mainType, subType, data, size);
  return true;
}

bool OrvoStreamManager::postAgain(orvo_app::IWorkHandler* task, uint16_t mainType, uint16_t subType) {
  ORVO_STREAM_LOG(
      kStreamLogInfo,
      "orvostream: recordData _workspace->_streamStatus != kStatusStarted will Post maintype: %d subType: :%d",
      mainType, subType);
  return workspace_->postHandler(task);
}

bool OrvoStreamManager::recordData(uint16_t mainType, uint16_t subType, std::unique_ptr<char[]> buffer, uint32_t size) {
  if (writeRecord(mainType, subType, buffer.get(), size)) return true;
  ORVO_STREAM_LOG(
      kStreamLogInfo,
      "orvostream: recordData _workspace->_streamStatus != kStatusStarted will Post maintype: %d subType: :%d",
      mainType, subType);
  auto again = std::make_shared<std::unique_ptr<char[]>>(std::move(buffer));
  workspace_->post([this, mainType, subType, again, size] { recordData(mainType, subType, std::move(*again), size); });
  return true;
}

void OrvoStreamManager::triggerUpload(uint16_t mainType, uint16_t subType) {
  if (!checkOrvostreamCanWork()) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: triggerUpload failed cause checkOrvostreamCanWork not pass");
    return;
  }
  workspace_->post([this, mainType, subType] {
    const orvo_app::OrvoStreamSubTypeStrategy* group = workspace_->getOrvoStreamSubTypeStrategy(mainType, subType);
    if (group == nullptr || group->_subTypes.empty() || *group->_subTypes.begin() != subType) return;
    writerProxy_->triggerNewStreamFile(mainType, subType);
    uploadProxy_->triggerUploadAuto(kTriggerExplicit, mainType, subType);
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: triggerUpload is called maintype:%d subtype::%d", mainType, subType);
  });
}

void OrvoStreamManager::triggerDiskUpload(uint16_t mainType, uint16_t subType) {
  if (!checkOrvostreamCanWork()) {
    ORVO_STREAM_LOG(kStreamLogSevere, "orvostream: triggerDiskUpload failed cause checkOrvostreamCanWork not pass");
    return;
  }
  workspace_->post([this, mainType, subType] {
    const orvo_app::OrvoStreamSubTypeStrategy* group = workspace_->getOrvoStreamSubTypeStrategy(mainType, subType);
    if (group == nullptr) {
      ORVO_STREAM_LOG(kStreamLogRefusal,
                      "orvostream: triggerDiskUpload failed cause subTypeStrategy is null, maintype:%d, subtype%d",
                      mainType, subType);
      return;
    }
    if (group->_subTypes.empty() || *group->_subTypes.begin() != subType) return;
    workspace_->childProcessScanOrvoStreamFileFromDisk(mainType, subType);
    uploadProxy_->triggerUploadAuto(kTriggerExplicit, mainType, subType);
  });
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: triggerDiskUpload is called maintype:%d subtype::%d", mainType, subType);
}

void OrvoStreamManager::triggerNewStreamFile(uint16_t mainType, uint16_t subType) {
  if (!checkOrvostreamCanWork()) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: triggerNewStreamFile failed cause checkOrvostreamCanWork not pass");
    return;
  }
  workspace_->post([this, mainType, subType] {
    const orvo_app::OrvoStreamSubTypeStrategy* group = workspace_->getOrvoStreamSubTypeStrategy(mainType, subType);
    if (group == nullptr) {
      ORVO_STREAM_LOG(kStreamLogRefusal,
                      "orvostream: triggerNewStreamFile failed cause subTypeStrategy is null, maintype:%d, subtype%d",
                      mainType, subType);
      return;
    }
    if (group->_subTypes.empty() || *group->_subTypes.begin() != subType) return;
    writerProxy_->triggerNewStreamFile(mainType, subType);
  });
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: triggerNewStreamFile is called maintype:%d subtype::%d", mainType,
                  subType);
}

}  // namespace orvo_stream
