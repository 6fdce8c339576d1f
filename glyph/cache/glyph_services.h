// What the map core's data access uses of the glyph engine and the labels:
// the process-wide label glyph size, the glyph engine's dump folder and text
// contexts, and the engines in which the glyph databases install their font
// loader proxies.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

// The base glyph size of the labels in pixels (the size of CJK ideographs
// and of glyph requests), process-wide.
inline constexpr int32_t kDefaultLabelGlyphSize = 32;
extern std::atomic<int32_t> g_labelGlyphSize;

namespace glyph {
class FontLoaderProxy;
class GlyphEngine;
}  // namespace glyph

namespace maco {

// The glyph engine as the data access manager uses it.
//
// Placeholder: the glyph engine is not in the tree yet. This interface
// stands for its process-wide operations; nothing is installed unless a
// caller installs an implementation, and without one no engine exists, none
// has a text context and the dump folder goes nowhere.
class GlyphEngineAccess {
 public:
  virtual ~GlyphEngineAccess() = default;
  // The folder of the glyph debug dumps.
  virtual void SetDumpPath(const std::string& path) = 0;
  // True when the glyph engine registered under `engineId` has a text
  // context.
  virtual bool HasTextContext(int32_t engineId) = 0;
  // The glyph engine registered under `engineId`, or null.
  virtual glyph::GlyphEngine* GetEngine(int32_t engineId) = 0;
  // Installs `proxy` (null: none) in `engine`, whose glyph caches then ask
  // it before the host renderer.
  virtual void SetFontLoaderProxy(glyph::GlyphEngine* engine, glyph::FontLoaderProxy* proxy) = 0;
};

// The installed access (null when none). The installer keeps it alive until
// it installs null.
GlyphEngineAccess* GetGlyphEngineAccess();
void SetGlyphEngineAccess(GlyphEngineAccess* access);

}  // namespace maco
