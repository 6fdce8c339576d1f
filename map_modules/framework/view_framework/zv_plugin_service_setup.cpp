/*
 * Looks plugin services up in a creator registry and pushes settings into those it finds; a
 * service that isn't found is skipped, so a view can run with any subset of plugins. One function
 * hands out server addresses, another sizes the tile caches and attaches their keep rules. The
 * third makes the keep decision itself, using the same kind codes 0, 1 and 2 that the cache setup
 * passes to its rule factory. Nothing is stored here between calls.
 */
#include "map_modules/framework/view_framework/zv_plugin_service_setup.h"

#include "map_base/core/config/map_core_plugin.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/creator_registry.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// The indoor-map plugin's authorisation path below the server base address.
constexpr char kFwIndoorAuthPath[] = "ws/transfer/auth/map/indoor_maps";

}  // namespace

void InitPluginServerEndpoints(vitrel::CreatorRegistry* registry, const std::string& base) {
  if (registry == nullptr) return;
  vitrel::SmartPtr<maco::MapCorePluginService> indoor =
      maco::GetPluginService<maco::MapCorePluginService>(registry, "senior_indoor", maco::kIndoorMapInterface);
  // The path is appended with no separator, so `base` has to end in a slash. An empty base leaves
  // the indoor address untouched, while the loop below still passes the empty string on.
  if (indoor && !base.empty()) indoor->SetAuthUrl(base + kFwIndoorAuthPath);
  for (const char* plugin : {"common", "indoor_parking"}) {
    vitrel::SmartPtr<maco::MapCorePluginService> server =
        maco::GetPluginService<maco::MapCorePluginService>(registry, plugin, maco::kServerAddressInterface);
    if (server) server->SetServerBaseUrl(base);
  }
}

bool KeepViewTileEntry(int32_t ruleKind, const maco::TileCacheEntry* entry, vitrel::Framework* framework,
                       const veld::MapModeState& modeState, int32_t idleLimit) {
  // Any kind other than 0 or 1, negative values included, is treated as C.
  maco::TileKeepRuleKind kind = ruleKind == 0   ? maco::TileKeepRuleKind::kA
                                : ruleKind == 1 ? maco::TileKeepRuleKind::kB
                                                : maco::TileKeepRuleKind::kC;
  // "Now" is the framework's frame time, the clock the grid tables stamp
  // their entries' last use with (the wall clock before the first frame).
  int64_t now = framework != nullptr ? framework->GetFrameRecord().logic_begin_ms.load() : 0;
  // A null framework also lands here, since it yields 0 above.
  if (now <= 0) now = vitrel::EngineTimeMillis();
  return maco::TileKeepRuleDecide(kind, entry, framework, modeState, idleLimit, now);
}

void InitPluginTileCaches(vitrel::CreatorRegistry* registry, CZvMapCameraControl* camera, float mapScale,
                          const vitrel::StateMachine* states, const ZvTileKeepRules& rule) {
  if (registry == nullptr) return;
  // The screen of the map camera at the view's map scale.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  // The viewport holds an origin and a size, but the size computation takes edges: left 10 with
  // width 100 gives right 110. Without a camera the rectangle stays all zero.
  if (camera != nullptr) {
    const CamViewport& viewport = camera->param().viewport;
    left = viewport.left;
    top = viewport.top;
    right = viewport.left + viewport.width;
    bottom = viewport.top + viewport.height;
  }
  // Stays 0 when there is no state machine or the float table lacks the id.
  float factor = 0.0f;
  if (states != nullptr && states->IsValidId(vitrel::kStateTableFloat, vitrel::kFloatStateCacheFactor)) {
    factor = states->GetFloat(vitrel::kFloatStateCacheFactor);
  }
  const maco::TileCacheSizes sizes = maco::ComputeTileCacheSizes(left, top, right, bottom, mapScale, factor);

  auto cacheOf = [registry](const char* plugin) {
    return maco::GetPluginService<maco::TileCache>(registry, plugin, maco::kTileCacheInterface);
  };
  if (vitrel::SmartPtr<maco::TileCache> road = cacheOf("road")) {
    road->SetCapacity(sizes.capacity);
    road->SetSecondCapacity(sizes.roadSecond);
    // The factory is called once per registration, so `rule` must hold a callable as soon as one
    // of these caches exists.
    road->AddKeepRule(2, rule(0));
    road->AddKeepRule(5, rule(0));
  }
  if (vitrel::SmartPtr<maco::TileCache> subway = cacheOf("subway")) {
    subway->SetCapacity(sizes.capacity);
    subway->AddKeepRule(38, rule(0));
  }
  if (vitrel::SmartPtr<maco::TileCache> building = cacheOf("building")) {
    building->SetCapacity(sizes.capacity);
    building->AddKeepRule(19, rule(1));
  }
  if (vitrel::SmartPtr<maco::TileCache> standard = cacheOf("standard")) {
    standard->SetCapacity(sizes.capacity);
    standard->AddKeepRule(1, rule(0));
  }
  // Only the capacity is set here; this cache gets no keep rule.
  if (vitrel::SmartPtr<maco::TileCache> poi = cacheOf("poi")) poi->SetCapacity(sizes.capacity);
  // These two take the large capacity, and one kind C rule registered for any type instead of a
  // numbered one.
  for (const char* plugin : {"dom", maco::kTopographyPlugin}) {
    if (vitrel::SmartPtr<maco::TileCache> cache = cacheOf(plugin)) {
      cache->SetCapacity(sizes.largeCapacity);
      cache->AddKeepRule(maco::kKeepRuleAnyType, rule(2));
    }
  }
}
