// Engine log capture shared by the map module tests.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

#include "render/base/engine_types.h"

namespace veld {
namespace maptest {

// Collects the engine log while it lives (it is the installed logger from
// construction to destruction; the logger installed before it comes back
// afterwards). Each line is the formatted text, prefixed with
// "module/tag: " when `withSource` is set.
class MapLogCapture : public vitrel::EngineLogger {
 public:
  explicit MapLogCapture(bool withSource = false) : m_previous(vitrel::GetLogger()), m_withSource(withSource) {
    vitrel::SetLogger(this);
  }
  ~MapLogCapture() override { vitrel::SetLogger(m_previous); }
  MapLogCapture(const MapLogCapture&) = delete;
  MapLogCapture& operator=(const MapLogCapture&) = delete;

  void Log(uint32_t, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line;
    if (m_withSource) {
      line.append(module != nullptr ? module : "").append("/").append(tag != nullptr ? tag : "").append(": ");
    }
    line.append(text);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(std::move(line));
  }

  // Number of lines containing `part`.
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (const std::string& line : m_lines) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }
  bool Contains(const std::string& part) { return Count(part) > 0; }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  vitrel::EngineLogger* m_previous;
  const bool m_withSource;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

}  // namespace maptest
}  // namespace veld
