// The named property calls of the overlay layer ("isClickable",
// "showInfoWindow", ...): each name maps to one handler. Modules register
// their handlers once when the layer's peer is set up; a name offered twice
// keeps its first handler.
#pragma once

#include <jni.h>

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvo_jni {

class NativeGlOverlayLayer;

// Called with the overlay id reference, the parameter reference and the
// layer's peer; answers a fresh local reference or null.
using PropertyHandler = std::function<jobject(jobject* id, jobject* parameter, NativeGlOverlayLayer* layer)>;
using PropertyHandlerMap = std::map<std::string, PropertyHandler>;

class PropertyHandlerModule {
 public:
  virtual ~PropertyHandlerModule() = default;
  // Inserts the module's handlers in its own order; names already in `map`
  // keep theirs.
  virtual void RegisterHandlers(PropertyHandlerMap& map) const = 0;

 protected:
  // Inserts each pair whose name is not in `map` yet.
  static void InsertAbsent(PropertyHandlerMap& map, const std::vector<std::pair<std::string, PropertyHandler>>& pairs);
};

class PropertyHandlerRegistry {
 public:
  PropertyHandlerRegistry() = default;
  ~PropertyHandlerRegistry();
  PropertyHandlerRegistry(const PropertyHandlerRegistry&) = delete;
  PropertyHandlerRegistry& operator=(const PropertyHandlerRegistry&) = delete;

  // Nothing for a null module.
  void Register(const std::shared_ptr<const PropertyHandlerModule>& module);
  // Runs the handler named by the Java string `name` under the read lock;
  // null for an unknown name or a null name.
  jobject Invoke(jobject* id, jstring name, jobject* parameter, NativeGlOverlayLayer* layer) const;
  // The same by a native name.
  jobject InvokeNamed(const std::string& name, jobject* id, jobject* parameter, NativeGlOverlayLayer* layer) const;

  bool Has(const std::string& name) const;

 private:
  mutable std::shared_mutex lock_;
  PropertyHandlerMap handlers_;
};

}  // namespace orvo_jni
