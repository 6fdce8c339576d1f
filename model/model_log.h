// Log lines of the model decoders and the map's models: one line to the
// engine logger under a module and tag, and for reports the same text to the
// host's application log sink.
#pragma once

#include <stdint.h>

namespace md {

// Bytes of one formatted line (longer lines are cut).
inline constexpr int32_t kModelLogLineBytes = 512;
// Group bits of the lines.
inline constexpr uint32_t kModelLogGroup = 0;

void ModelLog(uint32_t level, const char* module, const char* tag, const char* function, int line, const char* format,
              ...) __attribute__((format(printf, 6, 7)));
// Error level to the engine logger and the host's log sink.
void ModelReport(const char* module, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace md

#define MD_LOGI(module, tag, ...) \
  ::md::ModelLog(::vitrel::kLogLevelInfo, module, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define MD_REPORT(module, tag, ...) ::md::ModelReport(module, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
