// Log lines of the codec utilities (image decoding, gzip, zip): module
// "glintvale", tag "utility", written to the host's engine logger when one is
// installed in the host hook table (nothing is logged before that).
#pragma once

#include <stdint.h>

namespace vitrel {

inline constexpr char kCodecLogModule[] = "glintvale";
inline constexpr char kCodecLogTag[] = "utility";

// Level bits of the engine logger.
inline constexpr uint32_t kCodecLogInfo = 8;
inline constexpr uint32_t kCodecLogWarn = 32;
inline constexpr uint32_t kCodecLogError = 64;

// True when a host logger is installed (callers skip formatting otherwise).
bool CodecLogEnabled();

// One line to the host logger (group 2) at `level`.
void CodecLog(uint32_t level, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Impossible state (an allocation the process cannot go on without): an
// error line to the host logger and the application log sink, the text on
// stderr, then the process stops.
[[noreturn]] void CodecFatal(const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace vitrel

#define CODEC_LOGI(...) ::vitrel::CodecLog(::vitrel::kCodecLogInfo, __func__, __LINE__, __VA_ARGS__)
#define CODEC_LOGW(...) ::vitrel::CodecLog(::vitrel::kCodecLogWarn, __func__, __LINE__, __VA_ARGS__)
#define CODEC_FATAL(...) ::vitrel::CodecFatal(__func__, __LINE__, __VA_ARGS__)
