// The engine's modules: counted creator registries under 32-bit keys, from
// which QueryInterface makes objects by a second key (a skeleton factory for
// the skeleton component, for example). One registry serves the process.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>

#include "qtk/lock.h"
#include "render/base/creator_registry.h"
#include "render/base/ref_counted.h"

namespace vitrel {

// A module: the creators it offers.
class InterfaceModule : public RefCounted {
 public:
  InterfaceModule() = default;
  ~InterfaceModule() override = default;
  InterfaceModule(const InterfaceModule&) = delete;
  InterfaceModule& operator=(const InterfaceModule&) = delete;

  CreatorRegistry* GetCreators() { return &creators_; }

 private:
  CreatorRegistry creators_;
};

class ModuleRegistry {
 public:
  ModuleRegistry();
  // Releases every module.
  ~ModuleRegistry();
  ModuleRegistry(const ModuleRegistry&) = delete;
  ModuleRegistry& operator=(const ModuleRegistry&) = delete;

  // The process-wide registry, made on first use and kept until the process
  // ends.
  static ModuleRegistry* Get();

  // Under the write lock: keeps `module` (with a reference) under `key`.
  // False for a null module or a taken key (the first module stays).
  bool Register(const uint32_t& key, InterfaceModule* module);
  // A new reference to the module under `key`, or null.
  SmartPtr<InterfaceModule> Find(const uint32_t& key);
  size_t Count();

 private:
  qtk::RWLock lock_;
  std::unordered_map<uint32_t, SmartPtr<InterfaceModule>> modules_;
};

// A new object made by the creator `creator_key` of the module `module_key`
// with `argument`; null when the registry, the module or the creator is
// missing or the creator makes nothing. The module is held only for the
// call.
SmartPtr<RefCounted> QueryInterface(ModuleRegistry* registry, const uint32_t& module_key, const uint32_t& creator_key,
                                    uint32_t argument);

}  // namespace vitrel
