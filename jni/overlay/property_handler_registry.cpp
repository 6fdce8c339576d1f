/*
 * Keeps a map from call names to handlers behind a shared mutex: registering takes the exclusive
 * lock, while lookups share it and may run side by side.
 */
#include "jni/overlay/property_handler_registry.h"

#include <mutex>

#include "jni/values/java_ref_holders.h"

namespace orvo_jni {

void PropertyHandlerModule::InsertAbsent(PropertyHandlerMap& map,
                                         const std::vector<std::pair<std::string, PropertyHandler>>& pairs) {
  // emplace leaves an existing key alone, so the first handler also wins when one list names it
  // twice.
  for (const auto& pair : pairs) map.emplace(pair.first, pair.second);
}

PropertyHandlerRegistry::~PropertyHandlerRegistry() {
  std::unique_lock<std::shared_mutex> lock(lock_);
  handlers_.clear();
}

void PropertyHandlerRegistry::Register(const std::shared_ptr<const PropertyHandlerModule>& module) {
  if (!module) return;
  std::unique_lock<std::shared_mutex> lock(lock_);
  module->RegisterHandlers(handlers_);
}

jobject PropertyHandlerRegistry::Invoke(jobject* id, jstring name, jobject* parameter,
                                        NativeGlOverlayLayer* layer) const {
  if (name == nullptr) return nullptr;
  JavaStringHolder text(name);
  return InvokeNamed(text.str(), id, parameter, layer);
}

jobject PropertyHandlerRegistry::InvokeNamed(const std::string& name, jobject* id, jobject* parameter,
                                             NativeGlOverlayLayer* layer) const {
  // The lock is held while the handler runs, so a handler must not call Register on this registry:
  // it would wait for its own thread.
  std::shared_lock<std::shared_mutex> lock(lock_);
  auto it = handlers_.find(name);
  // Calling an empty std::function throws, so such an entry is answered like an unknown name,
  // although Has() reports it.
  if (it == handlers_.end() || !it->second) return nullptr;
  return it->second(id, parameter, layer);
}

bool PropertyHandlerRegistry::Has(const std::string& name) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return handlers_.count(name) != 0;
}

}  // namespace orvo_jni
