// Log lines of the style framework's entry points: engine logger, module
// "map"; errors also go to the host's application log sink.
#pragma once

#include <stdint.h>

namespace style_framework {

void StyleLogInfo(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void StyleLogError(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace style_framework

#define STYLE_LOGI(tag, ...) ::style_framework::StyleLogInfo(tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define STYLE_LOGE(tag, ...) ::style_framework::StyleLogError(tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
