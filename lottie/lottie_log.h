// Logging of the Lottie player: the engine logger, module "glintvale",
// tag "lottie" (the marker summary of a new play state uses its own tag).
#pragma once

#include "render/base/log.h"

namespace orvo {
namespace lottie {

inline constexpr char kLottieLogTag[] = "lottie";
inline constexpr char kLottieGlThreadLogTag[] = "lottie_gl_thread";

}  // namespace lottie
}  // namespace orvo

#define LOTTIE_LOGI(...) VITREL_LOGI(::orvo::lottie::kLottieLogTag, __VA_ARGS__)
#define LOTTIE_LOGW(...) VITREL_LOGW(::orvo::lottie::kLottieLogTag, __VA_ARGS__)

namespace orvo {
namespace lottie {

// Level bit of the debug lines (below information, 8).
inline constexpr uint32_t kLottieLogLevelDebug = 4;

}  // namespace lottie
}  // namespace orvo

#define LOTTIE_LOGD(...)                                                                                       \
  ::vitrel::LogPrint(::orvo::lottie::kLottieLogLevelDebug, ::orvo::lottie::kLottieLogTag, __PRETTY_FUNCTION__, \
                     __LINE__, __VA_ARGS__)
