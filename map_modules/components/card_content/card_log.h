// Log lines of card content drawing: module "ZRC", tag "card", through the
// engine logger (nothing is formatted while none is installed).
#pragma once

#include <stdint.h>

#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace veld {

inline constexpr char kCardLogModule[] = "ZRC";
inline constexpr char kCardLogTag[] = "card";

void CardLog(uint32_t level, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace veld

// Progress (level 8) and missing objects on render paths (level 32).
#define CARD_LOGI(...) ::veld::CardLog(::vitrel::kLogLevelInfo, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define CARD_LOGW(...) ::veld::CardLog(::vitrel::kLogLevelWarn, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
