/*
 * Expires the traffic grids held by the road scene's source on a forced refresh inside a Begin/End
 * bracket, and keeps the number expired for later reading.
 */
#include "map_modules/framework/view_framework/controllers/zv_traffic_service.h"

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/roads/road/road_source.h"
#include "map_base/roads/traffic/tmc_grid.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

void CZvTrafficService::ForceRefresh(bool force) {
  if (!force || !m_inRefresh || m_framework == nullptr) return;
  // Reset before the lookups, so an accepted refresh that finds no scene, source or group reports
  // 0 and not the previous count.
  m_lastExpired = 0;
  vitrel::SceneManager* scenes = m_framework->GetSceneManager();
  if (scenes == nullptr) return;
  vitrel::SmartPtr<vitrel::Scene> road = scenes->FindScene(kRenderSceneRoad);
  auto* scene = dynamic_cast<maco::MapCoreScene*>(road.Get());
  auto* source = scene != nullptr ? dynamic_cast<maco::RoadSource*>(scene->GetSource()) : nullptr;
  maco::GridTable* traffic = source != nullptr ? source->GetTrafficKeyGroup() : nullptr;
  if (traffic == nullptr) return;
  int32_t expired = 0;
  // Only the stamps move; the grids stay where they are and ask again at
  // their next update.
  traffic->FindIf([&expired](vitrel::ResourceNode* grid) {
    if (auto* tmc = dynamic_cast<TMCGrid*>(grid)) {
      tmc->ForceExpire();
      ++expired;
    }
    // False means no match, so the walk goes on past each expired grid; with three TMCGrid nodes
    // among five, the count ends at 3.
    return false;
  });
  m_lastExpired = expired;
}
