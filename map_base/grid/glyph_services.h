// What the map core's data access uses of the glyph engine and the labels:
// the process-wide label glyph size, and the glyph engine's dump folder and
// text contexts.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

// The base glyph size of the labels in pixels (the size of CJK ideographs
// and of glyph requests), process-wide.
inline constexpr int32_t kDefaultLabelGlyphSize = 32;
extern std::atomic<int32_t> g_labelGlyphSize;

namespace maco {

// The glyph engine as the data access manager uses it.
//
// Placeholder: the glyph engine is not in the tree yet. This interface
// stands for its two process-wide operations; nothing is installed unless
// a caller installs an implementation, and without one no engine has a
// text context and the dump folder goes nowhere.
class GlyphEngineAccess {
 public:
  virtual ~GlyphEngineAccess() = default;
  // The folder of the glyph debug dumps.
  virtual void SetDumpPath(const std::string& path) = 0;
  // True when the glyph engine registered under `engineId` has a text
  // context.
  virtual bool HasTextContext(int32_t engineId) = 0;
};

// The installed access (null when none). The installer keeps it alive until
// it installs null.
GlyphEngineAccess* GetGlyphEngineAccess();
void SetGlyphEngineAccess(GlyphEngineAccess* access);

}  // namespace maco
