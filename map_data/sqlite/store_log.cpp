#include "map_data/sqlite/store_log.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "map_data/base/data_log.h"
#include "qtk/host_hooks.h"

namespace {

constexpr int kHostSinkErrorLevel = 4;

std::string formatLine(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int needed = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed <= 0) return std::string();
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(needed));
  return text;
}

}  // namespace

void storeLog(uint32_t level, const char* tag, bool toHost, const char* function, int line, const char* format, ...) {
  if (format == nullptr) return;
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  qtk::IHostLogSink* sink = toHost ? qtk::HostHooks::GetLogSink() : nullptr;
  if (logger == nullptr && sink == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatLine(format, args);
  va_end(args);
  data_engine::dataLog(level, data_engine::kDataLogModuleDbl, tag, function, line, "%s", text.c_str());
  if (sink != nullptr) {
    sink->Log(data_engine::kDataLogModuleDbl, tag != nullptr ? tag : "", function != nullptr ? function : "", line, 0,
              kHostSinkErrorLevel, "%s", text.c_str());
  }
}
