// The working half of the log-collection service. Every log call and every
// Pn record call becomes an entry posted to the worker thread "rlq_thread";
// there the record filter decides, entry by entry, which copies it gets
// (log hooks, the system log, a developer file) and the records
// configuration decides into which record file its enciphered line goes.
// Record files are roll files, one per record name, kept by the record file
// manager; entries marked for realtime upload start the upload scheduling.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "telemetry/rlq_host.h"
#include "telemetry/rlq_interfaces.h"
#include "telemetry/rlq_record_files.h"
#include "telemetry/rlq_worker.h"

namespace orvo_app {
class PollableMessageThread;
}

namespace rlq {

class Cleaner;
class LogUploader;
class RollFile;
struct RollFileInfo;
struct RecordsCloudConfig;
struct PnCloudConfig;

// Group ids above this one are custom groups; up to it they test the
// group mask.
inline constexpr uint64_t kLastMaskGroupId = 0x80000000ull;

// Record lines and Pn lines are bounded by this many bytes (NUL included).
inline constexpr size_t kRecordLineBytes = 4096;
// Display lines are built in a buffer of this size; longer lines are empty.
inline constexpr size_t kDisplayLineBytes = 1u << 20;
// Function names taken from a signature are cut to this many characters.
inline constexpr size_t kFunctionNameChars = 128;
// Realtime uploads start at most once per this many microseconds.
inline constexpr int64_t kRealtimeSpacingUs = 5000000;

inline constexpr int64_t kUsPerSecond = 1000000;

// Upload timings.
inline constexpr int kTimingRealtime = 1;
inline constexpr int kTimingHostA = 2;
inline constexpr int kTimingForeground = 4;

// Microseconds of the wall clock; tests inject their own.
using MicrosClock = std::function<int64_t()>;

struct LogEntry {
  int level = 0;
  int line = 0;
  uint64_t threadId = 0;
  int64_t time = 0;
  uint64_t groupId = 0;
  std::string groupName;
  std::string subtag;
  std::string function;
  std::string message;
};

struct PnEntry {
  int level = 0;
  int64_t time = 0;
  std::string group;
  std::string second;
  std::string belong;
  std::string page;
  std::string event;
  std::string description;
};

struct RecordTarget {
  bool namedGroup = false;
  bool upload = false;
  bool realtime = false;
  bool valid = false;
  std::string fileName;
};

// Upload with explicit parameters: dates YYYYMMDDhhmmss (0 = no bound),
// maximum size 0 = no limit, an empty name = the four levels.
struct UploadParams {
  uint64_t startDate = 0;
  uint64_t endDate = 0;
  uint64_t maxSize = 0;
  std::string name;
};

// The function name of a signature ("virtual bool a::B::f(int)" -> "a::B::f").
std::string functionNameOf(const char* signature);
// The JSON line of a Pn entry (members level, group, belong, page, event,
// description, time; no white space).
std::string pnRecordLine(const char* level, const PnEntry& entry, const char* time);
// The message of a record line: "[" -> "(", "]" -> ")", line feed -> ";".
void sanitizeRecordMessage(std::string* message);

struct RecordFilter {
  bool storageSwitch = true;
  bool consoleSwitch = false;
  std::atomic<uint64_t> levelMask{0};
  std::atomic<uint64_t> groupMask{0};
  std::map<uint64_t, bool> customGroupSwitches;
  std::map<uint64_t, bool> customGroupDefaults;
  std::map<std::string, bool> groupNameSwitches;
};

class LogCore : public IRecordWorker {
 public:
  struct Config {
    int64_t maxFileCount = 0;
    int64_t singleFileMaxSize = 0;
    std::string filePrefix;
    std::string recordDirectory;
    std::string qaDirectory;
    bool useGzip = false;
    uint64_t directoryBudget = kRecordDirectoryBudget;
  };

  // `clock` (wall-clock microseconds) serves the entry times and the upload
  // spacing; null: the system clock.
  explicit LogCore(MicrosClock clock = MicrosClock());
  // Shuts down when still running.
  ~LogCore();
  LogCore(const LogCore&) = delete;
  LogCore& operator=(const LogCore&) = delete;

  void start(const Config& config, uint64_t groupMask, uint64_t levelMaskShifted);
  void shutdown();

  // Intake, on the caller's thread: builds the entry and posts it.
  void log(int level, uint64_t groupId, const char* groupName, const char* subtag, int line, const char* signature,
           std::string message);
  void pnRecord(int pnLevel, const char* group, const char* second, const char* belong, const char* page,
                const char* event, std::string description);

  // Masks: atomics on the caller's thread.
  void setGroupMask(uint64_t mask);
  void setLevelMask(uint64_t maskShifted);
  uint64_t levelMask() const;
  // The rest run as tasks on the worker thread, in call order.
  void setCustomGroupSwitch(uint64_t groupId, bool enable);
  void switchCustomGroupName(uint64_t groupId, const std::string& groupName, bool enable);
  void setStorageSwitch(bool on);
  void setConsoleSwitch(bool on);
  void addHook(ILogHook* hook);
  void removeHook(ILogHook* hook);
  void removeHooksOfType(int type);
  void flush();

  // Upload scheduling (tasks on the worker thread).
  void uploadTiming(int timing);
  void uploadPn(int timing);
  void uploadParam(const UploadParams& params);
  void applyRecordsConfig(const std::string& json);
  void applyPnConfig(const std::string& json);

  // Runs `fn` on the worker thread after everything posted before; false
  // (and `fn` dropped) without a worker thread.
  bool post(std::function<void()> fn, uintptr_t site) override;
  bool hasThread() const override { return thread_ != nullptr; }
  int64_t now() const;

  // Worker-thread state, for the uploader, the cleaner and tests.
  RecordFileManager* recordFiles() override { return recordFiles_.get(); }
  LogUploader* uploader() { return uploader_.get(); }
  Cleaner* cleaner() { return cleaner_.get(); }
  const RecordsCloudConfig* recordsConfig() const { return records_.get(); }
  const PnCloudConfig* pnConfig() const { return pn_.get(); }
  const Config& config() const { return config_; }

  // Steps of the worker thread (public for the tasks).
  void doLog(const LogEntry& entry);
  void doRecord(const LogEntry& entry);
  void doPnRecord(const PnEntry& entry);
  RecordTarget recordTargetOf(const LogEntry& entry) const;
  RecordTarget pnTargetOf(const PnEntry& entry) const;
  void doUploadTiming(int timing);
  void doUploadPn(int timing);
  void doUploadParam(const UploadParams& params);
  void doUploadInner(const std::string& name, bool includeStorage, bool isPn, uint64_t start, uint64_t end,
                     uint64_t maxSize);
  std::vector<std::string> fetchUploadList(int timing, uint32_t networkMask) const;
  void doApplyRecordsConfig(const std::string& json);
  void doApplyPnConfig(const std::string& json);

 private:
  bool passesFilter(const LogEntry& entry);
  bool passesCustomGroup(uint64_t groupId, const std::string& groupName);
  void triggerRealtime(int64_t* lastTrigger, bool pn);

  MicrosClock clock_;
  Config config_;
  bool started_ = false;
  std::unique_ptr<orvo_app::PollableMessageThread> thread_;
  std::unique_ptr<RecordFileManager> recordFiles_;
  std::unique_ptr<LogUploader> uploader_;
  std::unique_ptr<Cleaner> cleaner_;
  std::unique_ptr<RecordsCloudConfig> records_;
  std::unique_ptr<PnCloudConfig> pn_;
  RecordFilter filter_;
  std::vector<ILogHook*> hooks_;
  std::vector<char> displayBuffer_;
  // The enciphered record line being written, kept between lines.
  std::string recordLine_;
  // Worker-thread clocks of the upload spacing.
  int64_t lastRealtimeRecords_ = 0;
  int64_t lastRealtimePn_ = 0;
  int64_t lastForegroundRecords_ = 0;
  int64_t lastForegroundPn_ = 0;
};

}  // namespace rlq
