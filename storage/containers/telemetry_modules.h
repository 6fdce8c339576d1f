// The telemetry modules as the log group creates, opens and configures them:
// the log-collection service with its uploader, the operation-record module
// with its configuration interface, and the stream-recording module.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "storage/containers/module_group.h"

namespace orvo_stream {
class IStreamInterface;
}  // namespace orvo_stream

namespace rlq {

// Placeholder: remembers how it was switched.
class RlqUploaderService {
 public:
  void setSwitch(bool on) { switchedOn_ = on; }
  void reset(int32_t value) { resetValue_ = value; }
  bool switchedOn() const { return switchedOn_; }
  int32_t resetValue() const { return resetValue_; }

 private:
  bool switchedOn_ = false;
  int32_t resetValue_ = -1;
};

// The process-wide log-collection service.
// Placeholder: records how it was opened and closed; collects no logs yet.
class RlqLogService {
 public:
  struct OpenParams {
    std::string version;
    std::string directory;
    std::string secondDirectory;
    int64_t first = 0;
    int64_t second = 0;
    int64_t third = 0;
    int32_t limit = 0;
    std::string mode;
  };

  static RlqLogService& instance();

  void open(const OpenParams& params);
  void close();
  // The environment's service object for log collection (not owned).
  void setServiceObject(void* service) { service_ = service; }
  RlqUploaderService* uploader() { return &uploader_; }

  bool isOpen() const { return open_; }
  const OpenParams& openParams() const { return params_; }
  void* serviceObject() const { return service_; }

  RlqLogService() = default;  // tests; the process uses instance()

 private:
  bool open_ = false;
  OpenParams params_;
  void* service_ = nullptr;
  RlqUploaderService uploader_;
};

}  // namespace rlq

namespace opt {

// The operation-record configuration the log group sets.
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

// Placeholder: keeps the last configuration and whether it is enabled.
class OptRecordConfigInterface {
 public:
  void setConfig(const OptRecordConfig& config) { config_ = config; }
  void enable(int32_t on) { enabled_ = on != 0; }
  const OptRecordConfig& config() const { return config_; }
  bool enabled() const { return enabled_; }

 private:
  OptRecordConfig config_;
  bool enabled_ = false;
};

// Placeholder: keeps its stream interface, activation and configuration;
// records no operations yet.
class OptRecordManagerImpl : public orvo_app::IGroupModule {
 public:
  static std::unique_ptr<OptRecordManagerImpl> create();

  void setStreamInterface(orvo_stream::IStreamInterface* stream) { stream_ = stream; }
  void activate() { active_ = true; }
  OptRecordConfigInterface* configInterface() { return &config_; }

  orvo_stream::IStreamInterface* streamInterface() const { return stream_; }
  bool active() const { return active_; }

 private:
  orvo_stream::IStreamInterface* stream_ = nullptr;
  bool active_ = false;
  OptRecordConfigInterface config_;
};

}  // namespace opt

namespace orvo_stream {

// What the operation-record module writes its streams through.
class IStreamInterface {
 public:
  virtual ~IStreamInterface() {}
  virtual const std::string& recordDirectory() const = 0;
};

// Placeholder: keeps its record directory; records no streams yet.
class OrvoStreamManager : public orvo_app::IGroupModule, public IStreamInterface {
 public:
  static std::unique_ptr<OrvoStreamManager> create();

  void setRecordDirectory(const std::string& directory) { directory_ = directory; }
  IStreamInterface* streamInterface() { return this; }
  const std::string& recordDirectory() const override { return directory_; }

 private:
  std::string directory_;
};

}  // namespace orvo_stream
