// The process-wide registry of engine objects by engine id (the engine's
// registered engine id). Made on first use and never freed.
#pragma once

#include <stdint.h>

#include <map>

#include "qtk/lock.h"

class IOrvoMapOperations;

class OrvoEngineContainer {
 public:
  static OrvoEngineContainer* instance();

  // Enters `engine` under its registered engine id; an engine already
  // registered under that id is replaced (a message goes to stdout).
  void add(IOrvoMapOperations* engine);
  // Erases the entry of the engine's registered engine id, if present.
  void remove(IOrvoMapOperations* engine);
  // The engine under `engineId`, or null.
  IOrvoMapOperations* find(int32_t engineId);
  size_t size();

 private:
  OrvoEngineContainer() = default;

  qtk::Mutex mutex_;
  std::map<int32_t, IOrvoMapOperations*> engines_;
};
