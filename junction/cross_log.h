// Log lines of the junction view: module "map", information level; tag
// "RoadCrossImage" in the scene and the buffer envelope, "vectorcross"
// elsewhere. Messages begin with "[this=%p]".
#pragma once

#include <stdint.h>

inline constexpr char kCrossLogModule[] = "map";
inline constexpr char kCrossLogTagScene[] = "RoadCrossImage";
inline constexpr char kCrossLogTagService[] = "vectorcross";
inline constexpr uint32_t kCrossLogInfo = 8;

void CrossLogPrint(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#define CROSS_LOGI(tag, ...) ::CrossLogPrint(tag, __func__, __LINE__, __VA_ARGS__)
