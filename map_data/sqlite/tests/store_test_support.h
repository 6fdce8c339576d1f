// Test support of the store tests: a temporary directory per test and a
// capture of the data log's lines.
#pragma once

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"
#include "qtk/host_hooks.h"
#include "qtk/path.h"

namespace store_test {

// A fresh directory below $TMPDIR (or /tmp), removed by the destructor.
using qtk_test::TempDir;

struct LogLine {
  uint32_t level;
  std::string module;
  std::string tag;
  std::string text;
};

// Installs a host hook table whose logger and log sink keep every line;
// uninstalls it when destroyed.
class LogCapture : public qtk::IHostLogger, public qtk::IHostLogSink {
 public:
  LogCapture() {
    hooks_.SetLogger(this);
    hooks_.SetLogSink(static_cast<qtk::IHostLogSink*>(this));
    qtk::HostHooks::Install(&hooks_);
  }
  ~LogCapture() override { qtk::HostHooks::Install(nullptr); }

  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int,
           const char* format, ...) override {
    va_list args;
    va_start(args, format);
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({level, module != nullptr ? module : "", tag != nullptr ? tag : "", text});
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
  bool sinkHas(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : sink_lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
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
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  std::vector<std::string> sink_lines_;
};

// Writes `text` to a new file.
inline bool writeFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

}  // namespace store_test
