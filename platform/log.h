// System log of the engine. On a device these lines would go to the system
// log; here they go to stderr as "<P>/<tag>: <message>" lines, and tests can
// install a sink that receives every entry as well. As on a device, lines
// below the log's minimum priority are dropped before they are formatted.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Log priorities, with the same numbers as the system log of the device.
enum LogPriority : int {
  kLogUnknown = 0,
  kLogDefault = 1,
  kLogVerbose = 2,
  kLogDebug = 3,
  kLogInfo = 4,
  kLogWarn = 5,
  kLogError = 6,
  kLogFatal = 7,
  kLogSilent = 8,
};

// Tag of the engine's own log lines.
inline constexpr char kMapcoreLogTag[] = "mapcore";

// Longest message kept, in bytes; longer ones are cut to this length.
inline constexpr int kLogMaxMessage = 4000;

// Lowest priority logged until SetLogMinPriority changes it: every line.
inline constexpr int kLogDefaultMinPriority = kLogVerbose;

// Sets the lowest priority that is logged and returns the one before. A line
// of a lower priority is dropped before it is formatted: it reaches neither
// stderr nor the sink. kLogSilent drops every line; a value below
// kLogVerbose (kLogDefault) restores the default and one above kLogSilent
// counts as kLogSilent. Safe to call from any thread at any time.
int SetLogMinPriority(int prio);
int GetLogMinPriority();
// Whether a line of this priority is logged under the current minimum.
bool IsLogLoggable(int prio);

// The priority of a lower-case or upper-case name: "verbose", "debug",
// "info", "warn", "error", "fatal" or "silent"; kLogUnknown for any other
// text, or for null.
int LogPriorityFromName(const char* name);

// Letter that stands for a priority in a log line ('V', 'D', 'I', 'W', 'E',
// 'F'; '?' for any other value).
char LogPriorityLetter(int prio);

// Formats the message and logs it. A null tag logs with an empty tag. Returns
// the length of the message logged (after any cut), -EPERM for a line below
// the minimum priority (not formatted), or -EINVAL for a null format.
int LogPrint(int prio, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int LogVPrint(int prio, const char* tag, const char* fmt, va_list args) __attribute__((format(printf, 3, 0)));

// Receives every log entry while installed. Calls are serialised: a sink sees
// one entry at a time, in the order the lines reach stderr. A sink that logs
// from OnLog only reaches stderr with that entry.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void OnLog(int prio, const char* tag, const char* message) = 0;
};

// Installs a sink (nullptr removes it) and returns the previous one. Once it
// returns, the previous sink is no longer called and may be destroyed. Must
// not be called from inside a sink's OnLog: such a call changes nothing,
// logs an error and returns nullptr.
LogSink* SetLogSink(LogSink* sink);

// One log entry as a sink received it.
struct LogEntry {
  int prio = 0;
  std::string tag;
  std::string message;
};

// Sink for tests: installs itself on construction, keeps every entry, and
// puts the sink it replaced back on destruction. It keeps what is logged:
// a test that looks for lines of a priority below the minimum sets the
// minimum it needs (LogMinPriorityScope).
class LogCapture : public LogSink {
 public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void OnLog(int prio, const char* tag, const char* message) override;

  std::vector<LogEntry> Entries() const;
  // Whether an entry with this tag has a message containing `text`.
  bool Contains(const char* tag, const char* text) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
  LogSink* previous_ = nullptr;
};

// Sets the minimum priority while it lives and puts the one before back on
// destruction.
class LogMinPriorityScope {
 public:
  explicit LogMinPriorityScope(int prio) : previous_(SetLogMinPriority(prio)) {}
  ~LogMinPriorityScope() { SetLogMinPriority(previous_); }
  LogMinPriorityScope(const LogMinPriorityScope&) = delete;
  LogMinPriorityScope& operator=(const LogMinPriorityScope&) = delete;

 private:
  int previous_;
};

}  // namespace platform
