// Log lines of the labels: one line to the engine logger of the host hook
// table (group 2, module "map") under one of the label tags; error lines also
// go to the host's application log sink at level 4. Without an installed
// logger or sink nothing is written. Callable from any thread.
#pragma once

#include <stdint.h>

namespace veld {

inline constexpr char kLabelLogModule[] = "map";

inline constexpr char kLabelLogTagLabel[] = "label";
inline constexpr char kLabelLogTagComponent[] = "component";

inline constexpr uint32_t kLabelLogInfo = 8;
inline constexpr uint32_t kLabelLogError = 64;
inline constexpr uint32_t kLabelLogGroup = 2;
inline constexpr int kLabelLogSinkError = 4;
// Bytes of one formatted line (longer lines are cut).
inline constexpr int32_t kLabelLogLineBytes = 1024;

void LabelLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void LabelLogError(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace veld

#define LABEL_LOGI(tag, ...) ::veld::LabelLog(::veld::kLabelLogInfo, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define LABEL_LOGE(tag, ...) ::veld::LabelLogError(tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
