// The operation-record module (module 1 of the application layer): it hands
// out operation records, their payload builders, record files and uploader
// handles, feeds finished records into the stream recorder through its
// record-stream interface, and starts on the "OPT_THREAD" fast thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/app_module.h"
#include "telemetry/opt/opt_constants.h"
#include "telemetry/opt/opt_payload.h"
#include "telemetry/opt/opt_record.h"
#include "telemetry/opt/opt_record_file.h"

namespace orvo_app {
class IOrvoRecordStream;
}  // namespace orvo_app

namespace opt {

// One entry of an upload selection: the sub types of one main type (main
// types of 128 and above are ignored).
struct mask_param_entry_t {
  uint8_t mainType = 0;
  uint64_t highSubMask = 0;  // bit i: sub type 64 + i
  uint64_t lowSubMask = 0;   // bit i: sub type i
};

// The streams an upload request selects; an entry replaces what the main
// masks selected for its main type.
struct mask_param_t {
  uint64_t highMainMask = 0;  // bit i: every sub type of main type 64 + i
  uint64_t lowMainMask = 0;   // bit i: every sub type of main type i
  const mask_param_entry_t* entries = nullptr;
  uint8_t count = 0;
};

class IOptRecordUploaderHandle {
 public:
  enum ErrorCode : int32_t {
    kHandedOn = 0,
    kNoStream = 1,  // no record-stream interface installed
  };
  virtual ~IOptRecordUploaderHandle() {}
  // Asks for the upload of the selected streams; the first two arguments
  // are not read.
  virtual ErrorCode requestUpload(int32_t first, int32_t second, const mask_param_t& mask) = 0;
};

// The record interface business code uses.
class IOptRecordManager {
 public:
  virtual ~IOptRecordManager() {}
  // Hands a finished record's payload to the stream recorder and releases
  // the record; the recorder's answer (true without a recorder). False for
  // no record or a payload of 0 or above 512,000 bytes.
  virtual bool record(std::unique_ptr<IOptRecord> record) = 0;
  virtual std::unique_ptr<IOptRecord> createRecord() = 0;
  virtual std::unique_ptr<IOptRecordUploaderHandle> createUploaderHandle() = 0;
  virtual std::unique_ptr<IOptRecordMap> createRecordMap() = 0;
  virtual std::unique_ptr<IOptRecordArray> createRecordArray() = 0;
  // Kind 0 opens `path` with the C `mode` and a write buffer of
  // `bufferSize` bytes; other kinds and unopenable files give none.
  virtual std::unique_ptr<IOptFileStream> openFileStream(int kind, const char* path, const char* mode,
                                                         uint32_t bufferSize) = 0;
  virtual std::unique_ptr<IOptRecordFile> createRecordFile() = 0;
  // Starts a new stream file for the stream; false without a recorder.
  virtual bool startNewFile(uint8_t mainType, uint8_t subType) = 0;
};

// The operation-record configuration the application layer passes.
struct OptRecordConfig {
  int64_t first = 0;
  int64_t second = 0;
  bool flag = false;
  int32_t minutes = 0;
  size_t blockSize = 0;
  size_t maxSize = 0;
  uint16_t switchValue = 0;
  std::string recordDirectory;
  std::string uploadPolicy;
};

// The record-upload configuration: records reach the stream recorder,
// whose own strategies decide about uploads, so the configuration is kept
// for inspection and acted on nowhere.
class OptRecordConfigInterface {
 public:
  virtual ~OptRecordConfigInterface() {}
  bool setConfig(const OptRecordConfig& config) {
    config_ = config;
    return true;
  }
  // The operation-record switch (1 on, 0 off).
  void enable(int32_t on) { enabled_.store(on != 0, std::memory_order_relaxed); }
  // The version text of the record configuration.
  const char* configVersion() const { return kModuleVersion; }
  const OptRecordConfig& config() const { return config_; }
  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

 private:
  OptRecordConfig config_;
  std::atomic<bool> enabled_{false};
};

class OptRecordManagerImpl : public IOptRecordManager, public OptRecordConfigInterface, public orvo_app::IAppModule {
 public:
  static std::unique_ptr<OptRecordManagerImpl> create();
  OptRecordManagerImpl() = default;
  // Stops a thread it still runs on, so that no start task outlives it.
  ~OptRecordManagerImpl() override;
  OptRecordManagerImpl(const OptRecordManagerImpl&) = delete;
  OptRecordManagerImpl& operator=(const OptRecordManagerImpl&) = delete;

  // IOptRecordManager
  bool record(std::unique_ptr<IOptRecord> record) override;
  std::unique_ptr<IOptRecord> createRecord() override;
  std::unique_ptr<IOptRecordUploaderHandle> createUploaderHandle() override;
  std::unique_ptr<IOptRecordMap> createRecordMap() override;
  std::unique_ptr<IOptRecordArray> createRecordArray() override;
  std::unique_ptr<IOptFileStream> openFileStream(int kind, const char* path, const char* mode,
                                                 uint32_t bufferSize) override;
  std::unique_ptr<IOptRecordFile> createRecordFile() override;
  bool startNewFile(uint8_t mainType, uint8_t subType) override;

  // orvo_app::IAppModule
  void installHostHooks(qtk::HostHooks* table) override;
  const char* moduleName() const override { return kModuleName; }
  const char* versionText() const override { return kModuleVersion; }
  uint64_t moduleIdentifier() const override { return kModuleIdentifier; }
  void initRlqLog(rlq::IRlqLog* log) override;
  void initNetworkService(orvo_app::INetworkService* service) override;
  void initCloudConfigService(orvo_app::ICloudConfigService* service) override;
  // No effect: the module runs on the fast thread of startFast.
  bool start(orvo_app::FastMessageThread* thread, orvo_app::IThreadCallback* callback) override;
  // Keeps `thread` (owned by the caller) and posts the start task to it.
  bool startFast(orvo_app::FastMessageThread* thread, orvo_app::IThreadCallback* callback) override;
  // Stops and joins the kept thread; state 4.
  void stop() override;

  // Forgets the thread (its owner deletes it); state 0.
  void release();
  // The recorder's record-stream interface (not owned; null: none).
  void initOrvoStream(orvo_app::IOrvoRecordStream* stream);
  orvo_app::IOrvoRecordStream* orvoStream() const { return stream_.load(std::memory_order_acquire); }
  IOptRecordManager* recordManager() { return this; }
  OptRecordConfigInterface* configInterface() { return this; }
  // Triggers the upload of every selected stream: kHandedOn, or kNoStream
  // (nothing triggered) without a record-stream interface.
  IOptRecordUploaderHandle::ErrorCode triggerOrvoStreamUpload(const mask_param_t& mask);
  int state() const { return state_.load(std::memory_order_acquire); }
  orvo_app::INetworkService* networkService() const { return network_.load(std::memory_order_acquire); }

 private:
  void startInner();

  std::atomic<int> state_{kStateCreated};
  std::atomic<rlq::IRlqLog*> log_{nullptr};
  std::atomic<orvo_app::INetworkService*> network_{nullptr};
  std::atomic<orvo_app::ICloudConfigService*> cloud_{nullptr};
  std::atomic<orvo_app::IOrvoRecordStream*> stream_{nullptr};
  std::atomic<orvo_app::FastMessageThread*> thread_{nullptr};
};

// The uploader handle: its requests go to the manager's upload trigger.
class OptRecordUploaderHandleImpl : public IOptRecordUploaderHandle {
 public:
  explicit OptRecordUploaderHandleImpl(OptRecordManagerImpl* manager) : manager_(manager) {}
  ErrorCode requestUpload(int32_t first, int32_t second, const mask_param_t& mask) override;

 private:
  OptRecordManagerImpl* manager_;
};

}  // namespace opt
