// How a per-view framework sets up the services of its map-core plugins
// once the map core is built: the server base address for the plugins that
// take it, and the capacities and keep rules of the plugins' tile caches,
// sized for the map camera's screen at the view's map scale.
//
// Threads: the view's logic thread; the keep rules run where the caches
// trim.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/config/zv_map_core_startup.h"

class CZvMapCameraControl;

namespace vitrel {
class CreatorRegistry;
class Framework;
class StateMachine;
}  // namespace vitrel

// The indoor plugin's authorisation address and the server base address of
// the "common" and "indoor_parking" plugins, from `base`.
void InitPluginServerEndpoints(vitrel::CreatorRegistry* registry, const std::string& base);

// The keep rule of kind 0 (A), 1 (B) or 2 (C) of the tile caches.
using ZvTileKeepRules = std::function<maco::TileKeepRule(int32_t ruleKind)>;
// Capacities and keep rules of the road, subway, building, standard, POI,
// image and topography caches; nothing without a registry.
void InitPluginTileCaches(vitrel::CreatorRegistry* registry, CZvMapCameraControl* camera, float mapScale,
                          const vitrel::StateMachine* states, const ZvTileKeepRules& rules);

// The keep decision of rule kind 0, 1 or 2 for `entry`, read against the
// view's state now.
bool KeepViewTileEntry(int32_t ruleKind, const maco::TileCacheEntry* entry, vitrel::Framework* framework,
                       const veld::MapModeState& modeState, int32_t idleLimit);
