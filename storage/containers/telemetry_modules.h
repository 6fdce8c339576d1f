// The telemetry modules as the log group creates, opens and configures them:
// the log-collection service (rlq::RLQManager, telemetry/), the
// operation-record module with its configuration interface, and the
// stream recorder (orvo_stream::OrvoStreamManager, telemetry/stream/) in the
// group's entry for it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "storage/containers/module_group.h"
#include "telemetry/rlq_manager.h"
#include "telemetry/stream/stream_types.h"

namespace orvo_app {
class FastMessageThread;
}  // namespace orvo_app

namespace orvo_stream {
class OrvoStreamManager;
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

  void setStreamInterface(orvo_app::IOrvoRecordStream* stream) { stream_ = stream; }
  void activate() { active_ = true; }
  OptRecordConfigInterface* configInterface() { return &config_; }

  orvo_app::IOrvoRecordStream* streamInterface() const { return stream_; }
  bool active() const { return active_; }

 private:
  orvo_app::IOrvoRecordStream* stream_ = nullptr;
  bool active_ = false;
  OptRecordConfigInterface config_;
};

}  // namespace opt

namespace orvo_stream {

// The group's entry of module 24: owns the stream recorder and, once
// started, the recorder's "ORVOSTREAM" thread; stops both when destroyed.
class OrvoStreamModuleEntry : public orvo_app::IGroupModule {
 public:
  static std::unique_ptr<OrvoStreamModuleEntry> create();
  ~OrvoStreamModuleEntry() override;
  OrvoStreamModuleEntry(const OrvoStreamModuleEntry&) = delete;
  OrvoStreamModuleEntry& operator=(const OrvoStreamModuleEntry&) = delete;

  // Starts the recorder on a fast message thread of its own (the group's
  // message thread is not one); a second start does nothing.
  bool start(orvo_app::MessageThread* thread, int32_t value) override;

  // The recorder's stream root.
  void setRecordDirectory(const std::string& directory);
  const std::string& recordDirectory() const { return directory_; }
  orvo_app::IOrvoRecordStream* streamInterface();
  OrvoStreamManager* recorder() { return recorder_.get(); }

 private:
  OrvoStreamModuleEntry();

  std::string directory_;
  // Declared first: destroyed after the recorder that runs on it.
  std::unique_ptr<orvo_app::FastMessageThread> thread_;
  std::unique_ptr<OrvoStreamManager> recorder_;
};

}  // namespace orvo_stream
