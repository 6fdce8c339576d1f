// A capture of the host's engine logger and application log sink: installs
// a host hook table whose logger and sink keep every line, and uninstalls it
// when destroyed.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

#include "qtk/host_hooks.h"

namespace qtk_test {

// The capture fills this by position, so the order of the fields matters.
struct LogLine {
  uint32_t level;
  std::string module;
  std::string tag;
  std::string text;
  uint32_t group = 0;
};

// One object serves as both logger and sink. The two Log overloads differ in their parameters, and
// each fills its own list.
class HostLogCapture : public qtk::IHostLogger, public qtk::IHostLogSink {
 public:
  HostLogCapture() {
    hooks_.SetLogger(this);
    hooks_.SetLogSink(static_cast<qtk::IHostLogSink*>(this));
    qtk::HostHooks::Install(&hooks_);
  }
  // Runs before the members are destroyed, so the table is uninstalled while it still exists. It
  // leaves no table installed, even if another one was there before the capture.
  ~HostLogCapture() override { qtk::HostHooks::Install(nullptr); }

  void Log(uint32_t level, int, uint32_t group, const char* module, const char* tag, const char*, int,
           const char* format, ...) override {
    va_list args;
    va_start(args, format);
    // Formatting uses a local buffer outside the lock, so threads wait for each other only while
    // appending. Text beyond 4095 characters is cut.
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    // A null module or tag is stored as empty, since a std::string cannot be built from null.
    lines_.push_back({level, module != nullptr ? module : "", tag != nullptr ? tag : "", text, group});
  }
  void Log(const char*, const char*, const char*, int, int, int, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    sink_lines_.push_back(text);
  }

  // Whether a data-log line contains `part`.
  bool has(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const LogLine& line : lines_) {
      if (line.text.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Searches the sink's lines only; a line that went to the logger is not found here.
  bool sinkHas(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : sink_lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Returns a copy taken under the lock, so the caller can walk it while other threads go on
  // logging.
  std::vector<LogLine> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    sink_lines_.clear();
  }

 private:
  qtk::HostHooks hooks_;
  // Guards both lists; mutable so that the const queries can lock it.
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  std::vector<std::string> sink_lines_;
};

}  // namespace qtk_test
