// The duration monitor: created on the stack at the start of a function or
// step, it measures how long the scope takes and logs a scope that took more
// than kSlowScopeMs as one JSON line (module "mapcore", tag "duration"):
//   {"code":"<file name>:<line>", "cost":"<ms>", "mess":"<name>"}
// While the scope runs, the engine's watchdog (when one is installed) holds
// the monitor, so that it can report scopes that hang.
//
// A monitor belongs to the thread that created it; the watchdog reads the
// monitors it holds from its own thread under its own lock. A monitor keeps
// a counted reference of the registry it registered with until it has
// unregistered, so a watchdog torn down meanwhile never leaves it with a
// dangling registry. Taking that reference takes a lock: monitors belong on
// host-call paths, never on a frame step.
#pragma once

#include <stdint.h>

#include <string>

#include "render/base/ref_counted.h"

class DurationMonitor;

// The watchdog's side: the registry of running monitors (a counted object:
// the installed registry and every monitor registered with it hold a
// reference).
class DurationMonitorRegistry : public vitrel::RefCounted {
 public:
  ~DurationMonitorRegistry() override {}
  virtual void Register(DurationMonitor* monitor) = 0;
  virtual void Unregister(DurationMonitor* monitor) = 0;
};

class DurationMonitor {
 public:
  // Wall-clock milliseconds.
  using Clock = int64_t (*)();
  // Scopes that take longer than this are logged.
  static constexpr int32_t kSlowScopeMs = 100;

  // `file` (kept, not copied) and `line` name the code point; a null `name`
  // becomes "none". Registers with the watchdog when one is installed.
  DurationMonitor(const char* file, int32_t line, const char* name);
  // Unregisters from the watchdog, then logs a slow scope.
  ~DurationMonitor();
  DurationMonitor(const DurationMonitor&) = delete;
  DurationMonitor& operator=(const DurationMonitor&) = delete;

  // The text after the last '/' of the source path (the whole path when its
  // only '/' is its first character or it has none; empty for an empty or
  // null path), found on first use.
  const char* GetFileName();
  const std::string& GetMess() const { return mess_; }
  int64_t GetStart() const { return start_; }
  int32_t GetLine() const { return line_; }

  // The process's watchdog (null: none). The installed registry is held by a
  // reference until another replaces it; monitors created from now on
  // register with it.
  static void SetRegistry(DurationMonitorRegistry* registry);
  static vitrel::SmartPtr<DurationMonitorRegistry> GetRegistry();
  // The clock of the monitors (null: the wall clock).
  static void SetClock(Clock clock);

 private:
  static int64_t Now();

  // The registry this monitor registered with (null: none), held until it
  // has unregistered.
  vitrel::SmartPtr<DurationMonitorRegistry> registry_;
  std::string mess_;
  int64_t start_;
  int32_t line_;
  const char* fileName_ = nullptr;
  const char* file_;
};

// A monitor of the enclosing scope, named `name` (may be null).
#define DURATION_MONITOR(name) DurationMonitor duration_monitor_scope_(__FILE__, __LINE__, name)
