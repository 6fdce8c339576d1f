// The single object through which the host and the engine's modules reach
// the log-collection service: modules log through its rlq::IRlqLog face,
// the application layer starts and stops it through rlq::IRlqManager, and
// the host switches recording through rlq::IRlqRecordConfig. Messages are
// formatted on the caller's thread; the work runs on the core's worker.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <shared_mutex>
#include <string>

#include "telemetry/rlq_host.h"
#include "telemetry/rlq_interfaces.h"
#include "telemetry/rlq_log_core.h"

namespace rlq {

class UploadSwitches;

inline constexpr char kServiceVersion[] = "16.10.0.891";
// Message bounds (bytes or UTF-16 units, NUL included).
inline constexpr size_t kLogMessageBytes = 4096;
inline constexpr size_t kDebugMessageMaxChars = 1048575;
inline constexpr size_t kRecordMessageBytes = 40960;
// The external level mask is kept shifted by this many bits.
inline constexpr int kLevelMaskShift = 3;

class IRlqManager {
 public:
  virtual ~IRlqManager() {}
  virtual void init(const char* filePrefix, const char* recordDirectory, const char* qaDirectory, int singleFileMaxSize,
                    int maxFileCount, uint64_t groupMask, uint64_t levelMask) = 0;
  virtual void uninit() = 0;
  virtual const char* getVersion() = 0;
  virtual void setRecordCache(int maxFileSize, int maxFiles) = 0;
  virtual std::string getSaveDir() = 0;
  virtual std::string getFilePrefix() = 0;
  virtual void setCloudConfig(const char* json) = 0;
  virtual void upload(int type) = 0;
  virtual void setRecordCloudConfig(const char* json) = 0;
  virtual void uploadRecords(int type) = 0;
  virtual void uploadRecordsEx(const char* groupName, uint64_t startDate, uint64_t endDate) = 0;
  virtual void uploadRecordsExPush(const char* groupName, int maxSize) = 0;
  virtual void setZYE(IZye* zye) = 0;
  virtual void setThreadFactory(ThreadFactory* factory) = 0;
  virtual void setFileFactory(IRecordFileFactory* factory) = 0;
  virtual void setService(NetworkService* service) = 0;
  virtual void setNetEnv(int env) = 0;
  virtual void setRLQCloudConfig(const char* json) = 0;
  virtual void addLogHook(ILogHook* hook) = 0;
  virtual void removeLogHook(ILogHook* hook) = 0;
  virtual void removeLogHook(int type) = 0;
  virtual void flush() = 0;
};

class IRlqRecordConfig {
 public:
  virtual ~IRlqRecordConfig() {}
  virtual void reservedA() {}
  virtual bool reservedB() { return false; }
  virtual void setRecordGroupMask(uint64_t mask) = 0;
  virtual void setCustomGroupMask(uint64_t groupId, bool enable) = 0;
  virtual void switchRecordCustomGroup(uint64_t groupId, const char* groupName, bool enable) = 0;
  virtual void switchRecordStorage(bool on) = 0;
  virtual void setDevWriteConsole(bool on) = 0;
  virtual std::string debugGroupConfig(const char* json) = 0;
  virtual std::string getDebugGroupSetting() = 0;
  virtual void setRecordLogLevelMask(uint64_t mask) = 0;
  virtual uint64_t getRecordLogLevelMask() = 0;
};

class RLQManager : public IRlqLog, public IRlqManager, public IRlqRecordConfig {
 public:
  // The process-wide service (never deleted).
  static RLQManager& instance();
  static IRlqLog* logInterface() { return &instance(); }
  static IRlqManager* managerInterface() { return &instance(); }
  static IRlqRecordConfig* recordConfigInterface() { return &instance(); }

  // A service of its own (tests; the process uses instance()). `clock`
  // serves the core's times.
  explicit RLQManager(MicrosClock clock = MicrosClock());
  ~RLQManager() override;
  RLQManager(const RLQManager&) = delete;
  RLQManager& operator=(const RLQManager&) = delete;

  // IRlqLog
  void log(int levelBit, int unused, uint64_t groupId, const char* groupName, const char* subtag, const char* signature,
           int line, const char* format, ...) override __attribute__((format(printf, 9, 10)));
  void wlog(int levelBit, int unused, uint64_t groupId, const char* groupName, const char* subtag,
            const char* signature, int line, const char16_t* format, ...) override;
  void record(int type, int unused, const char* group, const char* second, const char* belong, const char* page,
              const char* event, const char* format, ...) override __attribute__((format(printf, 9, 10)));
  void wrecord(int type, int unused, const char* group, const char* second, const char* belong, const char* page,
               const char* event, const char16_t* format, ...) override;
  [[noreturn]] void fatal(int a, int b, int c, int d, int e, const char* format, ...) override
      __attribute__((format(printf, 7, 8)));
  [[noreturn]] void wfatal(int a, int b, int c, int d, int e, const char16_t* format, ...) override;

  // IRlqManager
  void init(const char* filePrefix, const char* recordDirectory, const char* qaDirectory, int singleFileMaxSize,
            int maxFileCount, uint64_t groupMask, uint64_t levelMask) override;
  void uninit() override;
  const char* getVersion() override { return kServiceVersion; }
  void setRecordCache(int maxFileSize, int maxFiles) override;
  std::string getSaveDir() override;
  std::string getFilePrefix() override;
  void setCloudConfig(const char* json) override;
  void upload(int type) override;
  void setRecordCloudConfig(const char* json) override;
  void uploadRecords(int type) override;
  void uploadRecordsEx(const char* groupName, uint64_t startDate, uint64_t endDate) override;
  void uploadRecordsExPush(const char* groupName, int maxSize) override;
  void setZYE(IZye* zye) override;
  void setThreadFactory(ThreadFactory* factory) override;
  void setFileFactory(IRecordFileFactory* factory) override;
  void setService(NetworkService* service) override;
  void setNetEnv(int env) override;
  void setRLQCloudConfig(const char* json) override;
  void addLogHook(ILogHook* hook) override;
  void removeLogHook(ILogHook* hook) override;
  void removeLogHook(int type) override;
  void flush() override;

  // IRlqRecordConfig
  void setRecordGroupMask(uint64_t mask) override;
  void setCustomGroupMask(uint64_t groupId, bool enable) override;
  void switchRecordCustomGroup(uint64_t groupId, const char* groupName, bool enable) override;
  void switchRecordStorage(bool on) override;
  void setDevWriteConsole(bool on) override;
  std::string debugGroupConfig(const char* json) override;
  std::string getDebugGroupSetting() override;
  void setRecordLogLevelMask(uint64_t mask) override;
  uint64_t getRecordLogLevelMask() override;

  // The core while initialised (tests wait on its worker through it).
  LogCore* core() { return core_.get(); }
  UploadSwitches* switches() { return switches_.get(); }

 private:
  MicrosClock clock_;
  // Calls hold it shared while they use the core; init and uninit hold it
  // alone, so no call sees a core that is going away. Log and record calls
  // never wait for it: while the service starts or stops they are dropped.
  std::shared_mutex coreMutex_;
  std::unique_ptr<LogCore> core_;
  std::unique_ptr<UploadSwitches> switches_;
};

// Maps an external level bit to the internal one (0 for unknown bits).
int internalLevelOf(int levelBit);
// Maps a record type to its Pn level (0 for unknown types).
int pnLevelOfRecordType(int type);

}  // namespace rlq
