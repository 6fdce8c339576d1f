// Engine log capture for the route parser tests.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

#include "render/base/engine_types.h"

namespace veld {
namespace routetest {

// The installed engine logger while it lives; keeps each formatted line.
class RouteLogCapture : public vitrel::EngineLogger {
 public:
  RouteLogCapture() : m_previous(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~RouteLogCapture() override { vitrel::SetLogger(m_previous); }
  RouteLogCapture(const RouteLogCapture&) = delete;
  RouteLogCapture& operator=(const RouteLogCapture&) = delete;

  void Log(uint32_t level, int, uint32_t, const char*, const char*, const char*, int, const char* format,
           ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(text);
    m_levels.push_back(level);
  }
  bool Contains(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& line : m_lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Every line, one after the other (for failure messages).
  std::string Text() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string all;
    for (const std::string& line : m_lines) all += line + "\n";
    return all;
  }
  // Level of the first line containing `part`, or 0.
  uint32_t LevelOf(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_lines.size(); ++i) {
      if (m_lines[i].find(part) != std::string::npos) return m_levels[i];
    }
    return 0;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
    m_levels.clear();
  }

 private:
  vitrel::EngineLogger* m_previous;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
  std::vector<uint32_t> m_levels;
};

}  // namespace routetest
}  // namespace veld
