// The process-wide registry of classes by name: each name maps to a creator
// without arguments that makes a new object of the class. Registration keeps
// the first creator of a name; look-ups run under the read lock, creation
// outside it.
#pragma once

#include <stddef.h>

#include <string>
#include <unordered_map>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace vitrel {

// Makes a new object and hands out its creator's reference (null on failure).
using ClassCreator = RefCounted* (*)();

class ClassRegistry {
 public:
  // The process-wide registry, made on first use (thread-safe) and kept
  // until the process ends.
  static ClassRegistry* Get();

  ClassRegistry();
  ~ClassRegistry();
  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

  // Under the write lock: registers `creator` under `name` unless the name is
  // taken (the first creator stays). False for a null or empty name, a null
  // creator, or a taken name.
  bool RegisterLayoutNodeCreator(const char* name, ClassCreator creator);
  // The creator registered under `name`, or null.
  ClassCreator Find(const char* name);
  // A new object of the class registered under `name` (adopting the
  // creator's reference), or null when the name is unknown or the creator
  // fails.
  SmartPtr<RefCounted> Create(const char* name);
  size_t Count();

 private:
  qtk::RWLock lock_;
  std::unordered_map<std::string, ClassCreator> creators_;
};

}  // namespace vitrel
