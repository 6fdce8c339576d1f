#include "map_base/raster/raster_interface.h"

#include <memory>
#include <utility>

#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/raster/raster_constants.h"
#include "map_base/raster/raster_plugin.h"
#include "render/system/technique.h"

namespace maco {

namespace {

GridTable* KeyGroupOf(RasterScene* scene) {
  TileSource* source = scene != nullptr ? scene->GetSource() : nullptr;
  return source != nullptr ? source->GetGridTable(static_cast<uint32_t>(kRasterTileDataType)) : nullptr;
}

}  // namespace

RasterInterfaceImp::RasterInterfaceImp(RasterScene* scene) : scene_(scene) {}

bool RasterInterfaceImp::SetKeyLimit(int32_t limit) {
  GridTable* table = KeyGroupOf(scene_);
  if (table == nullptr) return false;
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
  if (table == nullptr) return false;
  if (a != nullptr) *a = static_cast<int32_t>(table->Count());
  if (b != nullptr) *b = 0;
  return true;
}

int32_t RasterInterfaceImp::GetVisibleTileCount() {
  TileGroup* group = scene_ != nullptr ? VisibleGridsOf(scene_->GetSource()) : nullptr;
  return group != nullptr ? static_cast<int32_t>(group->Count()) : 0;
}

RasterComponentHost::~RasterComponentHost() { DeleteComponents(); }

void RasterComponentHost::AttachScene(vitrel::Scene* scene) {
  vitrel::ComponentHost::AttachScene(scene);
  auto* raster = dynamic_cast<RasterScene*>(scene);
  if (raster == nullptr || raster->GetId() != kRasterSceneTypeCode) return;
  if (GetComponent(RasterInterfaceImp::kKey) == nullptr) {
    std::unique_ptr<vitrel::Component> face = std::make_unique<RasterInterfaceImp>(raster);
    AddComponent(RasterInterfaceImp::kKey, face);
  }
}

int32_t GetRasterComponentId() {
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

}  // namespace maco
