// The stream recorder's shared state, touched on the recorder's thread only:
// the installed strategies and the index from (main type, sub type) to its
// sub-type group, the per-group lists of finished files, the disk scans and
// cleaning rules, the trash, the cloud switches, upload admission with the
// per-main-type flow records, and the custom upload windows.
//
// Folder layout under the root folder: one folder per main type (the
// strategy's `_folderName`), inside it one per group named by the decimal
// representative sub type, holding the group's "orvostream_<time>.dat"
// files; "trash" directly under the root holds files the server refused.
#pragma once

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "network/network_request.h"
#include "telemetry/stream/stream_cloud_config.h"
#include "telemetry/stream/stream_services.h"
#include "telemetry/stream/stream_types.h"

namespace orvo_app {
class FastMessageThread;
class IWorkHandler;
}  // namespace orvo_app

namespace orvo_stream {

struct OrvoStreamFileInfo {
  uint64_t _time = 0;  // creation time, microseconds
  uint64_t _size = 0;  // bytes on disk
  std::string _path;
};

// Bytes a main type uploaded over cellular networks in its current day and
// 30-day windows, and the windows' starts (microseconds).
struct OrvoStreamFlowRecord {
  uint16_t _mainType = 0;
  uint64_t _flowPerDay = 0;
  uint64_t _flowPerMonth = 0;
  uint64_t _timeStampPerDay = 0;
  uint64_t _timeStampPerMonth = 0;
};

// What the upload scheduler offers the workspace: an automatic upload of a
// stream for a trigger reason (kTrigger...).
class IOrvoStreamUploadTrigger {
 public:
  virtual ~IOrvoStreamUploadTrigger() {}
  virtual void autoUpload(uint16_t mainType, uint16_t subType, int reason) = 0;
};

class OrvoStreamWorkspace {
 public:
  // Files of one group by creation time, oldest first.
  using FileList = std::map<uint64_t, OrvoStreamFileInfo>;
  using UploadInfos = std::deque<orvo_app::OrvoStreamUploadInfo>;

  explicit OrvoStreamWorkspace(StreamClock clock = StreamClock());
  OrvoStreamWorkspace(const OrvoStreamWorkspace&) = delete;
  OrvoStreamWorkspace& operator=(const OrvoStreamWorkspace&) = delete;

  // ---- what the recorder owns -------------------------------------------
  void setRootFolder(const std::string& root) { rootFolder_ = root; }
  const std::string& rootFolder() const { return rootFolder_; }
  void setMessageThread(orvo_app::FastMessageThread* thread) { thread_ = thread; }
  orvo_app::FastMessageThread* messageThread() const { return thread_; }
  void setStreamStatus(int status) { streamStatus_.store(status, std::memory_order_release); }
  int streamStatus() const { return streamStatus_.load(std::memory_order_acquire); }
  // Moves the status from `expected` to `status` only when it still is
  // `expected`.
  bool compareExchangeStreamStatus(int& expected, int status) {
    return streamStatus_.compare_exchange_strong(expected, status, std::memory_order_acq_rel);
  }
  void setUploadTrigger(IOrvoStreamUploadTrigger* trigger) { uploadTrigger_ = trigger; }
  // The recorder the workspace serves (s_orvoStreamManager); writers open
  // files only while one is attached.
  void setStreamManager(orvo_app::IOrvoRecordStream* manager) { streamManager_ = manager; }
  orvo_app::IOrvoRecordStream* streamManager() const { return streamManager_; }
  uint64_t now() const { return clock_(); }
  const StreamClock& clock() const { return clock_; }
  // Posts `task` to the recorder's thread; false (logged) without a thread
  // or once stopped.
  bool post(std::function<void()> task);
  // The same for a self-owned one-shot task (see orvo_app::FunctionTask):
  // the thread owns it once posted; a refused task is destroyed here.
  bool postTask(std::unique_ptr<orvo_app::IWorkHandler> task);
  // The same for a task the caller owns: the thread owns it once posted;
  // a refused task stays the caller's.
  bool postHandler(orvo_app::IWorkHandler* task);

  // ---- strategies ------------------------------------------------------------
  // Stores each strategy that has groups (an empty folder name becomes the
  // decimal main type) and re-indexes its sub types.
  void updateOrvoStreamUserParams(const std::map<uint16_t, orvo_app::OrvoStreamStrategy>& strategies);
  const orvo_app::OrvoStreamStrategy* getOrvoStreamStrategy(uint16_t mainType) const;
  // The main types with a stored strategy, ascending.
  std::vector<uint16_t> strategyMainTypes() const;
  const orvo_app::OrvoStreamSubTypeStrategy* getOrvoStreamSubTypeStrategy(uint16_t mainType, uint16_t subType) const;
  // The cloud allows recording and the pair has a group.
  bool canRecord(uint16_t mainType, uint16_t subType) const;
  // root/<folder name>/<representative>, empty without a group.
  std::string groupFolder(uint16_t mainType, uint16_t subType) const;

  // ---- file lists ------------------------------------------------------------
  // Lists a finished file and posts an automatic upload of the stream.
  void addOrvoStreamFileInfo(uint16_t mainType, uint16_t subType, const OrvoStreamFileInfo& info);
  void removeOrvoStreamFileInfo(uint16_t mainType, uint16_t subType, const OrvoStreamFileInfo& info, bool deleteFile);
  // Moves a listed file into the trash (cut to 30 files first) and unlists it.
  void moveOrvoStreamFileInfoToTrash(uint16_t mainType, uint16_t subType, const OrvoStreamFileInfo& info);
  // The list of (main type, representative sub type); null when none.
  const FileList* fileList(uint16_t mainType, uint16_t subType) const;

  // ---- scans and cleaning -----------------------------------------------------
  bool scanOrvoStreamFileFromDisk(uint16_t mainType);
  bool scanOrvoStreamFileFromDiskByStrategy(const orvo_app::OrvoStreamStrategy& strategy,
                                            const orvo_app::OrvoStreamSubTypeStrategy& group);
  // A scan of a group another process writes: its newest file stays unlisted.
  bool childProcessScanOrvoStreamFileFromDisk(uint16_t mainType, uint16_t subType);
  void cleanFilesWithStrategy(uint16_t mainType, uint16_t subType);
  void cleanExpirationFiles(uint16_t mainType, uint16_t subType);
  void cleanOverLoadFiles(uint16_t mainType, uint16_t subType);
  void cleanInValidFiles(uint16_t mainType, uint16_t subType);
  // Deletes headerless and week-old stream files in every group folder
  // (lists untouched).
  void cleanZombieFiles();

  // ---- cloud switches ------------------------------------------------------------
  void updateCloudConfig();
  OrvoStreamCloudConfig& cloudConfig() { return cloudConfig_; }

  // ---- upload admission ----------------------------------------------------------
  bool checkUpload(uint16_t mainType, uint16_t subType);
  // A main type without a strategy is always over; otherwise a current day
  // window over its day limit, or a current 30-day window over its month
  // limit, is over (each window judged on its own).
  bool isOverFlowLimit(uint16_t mainType);
  // Counts `bytes` of an upload the server accepted over a cellular network.
  void addUploadFlow(uint16_t mainType, uint32_t bytes);

  // ---- upload windows ------------------------------------------------------------
  // Ends the open window and appends `info` (an add), keeps 100, persists.
  void setCustomUploadInfo(uint16_t mainType, uint16_t subType, const orvo_app::OrvoStreamUploadInfo& info);
  // The first window with begin < time < end; null when none.
  const orvo_app::OrvoStreamUploadInfo* getCustomUploadInfoByTime(uint16_t mainType, uint16_t subType, uint64_t time);
  // Drops windows that ended before the oldest queued file (null: an empty
  // queue, nothing happens) and persists when any went.
  void cleanInValidCustomUploadInfo(uint16_t mainType, uint16_t subType, const OrvoStreamFileInfo* oldestQueued);

  // ---- persisted state (OrvoStreamSerialize reads and writes these) -----------
  std::unordered_map<uint16_t, OrvoStreamFlowRecord> _flowRecords;
  std::unordered_map<uint32_t, UploadInfos> _customUploadInfos;
  uint64_t _lastCleanZombieTime = 0;

 private:
  // Fills the list of (main type, representative) from its folder; false
  // when the group has no sub types. `childProcess` names the scan in logs;
  // `found` tells whether the folder held files.
  bool scanGroupFolder(uint16_t mainType, const orvo_app::OrvoStreamSubTypeStrategy& group, bool childProcess,
                       bool* found);
  // Defined with the serializer (stream_serialize.cpp).
  void persistUploadInfos();

  StreamClock clock_;
  std::string rootFolder_;
  orvo_app::FastMessageThread* thread_ = nullptr;
  std::atomic<int> streamStatus_{0};
  IOrvoStreamUploadTrigger* uploadTrigger_ = nullptr;
  orvo_app::IOrvoRecordStream* streamManager_ = nullptr;
  std::unordered_map<uint16_t, orvo_app::OrvoStreamStrategy> strategies_;
  // Points into strategies_; rebuilt for a main type whenever its strategy is.
  std::unordered_map<uint32_t, const orvo_app::OrvoStreamSubTypeStrategy*> groups_;
  std::unordered_map<uint32_t, FileList> fileLists_;
  OrvoStreamCloudConfig cloudConfig_;
};

}  // namespace orvo_stream
