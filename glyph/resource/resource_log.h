// Log lines of the resource side: module "ZRC" with a tag per part
// ("texture", "resource_cache", ...), through the engine logger (nothing is
// formatted while none is installed). Reports also go to the host's
// application log sink at level 4.
#pragma once

#include <stdint.h>

#include "render/base/log.h"

namespace zrc {

inline constexpr char kResourceLogModule[] = "ZRC";
inline constexpr char kResourceLogTagTexture[] = "texture";
inline constexpr char kResourceLogTagCache[] = "resource_cache";

void ResourceLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// One line at error level to the engine logger and the same text at level 4
// to the host's application log sink.
void ResourceReport(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace zrc

#define ZRC_RES_LOGI(tag, ...) \
  ::zrc::ResourceLog(::vitrel::kLogLevelInfo, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define ZRC_RES_LOGE(tag, ...) \
  ::zrc::ResourceLog(::vitrel::kLogLevelError, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define ZRC_RES_REPORT(tag, ...) ::zrc::ResourceReport(tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
