// Debug and QA settings of the log service. On a tester's device the file
// "debug_setting.cfg" in the QA directory steers the service: a network
// override for the uploader, copies of every uploaded content, a records
// cloud configuration, upload file limits, per-record-name limits, and
// further named JSON values. It is read only in the app's main process (its
// name is one of the two package names of the build; see
// rlq_build_settings.h); in any other process nothing is read, and nothing
// is created under the QA directory.
//
// "debug_setting.cfg": one JSON object; each top-level member is kept as
// text under its name (the first of a name wins). Members read here:
//   "qaSetting": {"cloudConfig": text, "network": 1 none | 2 WiFi | 3 mobile
//                 (another number reads 2), "isWriteDownUploadInfo": bool,
//                 "shouldCloseEggLog": bool, "whichLogModule": n,
//                 "maxFileCount": n, "maxFileSize": KiB}
//     numbers must be JSON numbers and booleans JSON booleans.
//   "debugGroupSetting": [{"groupName": text, "maxFileSize": MiB,
//                          "maxFileCount": n}, ...]
//     the numbers may be numeric texts; negative ones refuse the element.
//
// The QA directory also receives a trace of configuration events
// (debugCfg/p<pid>_t<start>.txt, the newest few kept) and, in builds with
// developer files, the upload copies (debugUpload/, the newest few kept).
//
// One object per process (instance()); every operation may run on any
// thread.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace rlq {

inline constexpr char kDebugConfigFileName[] = "debug_setting.cfg";
inline constexpr char kTraceDirName[] = "debugCfg";
inline constexpr char kUploadCopyDirName[] = "debugUpload";
// Files kept in the trace and upload-copy directories (the oldest go).
inline constexpr size_t kMaxTraceFiles = 5;
inline constexpr size_t kMaxUploadCopies = 64;
// A trace file stops growing at this size; a debug file longer than
// kMaxDebugConfigBytes is not read.
inline constexpr long kMaxTraceFileBytes = 1 << 20;
inline constexpr size_t kMaxDebugConfigBytes = 1 << 20;

// QA network overrides.
inline constexpr uint8_t kQANetworkNone = 0;     // no override
inline constexpr uint8_t kQANetworkOffline = 1;  // no usable network
inline constexpr uint8_t kQANetworkWifi = 2;
inline constexpr uint8_t kQANetworkMobile = 3;

struct QASettingRecord {
  std::string cloudConfig;
  uint8_t network = kQANetworkNone;
  bool isWriteDownUploadInfo = false;
  bool shouldCloseEggLog = false;
  uint8_t whichLogModule = 0;
  int32_t maxFileCount = 0;  // never negative
  int32_t maxFileSize = 0;   // KiB, never negative
};

class QASettings {
 public:
  // Takes a records cloud configuration text (the log core's).
  using CloudConfigSink = std::function<void(const std::string& json)>;

  static QASettings& instance();

  QASettings();  // tests; the process uses instance()
  ~QASettings();
  QASettings(const QASettings&) = delete;
  QASettings& operator=(const QASettings&) = delete;

  // The process names that count as the main process (the build's package
  // names until changed; tests set their own program's name).
  void setMainProcessNames(std::string main, std::string sister);
  void attachCore(CloudConfigSink sink);

  // In the main process: keeps qaDir and version and reads the debug file
  // (once). In any other process it does nothing.
  void loadConfig(const std::string& qaDir, const std::string& version);
  // Applies the debug cloud configuration and the upload-copy switch, then
  // reads "debugGroupSetting".
  void loadDebugGroupSetting();
  void updateCloudConfigForDebug();

  // "qaSetting", parsed on the first call; false when absent.
  bool getQASetting(QASettingRecord* out);
  uint8_t getQANetwork();
  bool shouldCloseEggLog();
  // The record's file size (KiB) and count when both are set.
  bool getMaxFileSizeAndCount(int64_t* sizeKiB, int64_t* count);
  bool isDebugCloudConfigApplied() const;
  bool hasDebugGroupSetting() const;
  // A record name's limits from "debugGroupSetting": bytes per file, files.
  bool getDebugGroupLimits(const std::string& name, uint64_t* maxSize, uint64_t* maxCount) const;

  // The member's JSON text, or the empty text.
  std::string getDebugConfig(const std::string& name) const;
  // Writes the debug file with `name` set to `json` (the loaded values stay
  // until the next process); the empty text on success, else the reason.
  std::string updateDebugConfig(const std::string& name, const std::string& json);

  // Appends "[seq][microseconds][tag]message" to the trace file.
  void recordConfigInfo(const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  // Keeps a copy of an uploaded content (only with upload copies switched
  // on, in builds with developer files).
  void writeUploadCopy(const std::string& requestId, const std::string& filePath, const std::string& content);
  bool uploadCopiesOn() const { return uploadCopies_.load(); }

  const std::string& qaDir() const { return qaDir_; }
  const std::string& version() const { return version_; }

 private:
  bool isMainProcess() const;
  void loadDebugConfigFromFile();
  void parseQASettingLocked();
  std::string traceFilePathLocked();

  mutable std::mutex mutex_;
  std::string mainName_;
  std::string sisterName_;
  CloudConfigSink core_;
  bool debugCloudConfigApplied_ = false;
  std::string version_;
  std::string qaDir_;
  std::string debugConfigPath_;
  std::map<std::string, std::string> debugConfig_;
  // The members as the last successful updateDebugConfig wrote them.
  bool rewritten_ = false;
  std::map<std::string, std::string> pendingConfig_;
  bool qaSettingParsed_ = false;
  bool hasQASetting_ = false;
  QASettingRecord qaSetting_;
  bool hasDebugGroupSetting_ = false;
  std::map<std::string, std::pair<uint64_t, uint64_t>> debugGroups_;
  std::atomic<bool> uploadCopies_{false};

  std::mutex traceMutex_;
  std::string tracePath_;
  std::string traceStart_;
  FILE* traceFile_ = nullptr;
  std::atomic<uint64_t> traceSequence_{0};
};

}  // namespace rlq
