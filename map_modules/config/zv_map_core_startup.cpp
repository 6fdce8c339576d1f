// The map-core pieces a per-view framework drives when it starts its map
// core: the plugins and their services, the map configuration document, the
// tile caches with their keep rules and the "preProcess" layout node.
#include "map_modules/config/zv_map_core_startup.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <unordered_map>

#include "map_base/indoor/indoor_plugins.h"
#include "render/base/class_registry.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace maco {

namespace {

// Every plugin name the map core knows, in service-id order.
constexpr const char* kStartupPluginNames[] = {
    "common",  "road",  "subway",  "standard", "poi", "indoor_parking",  "senior_indoor", "dom", "building", "custom",
    "vmcross", "label", "overlay", "dynamic",  "env", kTopographyPlugin, kThirdSlotPlugin};
// Ids follow the position in kStartupPluginNames: "common" is 0x5E0001, "road" 0x5E0002 and
// "custom", the tenth, 0x5E000A. A name inserted in the middle shifts the ids of those after it.
// Starting above zero leaves 0 free to mean an unknown name.
constexpr uint32_t kStartupFirstServiceId = 0x5E0001u;

// A float truncated toward zero into int32, saturated at the type's ends.
int32_t StartupTrunc(double value) {
  // Only NaN differs from itself; it becomes 0. The range checks stand before the cast because
  // casting an out-of-range double to int32 is undefined. Inside the range, 2.9 gives 2 and -2.9
  // gives -2.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return static_cast<int32_t>(value);
}

// Guards both the table and the key counter below. The table holds plain pointers without a
// reference, so a registry's key must be removed before the registry is destroyed.
std::mutex g_startupRegistryMutex;
std::unordered_map<int32_t, vitrel::CreatorRegistry*> g_startupRegistries;
int32_t g_startupNextRegistryKey = 1;

}  // namespace

uint32_t GetPluginServiceId(const char* name) {
  if (name == nullptr) return 0;
  uint32_t id = kStartupFirstServiceId;
  for (const char* known : kStartupPluginNames) {
    if (strcmp(known, name) == 0) return id;
    ++id;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Tile caches and plugin services

IndoorParkingPluginService::IndoorParkingPluginService(const std::string& name, IndoorParkingPlugin* plugin)
    : MapCorePluginService(name), m_plugin(plugin) {}

// Defined here because the header only declares IndoorParkingPlugin, and releasing the smart
// pointer needs the full type.
IndoorParkingPluginService::~IndoorParkingPluginService() = default;

void IndoorParkingPluginService::SetServerBaseUrl(const std::string& url) {
  // The base class records the URL first, so GetServerUrls lists it even when there is no plugin
  // to pass it to.
  MapCorePluginService::SetServerBaseUrl(url);
  if (m_plugin) m_plugin->SetServerBaseUrl(url);
}

MapCorePluginCreator::MapCorePluginCreator(vitrel::Framework* framework, const char* name, MapCorePlugin* owner)
    : m_plugin(owner) {
  const std::string plugin = name != nullptr ? name : "";
  if (plugin == "common") {
    m_interfaces = {kServerAddressInterface, kPairRegistrationInterface};
  } else if (plugin == "indoor_parking") {
    m_interfaces = {kServerAddressInterface, kIndoorMapInterface};
  } else if (plugin == "senior_indoor") {
    m_interfaces = {kIndoorMapInterface};
  } else if (plugin == "vmcross") {
    m_interfaces = {kVmcrossInterface};
  }
  // Tested before the general case because this plugin has interfaces too but needs the service
  // that forwards its URL. The cast gives null for a missing plugin or one of another type; the
  // service then only records.
  if (plugin == "indoor_parking") {
    m_service = vitrel::MakeSmart<IndoorParkingPluginService>(plugin, dynamic_cast<IndoorParkingPlugin*>(owner));
  } else if (!m_interfaces.empty()) {
    m_service = vitrel::MakeSmart<MapCorePluginService>(plugin);
  }
  if (plugin == "road" || plugin == "subway" || plugin == "building" || plugin == "standard" || plugin == "poi" ||
      plugin == "dom") {
    // Creator and plugin must share one cache, or sizes set through the service would not reach
    // the tiles the plugin keeps. A plugin without a cache is therefore given the one made here;
    // with no plugin the creator holds it alone.
    m_tileCache = owner != nullptr ? owner->GetTileCache() : nullptr;
    if (!m_tileCache) {
      m_tileCache = vitrel::MakeSmart<TileCache>(framework);
      if (owner != nullptr) owner->SetTileCache(m_tileCache.Get());
    }
  }
}

vitrel::RefCounted* MapCorePluginCreator::Create(uint32_t interfaceId) {
  vitrel::RefCounted* object = nullptr;
  if (interfaceId == kTileCacheInterface) {
    object = m_tileCache.Get();
  } else {
    for (uint32_t offered : m_interfaces) {
      if (offered == interfaceId) object = m_service.Get();
    }
  }
  // Reached for an interface not listed for this plugin and also for a tile cache request when the
  // plugin has no cache here. The plugin's own answer is returned as it comes, with no reference
  // added.
  if (object == nullptr) return m_plugin ? m_plugin->CreateInterface(interfaceId) : nullptr;
  // The caller receives a reference of its own: GetPluginService adopts it on success and releases
  // it when the type does not match.
  object->AddRef();
  return object;
}

void RegisterPluginServices(vitrel::CreatorRegistry* services, vitrel::Framework* framework,
                            const MapCorePluginRegistry& plugins) {
  if (services == nullptr) return;
  for (const char* name : kStartupPluginNames) {
    vitrel::SmartPtr<MapCorePlugin> plugin = plugins.Find(name);
    // Names without a registered plugin are passed over. A plugin that is found gets a creator
    // even if it has no service or cache here, as with "label", so that requests still reach its
    // CreateInterface.
    if (!plugin) continue;
    vitrel::SmartPtr<MapCorePluginCreator> creator =
        vitrel::MakeSmart<MapCorePluginCreator>(framework, name, plugin.Get());
    services->Register(GetPluginServiceId(name), creator.Get());
  }
}

// ---------------------------------------------------------------------------
// Keep rules and cache sizes

bool TileKeepRuleDecide(TileKeepRuleKind kind, const TileCacheEntry* entry, vitrel::Framework* framework,
                        const veld::MapModeState& modeState, int32_t idleLimit, int64_t nowMillis) {
  if (entry == nullptr) return true;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states != nullptr) {
    // Each state is checked for existence before it is read, so a state machine without the entry
    // simply skips that rule.
    if (states->IsValidId(vitrel::kStateTableInt, vitrel::kIntStateLowMemory) &&
        states->GetInt(vitrel::kIntStateLowMemory) > 0) {
      return true;
    }
    if (states->IsValidId(vitrel::kStateTableInt, vitrel::kIntStateCacheMode) &&
        states->GetInt(vitrel::kIntStateCacheMode) == 3) {
      return true;
    }
  }
  const int32_t state = modeState.mapState;
  if (state == 4 || state == 15 || state == 22 || state == 24) return true;

  // The comparison is unsigned, so a negative count would read as a very large one. A limit of 0
  // is reached at once, whatever the kind.
  const uint32_t used = static_cast<uint32_t>(entry->usedCount);
  if (kind == TileKeepRuleKind::kA) return used >= entry->limit;
  uint32_t threshold = entry->limit;
  if (kind == TileKeepRuleKind::kB) {
    // The product is truncated: a limit of 15 gives 10.5 and so a threshold of 10, while kinds A
    // and C still need 15 uses.
    threshold = static_cast<uint32_t>(static_cast<int64_t>(0.7f * static_cast<float>(entry->limit)));
  }
  if (used >= threshold) return true;
  // An entry with no valid time or no use has no idle time to measure, so the answer is settled
  // before the clock is looked at.
  if (entry->lastUseTime <= 0 || entry->usedCount == 0) return false;
  // |now - last use| without overflow.
  const double idle = fabs(static_cast<double>(nowMillis) - static_cast<double>(entry->lastUseTime));
  // The limit itself does not count as exceeded: with a limit of 1000 and now at 5000, a last use
  // at 4000 gives false and one at 3999 gives true.
  return static_cast<double>(idleLimit) < trunc(idle);
}

TileCacheSizes ComputeTileCacheSizes(int32_t left, int32_t top, int32_t right, int32_t bottom, float mapScale,
                                     float factor) {
  TileCacheSizes sizes;
  // The edges are subtracted in 64 bits because the difference of two int32 values may not fit in
  // 32.
  const int32_t width = StartupTrunc(static_cast<float>(static_cast<int64_t>(right) - left) * mapScale);
  const int32_t height = StartupTrunc(static_cast<float>(static_cast<int64_t>(bottom) - top) * mapScale);
  // Counts cells of 256 pixels, plus two in each direction. A 1080 by 1920 screen at scale 1 gives
  // (4 + 2) * (7 + 2) = 54; the 128-pixel cells below give (8 + 2) * (15 + 2) = 170. With factor
  // 1.5 the capacity is 81, the large capacity 1020 and roadSecond 324. An empty rectangle still
  // counts 4 tiles.
  const int64_t tiles = (static_cast<int64_t>(width >> 8) + 2) * (static_cast<int64_t>(height >> 8) + 2);
  const int64_t halfTiles = (static_cast<int64_t>(width >> 7) + 2) * (static_cast<int64_t>(height >> 7) + 2);
  sizes.tiles = StartupTrunc(static_cast<double>(tiles));
  sizes.capacity = StartupTrunc(static_cast<double>(factor * static_cast<float>(tiles)));
  sizes.roadSecond = static_cast<uint32_t>(6 * static_cast<int64_t>(sizes.tiles));
  sizes.largeCapacity = StartupTrunc(static_cast<double>(factor * 4.0f * static_cast<float>(halfTiles)));
  return sizes;
}

// ---------------------------------------------------------------------------
// Process tables

int32_t AddServiceRegistry(vitrel::CreatorRegistry* registry) {
  std::lock_guard<std::mutex> lock(g_startupRegistryMutex);
  int32_t key = g_startupNextRegistryKey++;
  // Keys run from 1 to INT_MAX - 1 and then start again, which keeps the increment from
  // overflowing and leaves 0 unused as a key.
  if (g_startupNextRegistryKey == INT_MAX) g_startupNextRegistryKey = 1;
  g_startupRegistries[key] = registry;
  return key;
}

void RemoveServiceRegistry(int32_t key) {
  std::lock_guard<std::mutex> lock(g_startupRegistryMutex);
  g_startupRegistries.erase(key);
}

vitrel::CreatorRegistry* FindServiceRegistry(int32_t key) {
  std::lock_guard<std::mutex> lock(g_startupRegistryMutex);
  auto found = g_startupRegistries.find(key);
  // The lock covers the lookup only. The pointer comes back without a reference, so the caller
  // must know that the registry stays alive while it is used.
  return found != g_startupRegistries.end() ? found->second : nullptr;
}

}  // namespace maco

// ---------------------------------------------------------------------------
// "preProcess" layout node

namespace {

vitrel::RefCounted* StartupNewPreProcessNode() { return new CZvPreProcessNode(); }

// Registered in the engine's class registry when the library loads.
const bool g_startupPreProcessRegistered =
    vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator("preProcess", &StartupNewPreProcessNode);

}  // namespace

void CZvPreProcessNode::DoLayout(vitrel::LayoutParameter* lp) {
  (void)g_startupPreProcessRegistered;
  vitrel::Framework* framework = lp != nullptr ? lp->GetFramework() : nullptr;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // A missing parameter, framework or state machine ends here just like an option that is off, and
  // the child is not laid out.
  if (states == nullptr || !states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateSceneOption) ||
      !states->GetBool(vitrel::kBoolStateSceneOption)) {
    return;
  }
  vitrel::SmartPtr<vitrel::SceneNode> child = FindChildById(kChildId, false);
  // A missing child and a child that is not a layout node both give null and are skipped; the
  // smart pointer holds the child during its layout.
  if (auto* node = dynamic_cast<vitrel::LayoutNode*>(child.Get())) node->Layout(lp);
}
