// Map-core plugins of scene types: a view registers the plugins of its own
// scene types with the registry of its framework before the map
// configuration document is read, so scenes of those types find their
// plugin while the document is parsed.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

// The plugin of one scene type.
// Placeholder: keeps its scene type and framework; builds no scenes yet.
class MapCorePlugin : public vitrel::RefCounted {
 public:
  explicit MapCorePlugin(const char* sceneType) : m_sceneType(sceneType != nullptr ? sceneType : "") {}
  ~MapCorePlugin() override {}

  const std::string& sceneType() const { return m_sceneType; }
  // The framework the plugin serves (set by the registry).
  void bind(vitrel::Framework* framework) { m_framework = framework; }
  vitrel::Framework* framework() const { return m_framework; }

 private:
  std::string m_sceneType;
  vitrel::Framework* m_framework = nullptr;
};

// Plugins by scene-type name; the registry keeps a reference to each.
class MapCorePluginRegistry {
 public:
  explicit MapCorePluginRegistry(vitrel::Framework* framework = nullptr) : m_framework(framework) {}
  ~MapCorePluginRegistry() {}
  MapCorePluginRegistry(const MapCorePluginRegistry&) = delete;
  MapCorePluginRegistry& operator=(const MapCorePluginRegistry&) = delete;

  // Registers `plugin` under `name` (replacing an earlier one) and binds it to
  // the framework. False for a null name or plugin.
  bool Register(const char* name, MapCorePlugin* plugin);
  // The plugin of a name with a new reference, or null.
  vitrel::SmartPtr<MapCorePlugin> Find(const char* name);
  int32_t Count();

 private:
  vitrel::Framework* m_framework;
  qtk::Mutex m_mutex;
  std::map<std::string, vitrel::SmartPtr<MapCorePlugin>> m_plugins;
};

// Registers a plugin for each of a map view's own scene types ("vmcross",
// "label", "overlay", "dynamic", "env", in that order), one reference each
// held by the registry. Nothing for a null registry.
void RegisterMapViewScenePlugins(MapCorePluginRegistry* registry);

}  // namespace maco
