/*
 * Keeps readers in a mutex-guarded map keyed by type code; Apply looks one up by the options' code
 * and runs it.
 */
#include "jni/overlay/readers/options_reader_registry.h"

#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_options.h"

namespace orvo_jni {

OptionsReaderRegistry::~OptionsReaderRegistry() {
  std::lock_guard<std::mutex> lock(mutex_);
  readers_.clear();
}

bool OptionsReaderRegistry::Register(std::shared_ptr<OptionsReader> reader) {
  if (!reader) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t code = reader->typeCode();
  return readers_.emplace(code, std::move(reader)).second;
}

bool OptionsReaderRegistry::Apply(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) {
  if (options == nullptr) return false;
  std::shared_ptr<OptionsReader> reader;
  {
    // Only the lookup is locked. The copied shared pointer keeps the reader alive after unlocking,
    // and a reader that calls the registry from Read does not deadlock on this non-recursive
    // mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = readers_.find(options->TypeCode());
    if (it != readers_.end()) reader = it->second;
  }
  if (overlay == nullptr || !reader) return false;
  reader->Read(javaOptions, options, overlay);
  return true;
}

size_t OptionsReaderRegistry::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readers_.size();
}

}  // namespace orvo_jni
