#include "platform/log.h"

#include <strings.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// One lock orders the stderr lines and the sink calls, so a sink is never
// called twice at once and a removed sink is never called after SetLogSink
// returns.
std::mutex& LogMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

LogSink* g_log_sink = nullptr;  // guarded by LogMutex()
thread_local bool t_log_in_sink = false;

// Read on every line before anything else; nothing is published with it, so
// relaxed order is enough.
std::atomic<int> g_log_min_priority{kLogDefaultMinPriority};

struct LogPriorityName {
  const char* name;
  int prio;
};
constexpr LogPriorityName kLogPriorityNames[] = {
    {"verbose", kLogVerbose}, {"debug", kLogDebug}, {"info", kLogInfo},     {"warn", kLogWarn},
    {"error", kLogError},     {"fatal", kLogFatal}, {"silent", kLogSilent},
};

}  // namespace

int SetLogMinPriority(int prio) {
  if (prio < kLogVerbose) prio = kLogDefaultMinPriority;
  if (prio > kLogSilent) prio = kLogSilent;
  return g_log_min_priority.exchange(prio, std::memory_order_relaxed);
}

int GetLogMinPriority() { return g_log_min_priority.load(std::memory_order_relaxed); }

bool IsLogLoggable(int prio) {
  const int min = g_log_min_priority.load(std::memory_order_relaxed);
  return min < kLogSilent && prio >= min;
}

int LogPriorityFromName(const char* name) {
  if (name == nullptr) return kLogUnknown;
  for (const LogPriorityName& entry : kLogPriorityNames) {
    if (strcasecmp(name, entry.name) == 0) return entry.prio;
  }
  return kLogUnknown;
}

char LogPriorityLetter(int prio) {
  switch (prio) {
    case kLogVerbose:
      return 'V';
    case kLogDebug:
      return 'D';
    case kLogInfo:
      return 'I';
    case kLogWarn:
      return 'W';
    case kLogError:
      return 'E';
    case kLogFatal:
      return 'F';
    default:
      return '?';
  }
}

int LogVPrint(int prio, const char* tag, const char* fmt, va_list args) {
  // Dropped before anything is formatted, so that a quiet log costs a load
  // and a compare per line.
  if (!IsLogLoggable(prio)) return -EPERM;
  if (fmt == nullptr) return -EINVAL;
  if (tag == nullptr) tag = "";

  char message[kLogMaxMessage + 1];
  int formatted = vsnprintf(message, sizeof(message), fmt, args);
  if (formatted < 0) return -EINVAL;
  size_t message_len =
      formatted > kLogMaxMessage ? static_cast<size_t>(kLogMaxMessage) : static_cast<size_t>(formatted);

  // The whole line goes out in one write so that lines of different threads
  // never mix.
  size_t tag_len = strlen(tag);
  std::string line;
  line.reserve(tag_len + message_len + 5);
  line.push_back(LogPriorityLetter(prio));
  line.push_back('/');
  line.append(tag, tag_len);
  line.append(": ");
  line.append(message, message_len);
  if (message_len == 0 || message[message_len - 1] != '\n') line.push_back('\n');

  if (t_log_in_sink) {
    // Logged by a sink: this thread already holds the log lock further up.
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
    return static_cast<int>(message_len);
  }
  std::lock_guard<std::mutex> lock(LogMutex());
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
  if (g_log_sink != nullptr) {
    t_log_in_sink = true;
    g_log_sink->OnLog(prio, tag, message);
    t_log_in_sink = false;
  }
  return static_cast<int>(message_len);
}

int LogPrint(int prio, const char* tag, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int result = LogVPrint(prio, tag, fmt, args);
  va_end(args);
  return result;
}

LogSink* SetLogSink(LogSink* sink) {
  if (t_log_in_sink) {
    // The log lock is held by this thread's own LogVPrint further up.
    static const char kLogNested[] = "E/platform: SetLogSink called from inside a log sink\n";
    fwrite(kLogNested, 1, sizeof(kLogNested) - 1, stderr);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(LogMutex());
  LogSink* previous = g_log_sink;
  g_log_sink = sink;
  return previous;
}

LogCapture::LogCapture() { previous_ = SetLogSink(this); }

LogCapture::~LogCapture() { SetLogSink(previous_); }

void LogCapture::OnLog(int prio, const char* tag, const char* message) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(LogEntry{prio, tag, message});
}

std::vector<LogEntry> LogCapture::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

bool LogCapture::Contains(const char* tag, const char* text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const LogEntry& entry : entries_) {
    if (entry.tag == tag && entry.message.find(text) != std::string::npos) return true;
  }
  return false;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

}  // namespace platform
