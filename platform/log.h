// System log of the engine. On a device these lines would go to the system
// log; here they go to stderr as "<P>/<tag>: <message>" lines, and tests can
// install a sink that receives every entry as well.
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

// Letter that stands for a priority in a log line ('V', 'D', 'I', 'W', 'E',
// 'F'; '?' for any other value).
char LogPriorityLetter(int prio);

// Formats the message and logs it. A null tag logs with an empty tag. Returns
// the length of the message logged (after any cut), or -EINVAL for a null
// format.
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
// puts the sink it replaced back on destruction.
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

}  // namespace platform
