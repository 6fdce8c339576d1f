#include "telemetry/opt/opt_record_manager.h"

#include <bitset>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "qtk/host_hooks.h"
#include "telemetry/rlq_interfaces.h"
#include "telemetry/stream/stream_types.h"

namespace opt {

#define OPT_RECORD_LOG(format, ...)                                                                                 \
  do {                                                                                                              \
    if (rlq::IRlqLog* optLog = log_.load(std::memory_order_acquire)) {                                              \
      optLog->log(kLogLevelDebug, 0, kLogGroupId, kLogGroupName, kLogSubtag, __PRETTY_FUNCTION__, __LINE__, format, \
                  ##__VA_ARGS__);                                                                                   \
    }                                                                                                               \
  } while (0)

std::unique_ptr<OptRecordManagerImpl> OptRecordManagerImpl::create() {
  return std::make_unique<OptRecordManagerImpl>();
}

OptRecordManagerImpl::~OptRecordManagerImpl() {
  if (thread_.load(std::memory_order_acquire) != nullptr && state() != kStateStopped) stop();
}

bool OptRecordManagerImpl::record(std::unique_ptr<IOptRecord> record) {
  if (record == nullptr) return false;
  IOptRecordBuffer* payload = record->getBuffer();
  const uint32_t size = payload->size();
  if (size == 0 || size > kRecordPayloadMax) return false;
  orvo_app::IOrvoRecordStream* stream = orvoStream();
  if (stream == nullptr) return true;
  // The recorder copies the bytes before it returns; its refusal (above
  // its own limit, before its start, after its stop) is the caller's answer.
  return stream->record(record->getMainType(), record->getSubType(), reinterpret_cast<char*>(payload->data()), size);
}

std::unique_ptr<IOptRecord> OptRecordManagerImpl::createRecord() { return std::make_unique<IOptRecord>(); }

std::unique_ptr<IOptRecordUploaderHandle> OptRecordManagerImpl::createUploaderHandle() {
  return std::make_unique<OptRecordUploaderHandleImpl>(this);
}

std::unique_ptr<IOptRecordMap> OptRecordManagerImpl::createRecordMap() { return std::make_unique<IOptRecordMap>(); }

std::unique_ptr<IOptRecordArray> OptRecordManagerImpl::createRecordArray() {
  return std::make_unique<IOptRecordArray>();
}

std::unique_ptr<IOptFileStream> OptRecordManagerImpl::openFileStream(int kind, const char* path, const char* mode,
                                                                     uint32_t bufferSize) {
  if (kind != kFileStreamOpenKindFile) return nullptr;
  return IOptFileStream::open(path, mode, bufferSize);
}

std::unique_ptr<IOptRecordFile> OptRecordManagerImpl::createRecordFile() { return std::make_unique<IOptRecordFile>(); }

bool OptRecordManagerImpl::startNewFile(uint8_t mainType, uint8_t subType) {
  OPT_RECORD_LOG("startNewFile is called maintype is %d, subtype is %d", mainType, subType);
  orvo_app::IOrvoRecordStream* stream = orvoStream();
  if (stream == nullptr) return false;
  stream->triggerNewStreamFile(mainType, subType);
  OPT_RECORD_LOG("startNewFile orvostream is called maintype is %d, subtype is %d", mainType, subType);
  return true;
}

IOptRecordUploaderHandle::ErrorCode OptRecordManagerImpl::triggerOrvoStreamUpload(const mask_param_t& mask) {
  orvo_app::IOrvoRecordStream* stream = orvoStream();
  if (stream == nullptr) return IOptRecordUploaderHandle::kNoStream;
  std::bitset<kSelectableTypes> rows[kSelectableTypes];
  for (uint32_t main = 0; main < kSelectableTypes; ++main) {
    const uint64_t word = main < kMaskBits ? mask.lowMainMask : mask.highMainMask;
    if (((word >> (main % kMaskBits)) & 1u) != 0) rows[main].set();
  }
  for (uint8_t i = 0; mask.entries != nullptr && i < mask.count; ++i) {
    const mask_param_entry_t& entry = mask.entries[i];
    if (entry.mainType >= kSelectableTypes) continue;
    std::bitset<kSelectableTypes>& row = rows[entry.mainType];
    row.reset();
    for (uint32_t sub = 0; sub < kSelectableTypes; ++sub) {
      const uint64_t word = sub < kMaskBits ? entry.lowSubMask : entry.highSubMask;
      if (((word >> (sub % kMaskBits)) & 1u) != 0) row.set(sub);
    }
  }
  for (uint32_t main = 0; main < kSelectableTypes; ++main) {
    for (uint32_t sub = 0; sub < kSelectableTypes; ++sub) {
      if (!rows[main].test(sub)) continue;
      stream->triggerUpload(static_cast<uint16_t>(main), static_cast<uint16_t>(sub));
      OPT_RECORD_LOG("triggerOrvoStreamUpload is called maintype is %d, subtype is %d", static_cast<int>(main),
                     static_cast<int>(sub));
    }
  }
  return IOptRecordUploaderHandle::kHandedOn;
}

void OptRecordManagerImpl::installHostHooks(qtk::HostHooks* table) { qtk::HostHooks::Install(table); }

void OptRecordManagerImpl::initRlqLog(rlq::IRlqLog* log) {
  OPT_RECORD_LOG("init rlq is called");
  log_.store(log, std::memory_order_release);
}

void OptRecordManagerImpl::initNetworkService(orvo_app::INetworkService* service) {
  OPT_RECORD_LOG("init INetworkService is called");
  network_.store(service, std::memory_order_release);
}

void OptRecordManagerImpl::initCloudConfigService(orvo_app::ICloudConfigService* service) {
  OPT_RECORD_LOG("init ICloudConfigService is called");
  cloud_.store(service, std::memory_order_release);
}

void OptRecordManagerImpl::initOrvoStream(orvo_app::IOrvoRecordStream* stream) {
  OPT_RECORD_LOG("initOrvoStream is called");
  stream_.store(stream, std::memory_order_release);
}

bool OptRecordManagerImpl::start(orvo_app::FastMessageThread* /*thread*/, orvo_app::IThreadCallback* /*callback*/) {
  return true;
}

bool OptRecordManagerImpl::startFast(orvo_app::FastMessageThread* thread, orvo_app::IThreadCallback* /*callback*/) {
  OPT_RECORD_LOG("start is called");
  thread_.store(thread, std::memory_order_release);
  if (thread != nullptr) {
    auto task = std::make_unique<orvo_app::FunctionTask>([this] { startInner(); });
    // A stopped thread refuses the task, which is then ours to free.
    if (thread->post(task.get())) (void)task.release();
  }
  return true;
}

void OptRecordManagerImpl::startInner() {
  if (state_.load(std::memory_order_acquire) == kStateStarted) return;
  OPT_RECORD_LOG("startInner begin ");
  state_.store(kStateStarted, std::memory_order_release);
  OPT_RECORD_LOG("startInner end ");
}

void OptRecordManagerImpl::stop() {
  OPT_RECORD_LOG("stop is called");
  if (orvo_app::FastMessageThread* thread = thread_.load(std::memory_order_acquire)) {
    thread->stop(false);
    thread->join();
  }
  state_.store(kStateStopped, std::memory_order_release);
  network_.store(nullptr, std::memory_order_release);
}

void OptRecordManagerImpl::release() {
  OPT_RECORD_LOG("release is called");
  thread_.store(nullptr, std::memory_order_release);
  state_.store(kStateCreated, std::memory_order_release);
}

IOptRecordUploaderHandle::ErrorCode OptRecordUploaderHandleImpl::requestUpload(int32_t /*first*/, int32_t /*second*/,
                                                                               const mask_param_t& mask) {
  return manager_->triggerOrvoStreamUpload(mask);
}

}  // namespace opt
