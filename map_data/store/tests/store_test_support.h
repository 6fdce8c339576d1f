// Test support of the blob stores: a temporary directory per test, a
// recording data-log sink, and a count of this process's open descriptors
// of a file (to see whether a store is really closed).
#pragma once

#include <dirent.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "qtk/host_hooks.h"
#include "qtk/path.h"
#include "qtk/tests/temp_dir.h"

namespace store_test {

using qtk_test::TempDir;

// Keeps "tag: text" of every data-log line while installed.
class LogRecorder : public qtk::IHostLogger {
 public:
  LogRecorder() {
    hooks_.SetLogger(this);
    qtk::HostHooks::Install(&hooks_);
  }
  ~LogRecorder() override { qtk::HostHooks::Install(nullptr); }
  void Log(uint32_t level, int, uint32_t, const char*, const char* tag, const char*, int, const char* format,
           ...) override {
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(std::to_string(level) + " " + tag + ": " + text);
  }
  // Lines that contain `part`.
  size_t count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    size_t n = 0;
    for (const std::string& line : lines_) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  qtk::HostHooks hooks_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// How many descriptors of this process refer to `path`.
inline int openDescriptorsOf(const std::string& path) {
  char wanted[PATH_MAX];
  if (realpath(path.c_str(), wanted) == nullptr) return 0;
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t len = readlink(link.c_str(), target, sizeof(target) - 1);
    if (len <= 0) continue;
    target[len] = '\0';
    if (std::string(target) == wanted) ++n;
  }
  closedir(dir);
  return n;
}

}  // namespace store_test
