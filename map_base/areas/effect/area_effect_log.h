// Log lines of the area effects (engine logger, module "mapcore").
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

namespace maco {

inline constexpr char kAreaLogModule[] = "mapcore";
inline constexpr uint32_t kAreaLogGroup = 2;
inline constexpr char kAreaLogTagStyle[] = "style";
inline constexpr char kAreaLogTagMaps[] = "maps";
inline constexpr char kAreaLogTagTmc[] = "tmc";
// Level bits of the lines.
inline constexpr uint32_t kAreaLogLevelDebug = 8;
inline constexpr uint32_t kAreaLogLevelWarn = 32;
inline constexpr uint32_t kAreaLogLevelStyleError = 256;

// One line at `level` with module "mapcore" and `tag`.
void AreaEffectLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// `format` with `args` into `text` of `size` bytes, cut to fit.
void FormatLogText(char* text, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

}  // namespace maco
