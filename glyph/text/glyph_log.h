// Log lines of the glyph engine: one line to the engine logger of the host
// hook table (group 2, module "glyph") under one of the glyph tags; error
// lines also go to the host's application log sink at level 4. Without an
// installed logger or sink nothing is written. Callable from any thread.
#pragma once

#include <stdint.h>

namespace glyph {

// Module name of every glyph log line.
inline constexpr char kGlyphLogModule[] = "glyph";

// Tags of the glyph engine.
inline constexpr char kGlyphLogTagEngine[] = "engine";
inline constexpr char kGlyphLogTagLayout[] = "layout";
inline constexpr char kGlyphLogTagCache[] = "cache";
inline constexpr char kGlyphLogTagRender[] = "render";
// Tag of the glyph caches' lines to the render engine's log (the map core's
// data access writes its glyph lines under the same tag).
inline constexpr char kGlyphLogTagLabel[] = "label";

// Level bits of the engine logger.
inline constexpr uint32_t kGlyphLogInfo = 8;
inline constexpr uint32_t kGlyphLogError = 64;
inline constexpr uint32_t kGlyphLogVerbose = 256;
// Group bits of the glyph engine's lines.
inline constexpr uint32_t kGlyphLogGroup = 2;
// Level of error lines sent to the host's application log sink.
inline constexpr int kGlyphLogSinkError = 4;
// Bytes of one formatted line (longer lines are cut).
inline constexpr int32_t kGlyphLogLineBytes = 1024;

// One line at `level` to the engine logger.
void GlyphLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// One line at error level to the engine logger and the same text at level 4
// to the host's application log sink.
void GlyphLogError(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace glyph

#define GLYPH_LOGI(tag, ...) ::glyph::GlyphLog(::glyph::kGlyphLogInfo, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define GLYPH_LOGV(tag, ...) \
  ::glyph::GlyphLog(::glyph::kGlyphLogVerbose, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define GLYPH_LOGE(tag, ...) ::glyph::GlyphLogError(tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
