// CZvLaneRenderDataSource ("lane_source"): the tile source of a lane scene.
// While its scene shows lanes it culls the visible lane keys (data type 12)
// every frame, and it makes the lane grids of its scene's render mode (15
// full, 31 low-level navigation), their parsers and their load tasks,
// which read the tiles through the source's lane local data provider.
//
// Threads: the view's logic thread; the parsers and tasks it makes run on
// workers.
// The body reads the lane scene that holds it: lane_render_scene_data_source.cpp.
#pragma once

#include <stdint.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_source.h"
#include "map_lane/render/grid/lane_tile_tasks.h"
#include "render/base/ref_counted.h"

namespace lane {

class CZvLaneRenderScene;

inline constexpr char kLaneSourceClassName[] = "lane_source";

class CZvLaneRenderDataSource : public maco::TileSource {
 public:
  // Data type 12.
  CZvLaneRenderDataSource();
  ~CZvLaneRenderDataSource() override;

  // Keeps the scene, makes the grid table (the key group of the lane data
  // types) and the lane local data provider. True.
  bool Initialize(vitrel::Scene* scene) override;
  // While the lane scene shows lanes and has a lane view (an owner id): the
  // culling of the lane keys (true when the filter ran). Otherwise nothing
  // is culled, and false.
  bool Update(vitrel::VisitorParameter* param) override;
  // A lane grid of the scene's render mode (its id: 15 or 31).
  vitrel::SmartPtr<maco::GridBase> CreateGrid(uint32_t dataType) override;
  vitrel::SmartPtr<vitrel::Parser> CreateParser(uint32_t dataType) override;
  // A lane load task of data type 12 for the scene's owner over the
  // source's provider; null without an owner id. The caller receives the
  // creation reference.
  zrc::AsyncTask* CreateLoadTask(uint32_t dataType) override;
  // The key group for the lane data types (12, 13, 14, 15, 56), else null.
  maco::GridTable* GetGridTable(uint32_t dataType) override;

  // The lane scene of the source, or null.
  CZvLaneRenderScene* GetLaneScene() const;
  // The render mode of the source's grids: the scene's id when it is 31,
  // else full mode.
  int32_t GetRenderMode() const;
  CZvLaneRenderLocalDataProvider* GetDataProvider() const { return m_provider.Get(); }
  // Set while the last update culled keys.
  bool IsVisible() const { return m_visible; }

 protected:
  void SetFilterInputs(vitrel::VisitorParameter* param) override;

 private:
  vitrel::SmartPtr<CZvLaneRenderLocalDataProvider> m_provider;
  maco::CullSettings m_cullSettings;
  bool m_visible = false;
};

}  // namespace lane
