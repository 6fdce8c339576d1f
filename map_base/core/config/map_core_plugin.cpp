/*
 * Supplies the do-nothing defaults of a scene type's factory and the name-keyed table that holds
 * such factories. A default that makes objects answers null, so a plugin overrides just what its
 * scene type has; CreateStyle is the one default here that builds something. The registry owns one
 * reference per name, taken in Insert and given back in the destructor, and Register sets the
 * framework on top of a successful Insert. The optional lock is held just around the table
 * accesses.
 */
#include "map_base/core/config/map_core_plugin.h"

#include <string.h>

#include "map_base/core/style/environment_settings.h"
#include "map_base/core/style/light_shadow_style.h"

namespace maco {

MapCorePlugin::~MapCorePlugin() {}

TileCache* MapCorePlugin::GetTileCache() const { return tile_cache_.Get(); }

void MapCorePlugin::SetTileCache(TileCache* cache) { tile_cache_ = cache; }

MapCoreScene* MapCorePlugin::CreateScene(const char*) { return nullptr; }

MapCoreLayerBase* MapCorePlugin::CreateLayer(const char*, const char*, const char*, MapCoreScene*) { return nullptr; }

TileSource* MapCorePlugin::CreateSource(const char*, MapCoreScene*, const char*, const char*) { return nullptr; }

void MapCorePlugin::SetupSource(const char*, TileSource*) {}

TileLoader* MapCorePlugin::CreateLoader(const char*, const char*, TileSource*) { return nullptr; }

vitrel::Visitor* MapCorePlugin::CreateFilter(const char*) { return nullptr; }

vitrel::LayoutNode* MapCorePlugin::CreateLayoutNode(const char*, const char*, MapCoreLayerBase*) { return nullptr; }

vitrel::ComponentHost* MapCorePlugin::CreateComponent(const char*, int32_t*) { return nullptr; }

vitrel::RefCounted* MapCorePlugin::CreateStyle(const char* name, const MapConfigStylePairs& pairs) {
  // The null test has to come first, because strcmp may not be given a null pointer.
  if (name == nullptr || strcmp(name, kLightShadowStyleName) != 0) return nullptr;
  // The lights are read from framework_ at each call, so a style asked for before SetFramework is
  // made from a null framework.
  LightConfigTarget settings = LightConfigTargetOf(framework_);
  return CreateLightShadowStyle(pairs, settings.directionalLights, settings.pointSpotLights).Detach();
}

// ---------------------------------------------------------------------------
// Registry

class MapCorePluginRegistry::ReadGuard {
 public:
  // A null lock turns the guard into a no-op, which lets a registry made without locking run the
  // same methods.
  explicit ReadGuard(qtk::RWLock* lock) : lock_(lock) {
    if (lock_ != nullptr) qtk::RWLockReadLock(lock_);
  }
  ~ReadGuard() {
    if (lock_ != nullptr) qtk::RWLockUnlock(lock_);
  }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  qtk::RWLock* lock_;
};

class MapCorePluginRegistry::WriteGuard {
 public:
  explicit WriteGuard(qtk::RWLock* lock) : lock_(lock) {
    if (lock_ != nullptr) qtk::RWLockWriteLock(lock_);
  }
  ~WriteGuard() {
    if (lock_ != nullptr) qtk::RWLockUnlock(lock_);
  }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

 private:
  qtk::RWLock* lock_;
};

MapCorePluginRegistry::MapCorePluginRegistry(bool locked) {
  plugins_.max_load_factor(1.0f);
  if (locked) {
    lock_ = std::make_unique<qtk::RWLock>();
    qtk::RWLockInit(lock_.get());
  }
}

MapCorePluginRegistry::~MapCorePluginRegistry() {
  // One Release per entry balances Insert's one AddRef per name: a plugin under three names is
  // released three times. No lock is taken, so other threads must have finished with the registry
  // by now.
  for (auto& entry : plugins_) entry.second->Release();
  plugins_.clear();
  order_.clear();
  if (lock_ != nullptr) qtk::RWLockDestroy(lock_.get());
}

bool MapCorePluginRegistry::Insert(const char* name, MapCorePlugin* plugin) {
  if (name == nullptr || plugin == nullptr) return false;
  WriteGuard guard(lock_.get());
  // emplace leaves a taken name as it was, and returning here keeps order_ and the reference count
  // in step with the table.
  if (!plugins_.emplace(name, plugin).second) return false;
  order_.emplace_back(name);
  plugin->AddRef();
  return true;
}

bool MapCorePluginRegistry::Register(vitrel::Framework* framework, const char* name, MapCorePlugin* plugin) {
  if (!Insert(name, plugin)) return false;
  // Runs after Insert has let go of the lock and only on success, so a refused plugin keeps its
  // framework. A plugin registered under two names serves the framework passed last.
  plugin->SetFramework(framework);
  return true;
}

vitrel::SmartPtr<MapCorePlugin> MapCorePluginRegistry::Find(const char* name) const {
  if (name == nullptr) return vitrel::SmartPtr<MapCorePlugin>();
  MapCorePlugin* plugin = nullptr;
  {
    ReadGuard guard(lock_.get());
    auto found = plugins_.find(name);
    if (found != plugins_.end()) plugin = found->second;
  }
  // The registry keeps its plugins for its whole life, so the reference can
  // be taken outside the lock.
  return vitrel::SmartPtr<MapCorePlugin>(plugin);
}

size_t MapCorePluginRegistry::Count() const {
  ReadGuard guard(lock_.get());
  return plugins_.size();
}

std::vector<std::string> MapCorePluginRegistry::Names() const {
  ReadGuard guard(lock_.get());
  // The copy is made before the guard is destroyed, so later registrations do not touch the
  // caller's list.
  return order_;
}

}  // namespace maco
