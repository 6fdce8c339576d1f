// Test support of the lane tests: every engine log line while a capture
// lives, as "tag: text"; the hooks before it are restored when it ends.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "qtk/host_hooks.h"

namespace lane_test {

class CapturingLogger : public qtk::IHostLogger {
 public:
  void Log(uint32_t, int, uint32_t, const char*, const char* tag, const char*, int, const char* format, ...) override {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    lines.push_back(std::string(tag) + ": " + line);
  }
  // The lines that hold `text`.
  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  bool has(const std::string& text) const { return count(text) != 0; }
  std::vector<std::string> lines;
};

class LogCapture {
 public:
  LogCapture() : previous_(qtk::HostHooks::Installed()) {
    hooks_.SetLogger(&logger);
    qtk::HostHooks::Install(&hooks_);
  }
  ~LogCapture() { qtk::HostHooks::Install(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  CapturingLogger logger;

 private:
  qtk::HostHooks* previous_;
  qtk::HostHooks hooks_;
};

}  // namespace lane_test
