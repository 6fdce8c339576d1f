// The raster scene's component interface: the key group's limit and sort
// callback, one of its counters and the number of visible tiles, for the
// controllers that size and order raster loading.
//
// Threads: the logic thread of the view.
#pragma once

#include <stdint.h>

#include "map_base/core/grid/grid_table.h"
#include "render/framework/scenes/component_table.h"

namespace maco {

class MapCoreScene;

class RasterInterfaceImp : public vitrel::Component {
 public:
  static constexpr uint32_t kKey = 0x4D430240u;
  // `scene` (the raster scene) is borrowed; it outlives the interface.
  explicit RasterInterfaceImp(MapCoreScene* scene);

  // The key group's limit (the grid table's capacity); false without a
  // source.
  bool SetKeyLimit(int32_t limit);
  // Installs `callback` as the key group's frame filter (its sort
  // callback); false without a source.
  bool SetKeySortCallback(int32_t type, GridTable::FrameFilter callback);
  // The key group's tile count into `a`, 0 into `b`.
  bool GetKeyGroupValue(int32_t* a, int32_t* b);
  int32_t GetVisibleTileCount();

 private:
  MapCoreScene* scene_;
};

}  // namespace maco
