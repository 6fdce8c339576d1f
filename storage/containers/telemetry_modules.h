// The telemetry modules as the log group creates, opens and configures them:
// the log-collection service (rlq::RLQManager, telemetry/), the
// operation-record module with its configuration interface, and the
// stream-recording module.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "storage/containers/module_group.h"
#include "telemetry/rlq_manager.h"

namespace orvo_stream {
class IStreamInterface;
}  // namespace orvo_stream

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
