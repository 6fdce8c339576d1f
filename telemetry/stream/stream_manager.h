// The stream recorder module: business code records typed binary streams
// through it and steers their upload. Every public operation checks and
// copies its arguments on the caller's thread and posts the work (writing,
// scanning, cleaning, uploading, persisting) to the recorder's fast message
// thread ("ORVOSTREAM"), where the workspace, the writer proxy and the upload
// proxy live.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>

#include "app/app_module.h"
#include "network/network_request.h"
#include "telemetry/stream/stream_services.h"
#include "telemetry/stream/stream_types.h"

namespace orvo_app {
class IWorkHandler;
}  // namespace orvo_app

namespace orvo_stream {

class OrvoStreamWorkspace;
class StreamRecordPool;
class OrvoStreamUploadProxy;
class OrvoStreamWriterProxy;

class OrvoStreamManager : public orvo_app::IAppModule,
                          public orvo_app::IOrvoRecordStream,
                          public orvo_app::INetStatusObserver {
 public:
  explicit OrvoStreamManager(StreamClock clock = StreamClock());
  // Destroys the upload proxy, the writer proxy (its writers close their
  // files) and the workspace; the thread must have stopped (stop()).
  ~OrvoStreamManager() override;
  OrvoStreamManager(const OrvoStreamManager&) = delete;
  OrvoStreamManager& operator=(const OrvoStreamManager&) = delete;

  // ---- the module interface ---------------------------------------------------
  void installHostHooks(qtk::HostHooks* table) override;
  const char* moduleName() const override;
  const char* versionText() const override;
  uint64_t moduleIdentifier() const override;
  // The services go into the stream classes' process-wide slots.
  void initRlqLog(rlq::IRlqLog* log) override;
  void initNetworkService(orvo_app::INetworkService* service) override;
  void initCloudConfigService(orvo_app::ICloudConfigService* service) override;
  // No effect: the recorder starts on a fast message thread.
  bool start(orvo_app::FastMessageThread* thread, orvo_app::IThreadCallback* callback) override;
  // Keeps `thread` (owned by the caller) and posts the start task.
  bool startFast(orvo_app::FastMessageThread* thread, orvo_app::IThreadCallback* callback) override;
  // Refuses further work, lets the thread finish what it holds, cancels a
  // running upload and persists the state.
  void stop() override;
  // Forgets the thread (its owner deletes it).
  void release();

  // ---- the recorder's own operations ---------------------------------------------
  bool initOrvoStream(const char* path);
  void initStatsPath(const char* path);
  orvo_app::IOrvoRecordStream* streamInterface() { return this; }
  void onEnterForeground();
  void onEnterBackground() {}
  void OnNetStatusChanged(orvo_app::NetStatus oldStatus, orvo_app::NetStatus newStatus) override;

  // ---- recording -----------------------------------------------------------------
  bool setMainTypeStrategy(const std::map<uint16_t, orvo_app::OrvoStreamStrategy>& strategies) override;
  bool setCustomUploadInfo(uint16_t mainType, uint16_t subType, const orvo_app::OrvoStreamUploadInfo& info) override;
  // Copies `data` (the caller keeps it); records above 500,000 bytes are
  // refused before any copy. Small records are copied into blocks the
  // recorder keeps (given back after the write), others onto the heap.
  bool record(uint16_t mainType, uint16_t subType, char* data, uint32_t size) override;
  void triggerUpload(uint16_t mainType, uint16_t subType) override;
  void triggerDiskUpload(uint16_t mainType, uint16_t subType) override;
  void triggerNewStreamFile(uint16_t mainType, uint16_t subType) override;

  // Recorder's thread: hands the record to the writer proxy, or queues it
  // again behind the start task while that has not run.
  bool recordData(uint16_t mainType, uint16_t subType, std::unique_ptr<char[]> buffer, uint32_t size);
  // Recorder's thread: hands the record to the writer proxy once the start
  // task ran; false (nothing written) before.
  bool writeRecord(uint16_t mainType, uint16_t subType, char* data, uint32_t size);
  // Recorder's thread: queues a record's task again (behind the start
  // task); false when refused (the caller keeps the task).
  bool postAgain(orvo_app::IWorkHandler* task, uint16_t mainType, uint16_t subType);

  // The collaborators (the recorder's thread only).
  OrvoStreamWorkspace* workspace() { return workspace_.get(); }
  OrvoStreamUploadProxy* uploadProxy() { return uploadProxy_.get(); }
  OrvoStreamWriterProxy* writerProxy() { return writerProxy_.get(); }
  const std::string& statsPath() const { return statsPath_; }
  // The blocks small records travel in (any thread).
  const StreamRecordPool& recordPool() const { return *recordPool_; }

 private:
  // A thread to post to and not stopped.
  bool checkOrvostreamCanWork() const;
  void runStart();
  void persistState();

  // Declared first: it outlives every record task the thread still holds
  // while the collaborators below go.
  std::unique_ptr<StreamRecordPool> recordPool_;
  std::unique_ptr<OrvoStreamWorkspace> workspace_;
  std::unique_ptr<OrvoStreamUploadProxy> uploadProxy_;
  std::unique_ptr<OrvoStreamWriterProxy> writerProxy_;
  std::string statsPath_;
  // The service this recorder registered with at start; it unregisters from
  // that one, whatever service is installed by then.
  orvo_app::INetworkService* observed_ = nullptr;
};

}  // namespace orvo_stream
