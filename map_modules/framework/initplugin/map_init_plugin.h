// The device init plugin: what the map controller creates once per
// initialisation and registers under a new process-wide id. It supplies the
// factory through which the devices facet creates render devices, the one
// device message proxy of the controller, the map business factory of a
// vendor and the shared-context provider (none unless its owner sets one).
//
// Threads: init runs on the controller's initialising thread; the getters
// may be called from any thread once init returned. The registry of plugins
// is guarded by its own mutex and holds a counted reference per plugin.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/initplugin/orvo_device_message_proxy.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

class MapBusinessFactory;

// An object a KeyedObjectRegistry owns.
class KeyedObject {
 public:
  virtual ~KeyedObject() {}
};

// A table from keys to owned objects; with `locking` its operations take a
// read-write lock, without it the owner serialises them.
class KeyedObjectRegistry {
 public:
  explicit KeyedObjectRegistry(bool locking);
  virtual ~KeyedObjectRegistry();
  KeyedObjectRegistry(const KeyedObjectRegistry&) = delete;
  KeyedObjectRegistry& operator=(const KeyedObjectRegistry&) = delete;

  // Stores `object` under `key`; an object already stored there is deleted.
  void Set(uint64_t key, std::unique_ptr<KeyedObject> object);
  // The object under `key` (still owned by the registry), or null.
  KeyedObject* Find(uint64_t key);
  size_t Count();
  // Deletes every stored object and empties the table.
  void Clear();

 private:
  const bool m_locking;
  qtk::RWLock m_lock;
  std::unordered_map<uint64_t, std::unique_ptr<KeyedObject>> m_objects;
};

// Makes the render devices and the device message proxy of a controller.
class RenderDeviceFactory {
 public:
  virtual ~RenderDeviceFactory() {}
  // A new device (the caller holds its creation reference) with the
  // render-info switch off.
  virtual CGLRenderDevice* createDevice(EGLDeviceID deviceId, bool threaded, bool ownsEGL,
                                        ISharedContextProvider* sharedContextProvider, int32_t vendor,
                                        bool vsyncSwitch);
  // A new proxy (the caller holds its creation reference) without a sink.
  virtual OrvoDeviceMessageProxy* createDeviceMessageProxy();
};

class MapInitPlugin : public vitrel::RefCounted, public KeyedObjectRegistry {
 public:
  MapInitPlugin();
  ~MapInitPlugin() override;
  MapInitPlugin(const MapInitPlugin&) = delete;
  MapInitPlugin& operator=(const MapInitPlugin&) = delete;

  // Makes the device factory and, through it, the device message proxy;
  // the parameters are not read. True.
  virtual bool init(const void* parameters);
  // Operations of the plugin interface this plugin does nothing for.
  virtual bool start() { return true; }
  virtual bool stop() { return true; }
  virtual bool reset() { return true; }

  // Null before init.
  RenderDeviceFactory* getRenderDeviceFactory() const { return m_deviceFactory.get(); }
  OrvoDeviceMessageProxy* getDeviceMessageProxy() const { return m_messageProxy.Get(); }
  // The map business factory of `vendor` (the process keeps one per kind).
  MapBusinessFactory* getMapBusinessFactory(int32_t vendor) const;
  // The shared-context provider (not owned; null unless set).
  ISharedContextProvider* getSharedContextProvider() const { return m_sharedContextProvider; }
  void setSharedContextProvider(ISharedContextProvider* provider) { m_sharedContextProvider = provider; }

 private:
  std::unique_ptr<RenderDeviceFactory> m_deviceFactory;
  IDeviceMessageProxyWrap m_messageProxy;
  ISharedContextProvider* m_sharedContextProvider = nullptr;
};

using MapInitPluginWrap = vitrel::SmartPtr<MapInitPlugin>;

// The process-wide registry of init plugins by id.
class MapInitPluginRegistry {
 public:
  static MapInitPluginRegistry& instance();

  // A new process-wide id (never 0, never reused).
  uint32_t newId();
  // Keeps a reference to `plugin` under `id`; false for id 0, a null plugin
  // or an id already used.
  bool registerPlugin(uint32_t id, MapInitPlugin* plugin);
  // Drops the reference kept under `id`; false when there is none.
  bool unregisterPlugin(uint32_t id);
  MapInitPluginWrap find(uint32_t id);

 private:
  MapInitPluginRegistry() = default;
  std::mutex m_mutex;
  uint32_t m_lastId = 0;                                      // guarded by m_mutex
  std::unordered_map<uint32_t, MapInitPluginWrap> m_plugins;  // guarded by m_mutex
};

}  // namespace veld
