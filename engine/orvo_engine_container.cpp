/*
 * Maps each engine's registered id to a borrowed pointer, behind one instance built on first use.
 * Each access to the map takes the mutex, but the lock ends with the call, so whoever uses a
 * pointer from find must keep that engine alive.
 */
#include "engine/orvo_engine_container.h"

#include <pthread.h>
#include <stdio.h>

#include "engine/orvo_engine_interfaces.h"
#include "glyph/engine/glyph_engine.h"

namespace {

pthread_once_t gEngineContainerOnce = PTHREAD_ONCE_INIT;
OrvoEngineContainer* gEngineContainer = nullptr;

}  // namespace

OrvoEngineContainer* OrvoEngineContainer::instance() {
  // Threads that race here wait until the constructor has finished, so none of them sees a null
  // instance. The constructor must not call instance() itself.
  pthread_once(&gEngineContainerOnce, [] { gEngineContainer = new OrvoEngineContainer(); });  // never freed
  return gEngineContainer;
}

OrvoEngineContainer::OrvoEngineContainer() {
  // An id that already has a glyph engine keeps it, with its own cache sizes, and glyphEngines_
  // gets no entry for it.
  if (glyph::GlyphEngine::getEngine(kNormalGlyphEngineId) == nullptr) {
    glyph::GlyphEngine::Param param;
    param.GlyphCacheStrategy = glyph::GlyphCacheStrategy(kNormalMetricsCacheCount, kNormalRasterCacheCount);
    glyphEngines_.push_back(std::make_unique<glyph::GlyphEngine>(param, kNormalGlyphEngineId));
  }
  if (glyph::GlyphEngine::getEngine(kCustomGlyphEngineId) == nullptr) {
    glyphEngines_.push_back(std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), kCustomGlyphEngineId));
  }
}

void OrvoEngineContainer::add(IOrvoMapOperations* engine) {
  if (engine == nullptr) return;
  qtk::AutoLock lock(mutex_);
  const int32_t key = engine->getRegisteredEngineId();
  if (engines_.count(key) != 0) {
    printf("OrvoEngineContainer something wrong...\n");
    fflush(stdout);
  }
  engines_[key] = engine;
}

void OrvoEngineContainer::remove(IOrvoMapOperations* engine) {
  if (engine == nullptr) return;
  qtk::AutoLock lock(mutex_);
  engines_.erase(engine->getRegisteredEngineId());
}

IOrvoMapOperations* OrvoEngineContainer::find(int32_t engineId) {
  qtk::AutoLock lock(mutex_);
  auto it = engines_.find(engineId);
  return it != engines_.end() ? it->second : nullptr;
}

size_t OrvoEngineContainer::size() {
  qtk::AutoLock lock(mutex_);
  return engines_.size();
}
