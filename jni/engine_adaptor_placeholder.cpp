// The adaptor factory until the engine callback adaptor is built.
#include <memory>

#include "jni/engine_adaptor.h"
#include "platform/log.h"

namespace orvo_jni {

// Placeholder: makes no adaptor; every map runs without callbacks into Java
// (no glyph, resource or render notices reach the host) and
// nativeInitOrvoEngineCallback keeps nothing.
std::unique_ptr<EngineAdaptor> createEngineAdaptor(OrvoEngineHandle* /*handle*/) {
  platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                     "no engine callback adaptor in this build: the map calls nothing in Java");
  return nullptr;
}

}  // namespace orvo_jni
