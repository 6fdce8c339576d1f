// The telemetry modules as the log group creates, opens and configures them:
// the log-collection service (rlq::RLQManager, telemetry/), the
// operation-record module with its configuration interface
// (opt::OptRecordManagerImpl, telemetry/opt/), and the stream-recording
// module.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "storage/containers/module_group.h"
#include "telemetry/opt/opt_record_manager.h"
#include "telemetry/rlq_manager.h"
#include "telemetry/stream/stream_types.h"

namespace orvo_stream {
class IStreamInterface;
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
  // Placeholder: records no streams yet, so it offers no record stream.
  orvo_app::IOrvoRecordStream* recordStream() { return nullptr; }
  const std::string& recordDirectory() const override { return directory_; }

 private:
  std::string directory_;
};

}  // namespace orvo_stream
