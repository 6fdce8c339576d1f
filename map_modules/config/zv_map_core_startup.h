// The map core of a view as its framework starts it: the services the
// plugins of the scene types offer through the view's service registry, the
// per-plugin tile caches and the rules by which they keep entries, the
// process table of service registries and the "preProcess" layout node.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/param/map_mode_state.h"
#include "render/base/creator_registry.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/layout_node.h"

namespace vitrel {
class Framework;
}

namespace maco {

class IndoorParkingPlugin;

// Interface ids of the plugin services (process-wide, distinct).
inline constexpr uint32_t kIndoorMapInterface = 0x51A0001u;
inline constexpr uint32_t kServerAddressInterface = 0x51A0002u;
inline constexpr uint32_t kPairRegistrationInterface = 0x51A0003u;
inline constexpr uint32_t kVmcrossInterface = 0x51A0004u;
inline constexpr uint32_t kTileCacheInterface = 0x51A0005u;
inline constexpr uint32_t kThirdSlotInterface = 0x51A0006u;

// Plugin names that no plugin of this system registers.
inline constexpr char kTopographyPlugin[] = "topography";
inline constexpr char kThirdSlotPlugin[] = "further";

// The service id of a plugin name (stable for the process); 0 for an
// unknown or null name.
uint32_t GetPluginServiceId(const char* name);

// Path of the map configuration document in a resource directory.
inline constexpr char kMapConfigFileName[] = "/orvo_config.xml";
// A larger configuration file is not read (the built-in document is used).
inline constexpr int64_t kMapConfigMaxFileBytes = 8 * 1024 * 1024;

// The plugin tile caches (TileCache, TileCacheEntry, TileKeepRule) live with
// the grid tables that keep tiles by them (map_base/core/grid/grid_table.h).

// The service of a plugin: one object answering every interface the plugin
// offers (indoor map, server address, pair registration, vmcross). It is the
// record of what the view's start-up told the plugin (URLs, the pairs after
// one begin call), read by the plugin's own requests; of this engine's
// plugins only the car park plugin sends requests under a server address
// (its service below passes the address on), the others take their tiles
// through the map data's providers.
class MapCorePluginService : public vitrel::RefCounted {
 public:
  explicit MapCorePluginService(const std::string& name) : m_name(name) {}
  // Indoor-map interface.
  void SetAuthUrl(const std::string& url) { m_authUrls.push_back(url); }
  // Server-address interface.
  virtual void SetServerBaseUrl(const std::string& url) { m_serverUrls.push_back(url); }
  // Pair-registration interface.
  void BeginPairs() { ++m_pairBegins; }
  void RegisterPair(int32_t a, int32_t b) { m_pairs.emplace_back(a, b); }

  const std::string& GetName() const { return m_name; }
  const std::vector<std::string>& GetAuthUrls() const { return m_authUrls; }
  const std::vector<std::string>& GetServerUrls() const { return m_serverUrls; }
  int32_t GetPairBegins() const { return m_pairBegins; }
  const std::vector<std::pair<int32_t, int32_t>>& GetPairs() const { return m_pairs; }

 private:
  std::string m_name;
  std::vector<std::string> m_authUrls;
  std::vector<std::string> m_serverUrls;
  int32_t m_pairBegins = 0;
  std::vector<std::pair<int32_t, int32_t>> m_pairs;
};

// The service of the "indoor_parking" plugin: the server base URL it is
// given goes on to the car park plugin, whose car park scene sends its
// parking status requests under it (an empty URL sends none).
class IndoorParkingPluginService : public MapCorePluginService {
 public:
  IndoorParkingPluginService(const std::string& name, IndoorParkingPlugin* plugin);
  ~IndoorParkingPluginService() override;
  void SetServerBaseUrl(const std::string& url) override;

 private:
  vitrel::SmartPtr<IndoorParkingPlugin> m_plugin;
};

// The service creator a plugin registers in the view's service registry:
// Create(interface id) hands out its service (or its tile cache) with a new
// reference; any other interface id goes to the plugin's CreateInterface
// (null for an interface the plugin does not offer). The tile cache of a
// plugin that keeps tiles is the plugin's own (made here when it has none),
// so the plugin's sources trim by what the start-up sets in it.
class MapCorePluginCreator : public vitrel::Creator {
 public:
  // `plugin` is the plugin registered under `name` (may be null).
  MapCorePluginCreator(vitrel::Framework* framework, const char* name, MapCorePlugin* plugin = nullptr);
  vitrel::RefCounted* Create(uint32_t interfaceId) override;

 private:
  std::vector<uint32_t> m_interfaces;
  vitrel::SmartPtr<MapCorePlugin> m_plugin;
  vitrel::SmartPtr<MapCorePluginService> m_service;
  vitrel::SmartPtr<TileCache> m_tileCache;
};

// A service of the registry as type T (new reference), or null.
template <typename T>
vitrel::SmartPtr<T> GetPluginService(vitrel::CreatorRegistry* registry, const char* plugin, uint32_t interfaceId) {
  if (registry == nullptr) return vitrel::SmartPtr<T>();
  vitrel::RefCounted* object = registry->Create(GetPluginServiceId(plugin), interfaceId);
  T* typed = dynamic_cast<T*>(object);
  if (typed == nullptr) {
    if (object != nullptr) object->Release();
    return vitrel::SmartPtr<T>();
  }
  return vitrel::SmartPtr<T>::Adopt(typed);
}

// Registers the service creator of every plugin of `plugins` that offers
// services in the view's service registry (a name whose creator is there
// already keeps it). Nothing without a service registry.
void RegisterPluginServices(vitrel::CreatorRegistry* services, vitrel::Framework* framework,
                            const MapCorePluginRegistry& plugins);

// Keep rules of the tile caches. Each keeps a missing entry, and keeps
// every entry while kIntStateLowMemory is above 0, kIntStateCacheMode
// is 3, or the map state is 4, 15, 22 or 24. Otherwise A keeps an entry
// used up to its limit; B and C (C with the full limit, B with 0.7 of it)
// keep a used-up entry, drop one never used, and keep the rest while they
// have been idle longer than the idle limit.
enum class TileKeepRuleKind { kA, kB, kC };
bool TileKeepRuleDecide(TileKeepRuleKind kind, const TileCacheEntry* entry, vitrel::Framework* framework,
                        const veld::MapModeState& modeState, int32_t idleLimit, int64_t nowMillis);

// Tile cache sizes for a screen rectangle, map scale and kIntStateLowMemory.
struct TileCacheSizes {
  int32_t tiles = 0;          // n
  int32_t capacity = 0;       // c
  uint32_t roadSecond = 0;    // 6 n
  int32_t largeCapacity = 0;  // m
};
TileCacheSizes ComputeTileCacheSizes(int32_t left, int32_t top, int32_t right, int32_t bottom, float mapScale,
                                     float factor);

// The process table of view service registries: a key per registry.
int32_t AddServiceRegistry(vitrel::CreatorRegistry* registry);
void RemoveServiceRegistry(int32_t key);
vitrel::CreatorRegistry* FindServiceRegistry(int32_t key);

}  // namespace maco

// A layout node that lays out its direct child 264 while boolean
// state vitrel::kBoolStateSceneOption is on, and draws nothing itself.
class CZvPreProcessNode : public vitrel::LayoutNode {
 public:
  static constexpr int32_t kChildId = 264;
  CZvPreProcessNode() = default;
  ~CZvPreProcessNode() override {}
  void DoLayout(vitrel::LayoutParameter* lp) override;
};
