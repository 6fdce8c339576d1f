// The telemetry modules as the log group creates, opens and configures them:
// the log-collection service (rlq::RLQManager, telemetry/), the
// operation-record module with its configuration interface
// (opt::OptRecordManagerImpl, telemetry/opt/), and the stream recorder
// (orvo_stream::OrvoStreamManager, telemetry/stream/) in the group's entry
// for it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "storage/containers/module_group.h"
#include "telemetry/opt/opt_record_manager.h"
#include "telemetry/rlq_manager.h"
#include "telemetry/stream/stream_types.h"

namespace orvo_app {
class FastMessageThread;
}  // namespace orvo_app

namespace orvo_stream {
class OrvoStreamManager;
}  // namespace orvo_stream

namespace opt {

// The operation-record module as the log group holds it: the module itself
// (telemetry/opt) behind the group's module face.
class OptRecordGroupModule : public orvo_app::IGroupModule {
 public:
  static std::unique_ptr<OptRecordGroupModule> create();

  OptRecordManagerImpl* manager() { return &manager_; }
  // The log group activates the module once it is registered.
  void activate() { active_ = true; }
  bool active() const { return active_; }
  // Value 0 is the record interface business code records through.
  void* serviceValue(int32_t index) override;

 private:
  OptRecordManagerImpl manager_;
  bool active_ = false;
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
