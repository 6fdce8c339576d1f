// The process-wide registry of engine objects by engine id (the engine's
// registered engine id). Made on first use and never freed; making it
// creates the glyph engines 1 (4096 metrics, 8 rasters) and 3 (the default
// cache sizes) when no engine has those ids yet, so the host registers its
// font loader and break-iterator factory before the container's first use.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "qtk/lock.h"

class IOrvoMapOperations;

namespace glyph {
class GlyphEngine;
}  // namespace glyph

class OrvoEngineContainer {
 public:
  static OrvoEngineContainer* instance();

  // Enters `engine` under its registered engine id; an engine already
  // registered under that id is replaced (a message goes to stdout).
  void add(IOrvoMapOperations* engine);
  // Erases the entry of the engine's registered engine id, if present.
  void remove(IOrvoMapOperations* engine);
  // The engine under `engineId`, or null.
  IOrvoMapOperations* find(int32_t engineId);
  size_t size();

  // The glyph engines' ids and their metrics and raster cache counts.
  static constexpr int32_t kNormalGlyphEngineId = 1;
  static constexpr int32_t kCustomGlyphEngineId = 3;
  static constexpr uint32_t kNormalMetricsCacheCount = 4096;
  static constexpr uint32_t kNormalRasterCacheCount = 8;

 private:
  OrvoEngineContainer();

  qtk::Mutex mutex_;
  std::map<int32_t, IOrvoMapOperations*> engines_;
  // The glyph engines the container made (live as long as it does).
  std::vector<std::unique_ptr<glyph::GlyphEngine>> glyphEngines_;
};
