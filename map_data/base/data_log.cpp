#include "map_data/base/data_log.h"

#include "qtk/host_log.h"

namespace data_engine {

namespace {
constexpr size_t kDataLogLineBytes = 2048;
}  // namespace

void dataVLog(uint32_t level, const char* module, const char* tag, const char* function, int line, const char* format,
              va_list args) {
  const qtk::HostLogChannel channel = {kDataLogGroup, module != nullptr ? module : kDataLogModuleDbl,
                                       kDataLogLineBytes};
  qtk::HostLogVPrint(qtk::HostHooks::GetLogger(), channel, level, tag != nullptr ? tag : "",
                     function != nullptr ? function : "", line, format, args);
}

void dataVReport(const char* tag, size_t line_bytes, const char* function, int line, const char* format, va_list args) {
  const qtk::HostLogChannel channel = {kDataLogGroup, kDataLogModuleDbl,
                                       line_bytes < kDataLogLineBytes ? line_bytes : kDataLogLineBytes};
  qtk::HostLogVReport(qtk::HostHooks::GetLogger(), qtk::HostHooks::GetLogSink(), channel, kDataLogError,
                      kDataHostSinkErrorLevel, tag != nullptr ? tag : "", function != nullptr ? function : "", line,
                      format, args);
}

void dataLog(uint32_t level, const char* module, const char* tag, const char* function, int line, const char* format,
             ...) {
  va_list args;
  va_start(args, format);
  dataVLog(level, module, tag, function, line, format, args);
  va_end(args);
}

}  // namespace data_engine
