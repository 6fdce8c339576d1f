/*
 * Keeps module pointers and the threads made for them in two maps under the same type number, so
 * that a module's thread can be found, replaced or stopped without asking the module. A module is
 * registered first and started afterwards. The threads are owned here, the modules are not.
 */
#include "storage/containers/module_group.h"

#include "app/thread_service.h"

namespace orvo_app {

constexpr char ModuleGroup::kOptThreadName[];
constexpr char ModuleGroup::kStreamThreadName[];

ModuleGroup::ModuleGroup(GroupEnvironment environment) : environment_(std::move(environment)) {}

ModuleGroup::~ModuleGroup() {
  // Threads stop (and join) before the modules they serve go.
  threads_.clear();
}

void ModuleGroup::registerModule(int32_t type, IGroupModule* module) {
  if (module == nullptr) return;
  module->attach(environment_.environmentValue);
  modules_[type] = module;
}

bool ModuleGroup::startModule(int32_t type, int32_t value) {
  IGroupModule* found = module(type);
  if (found == nullptr) return false;
  MessageThread* thread = nullptr;
  const char* name = type == kModuleOptRecord ? kOptThreadName : type == kModuleStream ? kStreamThreadName : nullptr;
  if (name != nullptr && environment_.threads != nullptr) {
    std::unique_ptr<PollableMessageThread>& slot = threads_[type];
    // Filling the slot destroys the thread it held before, so starting type 1 twice leaves one
    // thread in the map.
    slot = environment_.threads->createMessageThread(name, 0, nullptr);
    thread = slot.get();
  }
  return found->start(thread, value);
}

IGroupModule* ModuleGroup::module(int32_t type) const {
  auto found = modules_.find(type);
  return found != modules_.end() ? found->second : nullptr;
}

bool ModuleGroup::removeModule(int32_t type) {
  // The thread goes first, so that it has stopped by the time the module is forgotten and its
  // owner may delete it.
  threads_.erase(type);
  return modules_.erase(type) != 0;
}

MessageThread* ModuleGroup::moduleThread(int32_t type) const {
  auto found = threads_.find(type);
  return found != threads_.end() ? found->second.get() : nullptr;
}

}  // namespace orvo_app
