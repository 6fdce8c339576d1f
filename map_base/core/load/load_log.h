// Log lines of the tile load tasks and the bmd data parsers: engine logger,
// module "mapcore"; reports also go to the host's application log sink.
#pragma once

#include <stdint.h>

namespace maco {

inline constexpr char kLoadLogModule[] = "mapcore";
inline constexpr char kLoadLogTagTask[] = "task";
inline constexpr char kLoadLogTagLoadData[] = "load.data";
inline constexpr char kLoadLogTagExpand[] = "expand";
inline constexpr char kLoadLogTagBmd[] = "bmd";

// One line at `level` (the engine logger's level bits) with module
// "mapcore".
void LoadLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// One error line with module "mapcore", and the same text at level 4 to the
// host's application log sink.
void LoadReport(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace maco

#define MACO_LOAD_LOGI(tag, ...) ::maco::LoadLog(8u, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define MACO_LOAD_LOGE(tag, ...) ::maco::LoadLog(64u, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define MACO_LOAD_REPORT(tag, ...) ::maco::LoadReport(tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
