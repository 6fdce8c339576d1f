// The application layer's module groups: a group keeps its modules by
// module type, makes a message thread for the modules that need one, and
// forwards start, stop and query calls by type.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace orvo_app {

class MessageThread;
class PollableMessageThread;
class ThreadService;

// A module as a group holds it.
class IGroupModule {
 public:
  virtual ~IGroupModule() {}
  // The environment's value, given when the module is registered.
  virtual void attach(void* /*environmentValue*/) {}
  virtual void notify(int32_t /*type*/) {}
  // `thread` (may be null, not owned) is the message thread made for it.
  virtual bool start(MessageThread* /*thread*/, int32_t /*value*/) { return true; }
  // A service value the module offers other modules (index 0 or 1), or null.
  virtual void* serviceValue(int32_t /*index*/) { return nullptr; }
  // A value handed to the module by another one.
  virtual void receiveValue(void* /*value*/) {}
};

// What the application service object gives its groups.
struct GroupEnvironment {
  std::string storageRoot;
  void* environmentValue = nullptr;  // handed to every registered module
  void* logServiceObject = nullptr;  // the host's object for log collection, may be null
  int32_t logLimit = 0;              // 0: the default limit
  bool uploadSwitch = false;
  void* configValue = nullptr;       // the map module's configuration
  ThreadService* threads = nullptr;  // makes the named message threads
  // The service object's module look-up by type (null: none found).
  std::function<IGroupModule*(int32_t type)> findModule;
};

class ModuleGroup {
 public:
  static constexpr int32_t kModuleLogCollection = 0;
  static constexpr int32_t kModuleOptRecord = 1;
  static constexpr int32_t kModuleMap = 5;
  static constexpr int32_t kModuleStream = 24;
  static constexpr char kOptThreadName[] = "OPT_THREAD";
  static constexpr char kStreamThreadName[] = "ORVOSTREAM";

  explicit ModuleGroup(GroupEnvironment environment);
  virtual ~ModuleGroup();
  ModuleGroup(const ModuleGroup&) = delete;
  ModuleGroup& operator=(const ModuleGroup&) = delete;

  // Gives `module` (not owned) the environment's value, then keeps it under
  // `type` (replacing an earlier one).
  void registerModule(int32_t type, IGroupModule* module);
  // Starts the module of `type`: types 1 and 24 on a new message thread of
  // their own, the others on none. False when there is no such module.
  bool startModule(int32_t type, int32_t value);
  IGroupModule* module(int32_t type) const;
  // Stops the module's thread (if any) and forgets the module. True when it
  // was there.
  bool removeModule(int32_t type);
  // The thread made for the module of `type`, or null.
  MessageThread* moduleThread(int32_t type) const;
  const GroupEnvironment& environment() const { return environment_; }

 protected:
  GroupEnvironment environment_;

 private:
  std::map<int32_t, IGroupModule*> modules_;
  std::map<int32_t, std::unique_ptr<PollableMessageThread>> threads_;
};

}  // namespace orvo_app
