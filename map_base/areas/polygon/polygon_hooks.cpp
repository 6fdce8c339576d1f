/*
 * Connects the standard source and the layout-rule factory to the polygon classes by handing them
 * creator functions. Each creator runs later, when a load task, parser, layout node, rule or area
 * style is asked for, so installing builds none of them.
 */
#include "map_base/areas/polygon/polygon_hooks.h"

#include <mutex>

#include "map_base/areas/effect/area_render_style.h"
#include "map_base/areas/polygon/polygon_layout_rules.h"
#include "map_base/areas/polygon/standard_layout_nodes.h"
#include "map_base/areas/polygon/standard_tile_expansion.h"
#include "map_base/areas/standard/standard_hooks.h"
#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/layout/layout_rule_factory.h"
#include "map_base/core/load/tile_load_task.h"

namespace maco {

void InstallPolygonHooks() {
  static std::once_flag once;
  // A second thread that calls meanwhile waits here until the first has run the whole list, so no
  // caller returns with only part of the creators installed.
  std::call_once(once, [] {
    SetStandardLoadTaskFactory(
        [](vitrel::Framework* framework, int32_t data_type, int32_t task_type) -> zrc::AsyncTask* {
          return new TileLoadTask(data_type, framework, static_cast<uint32_t>(task_type), kStandardLoadGeometryType);
        });
    SetStandardParserFactory(
        []() -> vitrel::SmartPtr<vitrel::Parser> { return vitrel::MakeSmart<StandardTileParser>(); });
    SetStandardLayoutNodeFactory([](const char* type, const char*, MapCoreLayerBase* layer) -> vitrel::LayoutNode* {
      // The cast gives null for a null layer and for one that is no MapCoreLayer; the node is then
      // created with a null framework.
      auto* owner = dynamic_cast<MapCoreLayer*>(layer);
      return CreateStandardLayoutNode(type, owner != nullptr ? owner->GetFramework() : nullptr);
    });
    SetStandardStyleApplier(&ApplyStandardStyle);
    LayoutRuleFactory::SetExternalCreator(ExternalRule::kPolygon, [] {
      return vitrel::SmartPtr<LayoutRule>(vitrel::MakeSmart<BmdPolygonLayoutRule>().Get());
    });
    LayoutRuleFactory::SetExternalCreator(ExternalRule::kPolygonBatch, [] {
      return vitrel::SmartPtr<LayoutRule>(vitrel::MakeSmart<BmdPolygonBatchLayoutRule>().Get());
    });
    SetPolygonAreaStyleCreator([](int32_t variant) -> RenderStyle* { return CreateAreaRenderStyle(variant); });
  });
}

}  // namespace maco
