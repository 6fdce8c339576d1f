// The tile source of the subway scene: it culls the subway keys (data type
// 38) into its tile group, keeps their grids in its key group, follows the
// data versions the data service reports for the tiles and their index
// (data type 39), and makes the subway grids, parsers, load tasks and
// expansion tasks. The subway layers tell it which geometry its tiles build
// (the flag word). Threads: the view's logic thread; the flag word is read
// by the parser on expansion workers.
#pragma once

#include <stdint.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/visible_area.h"
#include "map_base/subway/subway_layer_flags.h"
#include "render/base/ref_counted.h"

namespace zrc {
class AsyncTask;
}

namespace maco {

// The flag word (SubwayLayerFlags) is the source's.
class SubwaySource : public TileSource, public SubwayLayerFlags {
 public:
  // Data type 38.
  SubwaySource();
  // Releases the key group, then the base.
  ~SubwaySource() override;

  // Keeps the scene, makes the key group and hands the data service the
  // request settings of data type 38. True.
  bool Initialize(vitrel::Scene* scene) override;
  // The data versions of 38 and 39, then the culling of the subway keys;
  // logs an empty tile group; the capacity estimate when the engine asks
  // for it. Answers the cull result.
  bool Update(vitrel::VisitorParameter* param) override;
  // A subway grid (data type 38) for any data type.
  vitrel::SmartPtr<GridBase> CreateGrid(uint32_t data_type) override;
  // 39: the index parser; any other: the subway tile parser.
  vitrel::SmartPtr<vitrel::Parser> CreateParser(uint32_t data_type) override;
  // Writes geometry type 2 into the load state; 39: the indexed load task,
  // any other: a tile load task of data type 38 (task type 0x200000). The
  // caller receives the creation reference.
  zrc::AsyncTask* CreateLoadTask(uint32_t data_type) override;
  // The expansion task of data type 38: category 4, priority 0, task type
  // 0x200000. The caller receives the creation reference.
  zrc::AsyncTask* CreateExpandTask(uint32_t data_type) override;

  // The key group (the grid table of data type 38); null before Initialize.
  GridTable* GetKeyGroup() const;

 protected:
  void SetFilterInputs(vitrel::VisitorParameter* param) override;

 private:
  // The empty-group log line: the area's zoom and its default view's corners.
  void LogEmptyGroup(const VisibleArea& area) const;

  // The cull visitors run only with settings (the defaults here: the data
  // levels of data type 38, no size test).
  CullSettings cull_settings_;
};

}  // namespace maco
