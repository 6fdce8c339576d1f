/*
 * Passes each call on to the grid table or the visible tile group of the scene's source. The table
 * is looked up anew per call and no pointer to it is kept, so a source set after construction is
 * picked up. Without a scene, source or table the setters return false and change nothing.
 */
#include "map_base/raster/raster_interface.h"

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/raster/raster_constants.h"

namespace maco {

namespace {

GridTable* KeyGroupOf(MapCoreScene* scene) {
  TileSource* source = scene != nullptr ? scene->GetSource() : nullptr;
  return source != nullptr ? source->GetGridTable(static_cast<uint32_t>(kRasterTileDataType)) : nullptr;
}

}  // namespace

RasterInterfaceImp::RasterInterfaceImp(MapCoreScene* scene) : scene_(scene) {}

bool RasterInterfaceImp::SetKeyLimit(int32_t limit) {
  GridTable* table = KeyGroupOf(scene_);
  if (table == nullptr) return false;
  // Limits of 0 and below become 0; a direct cast would turn -1 into 4294967295.
  table->SetCapacity(limit > 0 ? static_cast<uint32_t>(limit) : 0u);
  return true;
}

bool RasterInterfaceImp::SetKeySortCallback(int32_t type, GridTable::FrameFilter callback) {
  (void)type;
  GridTable* table = KeyGroupOf(scene_);
  if (table == nullptr) return false;
  table->SetFrameFilter(std::move(callback));
  return true;
}

bool RasterInterfaceImp::GetKeyGroupValue(int32_t* a, int32_t* b) {
  GridTable* table = KeyGroupOf(scene_);
  // On false neither output is written.
  if (table == nullptr) return false;
  if (a != nullptr) *a = static_cast<int32_t>(table->Count());
  if (b != nullptr) *b = 0;
  return true;
}

int32_t RasterInterfaceImp::GetVisibleTileCount() {
  TileGroup* group = scene_ != nullptr ? VisibleGridsOf(scene_->GetSource()) : nullptr;
  return group != nullptr ? static_cast<int32_t>(group->Count()) : 0;
}

}  // namespace maco
