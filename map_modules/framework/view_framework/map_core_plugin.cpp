/*
 * Keeps scene-type plugins in a name-keyed map behind one mutex and fills it with the five plugins
 * of a map view; Find hands out a counted reference, so a plugin already found stays alive when
 * its name is registered again.
 */
#include "map_modules/framework/view_framework/map_core_plugin.h"

namespace maco {

namespace {
// A map view's own scene types, in registration order.
constexpr const char* kMapViewScenePlugins[] = {"vmcross", "label", "overlay", "dynamic", "env"};
}  // namespace

bool MapCorePluginRegistry::Register(const char* name, MapCorePlugin* plugin) {
  if (name == nullptr || plugin == nullptr) return false;
  // The framework is set before the plugin enters the map, so Find cannot hand out this plugin
  // before bind has run.
  plugin->bind(m_framework);
  qtk::AutoLock lock(&m_mutex);
  m_plugins[name] = plugin;
  return true;
}

vitrel::SmartPtr<MapCorePlugin> MapCorePluginRegistry::Find(const char* name) {
  if (name == nullptr) return vitrel::SmartPtr<MapCorePlugin>();
  qtk::AutoLock lock(&m_mutex);
  auto found = m_plugins.find(name);
  if (found == m_plugins.end()) return vitrel::SmartPtr<MapCorePlugin>();
  return found->second;
}

int32_t MapCorePluginRegistry::Count() {
  qtk::AutoLock lock(&m_mutex);
  return static_cast<int32_t>(m_plugins.size());
}

void RegisterMapViewScenePlugins(MapCorePluginRegistry* registry) {
  if (registry == nullptr) return;
  for (const char* name : kMapViewScenePlugins) {
    // The registry keeps its own reference; the creator's is dropped here.
    vitrel::SmartPtr<MapCorePlugin> plugin = vitrel::MakeSmart<MapCorePlugin>(name);
    registry->Register(name, plugin.Get());
  }
}

}  // namespace maco
