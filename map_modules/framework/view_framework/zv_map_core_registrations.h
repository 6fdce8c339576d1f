// What a per-view framework registers for the view's map core while it
// builds it, and takes back before the render framework goes: the view's
// component table in the engine object table (the map core's creators
// there keep the scenes alive; the view and the map-core user parameters
// read it from there), the layout-rule factory in it, the feature
// style look-ups of the base map in the object registry, and the road
// scenes' named queries; and the render view's pipeline.
//
// Threads: the view's logic thread.
#pragma once

#include "map_base/core/layout/layout_rule_factory.h"
#include "map_base/roads/road/road_scene_queries.h"
#include "map_modules/framework/view_framework/zv_base_map_styles.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"

class CorePointLights;

namespace vitrel {
class Framework;
}  // namespace vitrel

class CZvMapCoreRegistrations {
 public:
  // `logOwner` is the address the log lines show.
  explicit CZvMapCoreRegistrations(const void* logOwner) : m_logOwner(logOwner) {}

  // Enters the built component table in the engine object table under
  // `engineId` through `lights` (unless they hold one already), and fills it
  // for the map core: the line effects' builder, the view's layout-rule
  // factory (once) and the map-core creators.
  void TakeComponentTable(vitrel::Framework* framework, vitrel::ComponentTable* table, CorePointLights* lights,
                          int32_t engineId);
  // The feature style look-ups over the styles `access` reaches, once; a
  // look-up registered before the view's keeps its place.
  void RegisterBaseMapStyles(vitrel::Framework* framework, const ZvStyleAccess& access);
  // The render view's pipeline, which draws what the layout tree queues,
  // bound to the view's current camera (once per render framework).
  void InitRenderPipeline(vitrel::Framework* framework) const;
  // Takes everything back (the scene operations, the style look-ups, the
  // creator tables, the layout rules, `lights`' link to the component
  // table) and lets the component table go.
  void Release(vitrel::Framework* framework, CorePointLights* lights);

  // The view's table in the engine object table (whose entry keeps it
  // alive until Release); null before the map core is built.
  vitrel::ComponentTable* GetComponentTable() const;
  maco::SceneOperationRegistry* GetSceneOperations() { return &m_sceneOperations; }

 private:
  const void* m_logOwner;
  // The engine whose object table holds the view's component table, while
  // it does (none before the build and after Release).
  static constexpr int32_t kNoEngine = 2147483647;
  int32_t m_tableEngine = kNoEngine;
  int32_t m_tableSlot = 0;
  // Keeps the view's layout-rule factory in the component table, filled
  // for the pipeline level (the line batches take their rules from it).
  vitrel::SmartPtr<maco::LayoutRuleFactoryControler> m_layoutRules;
  // The feature style look-ups this view registered in its render
  // framework (null when a look-up was registered before the view's).
  vitrel::SmartPtr<CZvStandardStyles> m_standardStyles;
  vitrel::SmartPtr<CZvRoadLineStyles> m_roadStyles;
  maco::SceneOperationRegistry m_sceneOperations;
};
