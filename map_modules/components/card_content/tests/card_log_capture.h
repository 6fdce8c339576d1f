// Every engine log line while a capture lives, as "module/tag level: text";
// the logger before it is restored when it ends.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "render/base/engine_types.h"

namespace veld {

class CardLogCapture : public vitrel::EngineLogger {
 public:
  CardLogCapture() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~CardLogCapture() override { vitrel::SetLogger(previous_); }
  CardLogCapture(const CardLogCapture&) = delete;
  CardLogCapture& operator=(const CardLogCapture&) = delete;
  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(std::string(module) + "/" + tag + " " + std::to_string(level) + ": " + text);
  }
  bool has(const std::string& line) const {
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  std::vector<std::string> lines;

 private:
  vitrel::EngineLogger* previous_;
};

}  // namespace veld
