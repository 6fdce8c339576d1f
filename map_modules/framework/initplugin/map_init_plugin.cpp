/*
 * Stores objects under 64-bit keys, builds render devices with their message proxy, and keeps
 * plugins by id for the whole process. A plugin is itself a keyed store with locking turned off;
 * its init makes the device factory first and then has it create the proxy. The process-wide
 * registry guards its id counter and its plugin map with one mutex and gives plugins out as
 * wrappers.
 */
#include "map_modules/framework/initplugin/map_init_plugin.h"

#include "map_modules/framework/device/map_business_factory.h"

namespace veld {

// ---------------------------------------------------------------------------
// KeyedObjectRegistry

KeyedObjectRegistry::KeyedObjectRegistry(bool locking) : m_locking(locking) { qtk::RWLockInit(&m_lock); }

// Clear may take the lock, so it has to run before the lock is destroyed.
KeyedObjectRegistry::~KeyedObjectRegistry() {
  Clear();
  qtk::RWLockDestroy(&m_lock);
}

void KeyedObjectRegistry::Set(uint64_t key, std::unique_ptr<KeyedObject> object) {
  // Declared outside the locked span so that a replaced object is deleted after the unlock; its
  // destructor may then use this store without blocking on itself.
  std::unique_ptr<KeyedObject> old;
  if (m_locking) qtk::RWLockWriteLock(&m_lock);
  std::unique_ptr<KeyedObject>& slot = m_objects[key];
  old = std::move(slot);
  slot = std::move(object);
  if (m_locking) qtk::RWLockUnlock(&m_lock);
}

// The lock covers the lookup only. The store keeps ownership, so the pointer is good until the key
// is set again or the store is cleared.
KeyedObject* KeyedObjectRegistry::Find(uint64_t key) {
  if (m_locking) qtk::RWLockReadLock(&m_lock);
  auto it = m_objects.find(key);
  KeyedObject* object = it != m_objects.end() ? it->second.get() : nullptr;
  if (m_locking) qtk::RWLockUnlock(&m_lock);
  return object;
}

size_t KeyedObjectRegistry::Count() {
  if (m_locking) qtk::RWLockReadLock(&m_lock);
  const size_t count = m_objects.size();
  if (m_locking) qtk::RWLockUnlock(&m_lock);
  return count;
}

void KeyedObjectRegistry::Clear() {
  std::unordered_map<uint64_t, std::unique_ptr<KeyedObject>> gone;
  if (m_locking) qtk::RWLockWriteLock(&m_lock);
  gone.swap(m_objects);
  if (m_locking) qtk::RWLockUnlock(&m_lock);
  // Deleted outside the lock.
}

// ---------------------------------------------------------------------------
// RenderDeviceFactory

CGLRenderDevice* RenderDeviceFactory::createDevice(EGLDeviceID deviceId, bool threaded, bool ownsEGL,
                                                   ISharedContextProvider* sharedContextProvider, int32_t vendor,
                                                   bool vsyncSwitch) {
  // The caller owns the returned device.
  return new CGLRenderDevice(deviceId, threaded, ownsEGL, sharedContextProvider, vendor, vsyncSwitch, false);
}

OrvoDeviceMessageProxy* RenderDeviceFactory::createDeviceMessageProxy() { return new OrvoDeviceMessageProxy(); }

// ---------------------------------------------------------------------------
// MapInitPlugin

MapInitPlugin::MapInitPlugin() : KeyedObjectRegistry(false) {}

MapInitPlugin::~MapInitPlugin() {
  m_messageProxy = nullptr;
  m_deviceFactory.reset();
}

bool MapInitPlugin::init(const void* /*parameters*/) {
  m_deviceFactory = std::make_unique<RenderDeviceFactory>();
  // The wrapper takes over the raw pointer the factory returns. A second init replaces both
  // factory and proxy.
  m_messageProxy = IDeviceMessageProxyWrap::Adopt(m_deviceFactory->createDeviceMessageProxy());
  return true;
}

MapBusinessFactory* MapInitPlugin::getMapBusinessFactory(int32_t vendor) const { return GetMapBusinessFactory(vendor); }

// ---------------------------------------------------------------------------
// MapInitPluginRegistry

MapInitPluginRegistry& MapInitPluginRegistry::instance() {
  // Never deleted, so code that runs during process exit can still reach it.
  static MapInitPluginRegistry* registry = new MapInitPluginRegistry;  // lives with the process
  return *registry;
}

uint32_t MapInitPluginRegistry::newId() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ++m_lastId;
}

// Id 0 and null plugins are refused. A taken id keeps its first plugin, because emplace does not
// overwrite, and the result is false.
bool MapInitPluginRegistry::registerPlugin(uint32_t id, MapInitPlugin* plugin) {
  if (id == 0 || plugin == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_plugins.emplace(id, MapInitPluginWrap(plugin)).second;
}

bool MapInitPluginRegistry::unregisterPlugin(uint32_t id) {
  // Declared before the guard, so it is destroyed after the mutex is released and a plugin torn
  // down here may call the registry.
  MapInitPluginWrap gone;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_plugins.find(id);
  if (it == m_plugins.end()) return false;
  gone = std::move(it->second);
  m_plugins.erase(it);
  return true;
}

// The wrapper is copied under the mutex; an unknown id gives an empty one.
MapInitPluginWrap MapInitPluginRegistry::find(uint32_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_plugins.find(id);
  return it != m_plugins.end() ? it->second : MapInitPluginWrap();
}

}  // namespace veld
