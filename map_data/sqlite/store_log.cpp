/*
 * Formats a store's line once, then hands the finished text to the data log and, for lines marked
 * for the host, to the installed sink.
 */
#include "map_data/sqlite/store_log.h"

#include <stdarg.h>

#include <string>

#include "map_data/base/data_log.h"
#include "qtk/host_hooks.h"
#include "qtk/strings.h"

namespace {

constexpr int kHostSinkErrorLevel = 4;

}  // namespace

void storeLog(uint32_t level, const char* tag, bool toHost, const char* function, int line, const char* format, ...) {
  if (format == nullptr) return;
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  qtk::IHostLogSink* sink = toHost ? qtk::HostHooks::GetLogSink() : nullptr;
  if (logger == nullptr && sink == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string text = qtk::FormatTextV(format, args);
  va_end(args);
  // The text is already formatted, so it goes through "%s": a percent sign in a logged path would
  // otherwise be read as a conversion.
  data_engine::dataLog(level, data_engine::kDataLogModuleDbl, tag, function, line, "%s", text.c_str());
  if (sink != nullptr) {
    sink->Log(data_engine::kDataLogModuleDbl, tag != nullptr ? tag : "", function != nullptr ? function : "", line, 0,
              kHostSinkErrorLevel, "%s", text.c_str());
  }
}
