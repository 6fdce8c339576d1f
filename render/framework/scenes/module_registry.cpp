/*
 * Maps 32-bit keys to counted modules in a process-wide registry guarded by a read-write lock.
 * QueryInterface leads from two keys to a new object: the first finds the module, the second picks
 * the creator within it, and the argument is passed on.
 */
#include "render/framework/scenes/module_registry.h"

namespace vitrel {

ModuleRegistry::ModuleRegistry() {
  qtk::RWLockInit(&lock_);
  modules_.max_load_factor(1.0f);
}

ModuleRegistry::~ModuleRegistry() {
  modules_.clear();
  qtk::RWLockDestroy(&lock_);
}

ModuleRegistry* ModuleRegistry::Get() {
  // Never destroyed: modules may be looked up while static objects go.
  static ModuleRegistry* registry = new ModuleRegistry();  // lives with the process
  return registry;
}

bool ModuleRegistry::Register(const uint32_t& key, InterfaceModule* module) {
  if (module == nullptr) return false;
  qtk::RWLockWriteLock(&lock_);
  auto entry = modules_.try_emplace(key);
  // The first module under a key stays; a later one is refused and gains no reference.
  if (entry.second) entry.first->second = module;
  qtk::RWLockUnlock(&lock_);
  return entry.second;
}

SmartPtr<InterfaceModule> ModuleRegistry::Find(const uint32_t& key) {
  qtk::RWLockReadLock(&lock_);
  auto it = modules_.find(key);
  // Copied before the unlock, so the caller's reference is already held when a writer can next
  // change the map.
  SmartPtr<InterfaceModule> found = it == modules_.end() ? SmartPtr<InterfaceModule>() : it->second;
  qtk::RWLockUnlock(&lock_);
  return found;
}

size_t ModuleRegistry::Count() {
  qtk::RWLockReadLock(&lock_);
  size_t count = modules_.size();
  qtk::RWLockUnlock(&lock_);
  return count;
}

SmartPtr<RefCounted> QueryInterface(ModuleRegistry* registry, const uint32_t& module_key, const uint32_t& creator_key,
                                    uint32_t argument) {
  if (registry == nullptr) return SmartPtr<RefCounted>();
  SmartPtr<InterfaceModule> module = registry->Find(module_key);
  if (!module) return SmartPtr<RefCounted>();
  // Adopt takes over the reference that Create returns instead of adding a second one.
  return SmartPtr<RefCounted>::Adopt(module->GetCreators()->Create(creator_key, argument));
}

}  // namespace vitrel
