/*
 * Appends memory rows to the caller's table in two passes: first the render pipelines of the
 * framework's view, then the tile tables reached through a snapshot of its scenes. A missing
 * render view skips just the first pass, while a missing scene manager ends the work with the
 * pipeline rows kept.
 */
#include "map_modules/framework/view_framework/view_memory.h"

#include <set>
#include <string>
#include <vector>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_source.h"
#include "render/base/memory_table.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/pipeline/render_pipeline.h"

namespace veld {

void CollectFrameworkMemory(vitrel::Framework* framework, vitrel::MemoryTable* table) {
  if (framework == nullptr || table == nullptr) return;
  if (vitrel::RenderView* view = framework->GetRenderView()) {
    for (size_t i = 0; i < view->GetPipelineCount(); ++i) {
      const auto* pipeline = dynamic_cast<const vitrel::RenderPipeline*>(view->GetPipelineAt(i));
      if (pipeline == nullptr) continue;
      vitrel::MemoryTable rows;
      pipeline->AddMemoryRows(&rows);
      // The number is the position in the view, so a skipped entry of another type still uses one
      // up: if entry 1 is skipped, entry 2 is still "pipeline 2: ".
      table->Append(rows, i == 0 ? std::string() : "pipeline " + std::to_string(i) + ": ");
    }
  }
  vitrel::SceneManager* scenes = framework->GetSceneManager();
  if (scenes == nullptr) return;
  std::vector<vitrel::SmartPtr<vitrel::Scene>> snapshot;
  scenes->SnapshotScenes(&snapshot);
  // Scenes of one data type (the lane scenes) keep one row each: the
  // second and later rows of a type name their scene.
  std::set<int32_t> typesListed;
  for (const vitrel::SmartPtr<vitrel::Scene>& scene : snapshot) {
    const auto* core = dynamic_cast<const maco::MapCoreScene*>(scene.Get());
    maco::TileSource* source = core != nullptr ? core->GetSource() : nullptr;
    if (source == nullptr) continue;
    const maco::GridTable* grids = source->GetGridTable(static_cast<uint32_t>(source->GetDataType()));
    if (grids == nullptr) continue;
    std::string name = "tiles of data type " + std::to_string(source->GetDataType());
    // The insert fails for a type already listed: scenes 0 and 7 of type 4 give "tiles of data
    // type 4" and "tiles of data type 4, scene 7". Scenes without a table never get here, so they
    // don't take the plain name.
    if (!typesListed.insert(source->GetDataType()).second) name += ", scene " + std::to_string(scene->GetIndex());
    table->AddEntries(name, grids->CountLocked(), grids->GetCapacity(), 0);
  }
}

}  // namespace veld
