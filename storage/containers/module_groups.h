// Two module groups of the application layer: the log group (log
// collection, operation records and stream recording, each with a directory
// below the storage root) and the map group (the map module and the
// services other modules hand it).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "storage/containers/module_group.h"
#include "storage/containers/telemetry_modules.h"

namespace orvo_app {

// The operation-record configuration's upload policy.
extern const char kOptRecordUploadPolicy[];

class LogModuleGroup : public ModuleGroup {
 public:
  // How the log-collection service is started: the record file prefix, the
  // size (bytes) and count of each record name's files, the group mask, and
  // the level mask when the environment names none.
  static constexpr char kLogFilePrefix[] = "1.1.1.1";
  static constexpr int32_t kLogFileSize = 10240;
  static constexpr int32_t kLogFileCount = 10;
  static constexpr uint64_t kLogGroupMask = 0xffffffffull;
  static constexpr int32_t kDefaultLogLimit = 192;
  static constexpr int32_t kOptRecordMinutes = 10080;  // seven days
  static constexpr size_t kOptRecordBlockSize = 204800;
  static constexpr size_t kOptRecordMaxSize = 52428800;  // 50 MiB

  explicit LogModuleGroup(GroupEnvironment environment);
  ~LogModuleGroup() override;

  // Type 0 opens log collection (once) and type 1 configures the operation
  // record (once), both true; type 24 sets up stream recording and answers
  // false; other types false.
  bool createModule(int32_t type);
  // Starts the module through the base; always 0.
  int32_t startModuleByType(int32_t type, int32_t value);
  // Notifies an existing module of its type; whether it exists.
  bool findAndNotify(int32_t type);
  // Deletes what the type created and forgets the module; whether it
  // existed.
  bool destroyModule(int32_t type);
  IGroupModule* findModule(int32_t type) const { return module(type); }

  // The storage root followed by "log/".
  const std::string& logDirectory() const { return logDirectory_; }
  bool logOpened() const { return logOpened_; }
  bool optConfigured() const { return optConfigured_; }
  // The operation-record module (null until type 1 configured it).
  opt::OptRecordManagerImpl* optRecord() const { return opt_ != nullptr ? opt_->manager() : nullptr; }
  opt::OptRecordGroupModule* optRecordModule() const { return opt_.get(); }
  orvo_stream::OrvoStreamModuleEntry* streamManager() const { return stream_.get(); }

 private:
  void openLogCollection();
  void configureOptRecord();
  void setUpStreamRecording();

  bool logOpened_ = false;
  bool logStarted_ = false;  // the service was started by this group
  bool optConfigured_ = false;
  std::string logDirectory_;
  std::unique_ptr<opt::OptRecordGroupModule> opt_;
  std::unique_ptr<orvo_stream::OrvoStreamModuleEntry> stream_;
};

// The map module as the map group drives it.
class IMapGroupModule : public IGroupModule {
 public:
  // The two service values of module 7.
  virtual void setModule7Services(void* first, void* second) = 0;
  // The service value of module 12.
  virtual void setModule12Service(void* service) = 0;
  // The value module 19 receives from the map module.
  virtual void* module19Value() = 0;
  // Module 1's service value while the map module is enabled, else null.
  virtual void setSwitch(void* value) = 0;
  virtual void setConfiguration(void* value) = 0;
  virtual void handThrough(void* application) = 0;
};

class MapModuleGroup : public ModuleGroup {
 public:
  static constexpr int32_t kModuleLocation = 7;
  static constexpr int32_t kModuleTwelve = 12;
  static constexpr int32_t kModuleNineteen = 19;

  // Owns `mapModule` (made with the group; not null).
  MapModuleGroup(GroupEnvironment environment, std::unique_ptr<IMapGroupModule> mapModule);
  ~MapModuleGroup() override;

  // Type 5 only: registers the map module and hands it the services of
  // modules 7, 12 and 19 (those that exist) and the configuration value.
  bool createModule(int32_t type);
  // Starts the module through the base; always 1.
  int32_t startModuleByType(int32_t type, int32_t value);
  // Type 5: switches the map module on (with module 1's service value) or
  // off. Whether the type was 5.
  bool enableModule(int32_t type, bool on);
  // Type 5: the stored flag. Whether the type was 5.
  bool queryModule(int32_t type, bool* enabled) const;
  void handThrough(void* application);

  IMapGroupModule* mapModule() const { return mapModule_.get(); }

 private:
  IGroupModule* lookUp(int32_t type) const;

  std::unique_ptr<IMapGroupModule> mapModule_;
  bool enabled_ = false;
};

}  // namespace orvo_app
