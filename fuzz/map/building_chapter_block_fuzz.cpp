// The building chapter's data block as the building tiles carry it: shapes,
// feature classes, buildings and part blocks, with every building given a
// style and both emission modes; emitted buildings must name shapes that
// were read, and the building model node must turn them into entries on
// shapes of the tile's data.
#include <stddef.h>
#include <stdint.h>

#include "map_base/buildings/building_model_node.h"
#include "map_base/buildings/chapter/building_chapter_parser.h"
#include "qtk/grid_key.h"

namespace {

void RunOnce(const uint8_t* data, size_t size, bool grouped, const char* theme) {
  maco::BuildingChapterContext context;
  context.level = 15;
  context.grid_key = qtk::MakeGridKey(15, 27000, 5000);
  context.west = 116.0;
  context.east = 116.01;
  context.south = 39.9;
  context.north = 39.91;
  context.group_by_sign = grouped;
  context.theme = theme;
  context.style = [](int32_t feature, uint32_t category, const maco::BuildingFeatureAttrs*) {
    maco::BuildingChapterStyle style;
    style.sign = category % 3;
    style.part_switch = (feature & 1) != 0;
    style.style_value = feature % 3;
    return std::optional<maco::BuildingChapterStyle>(style);
  };
  size_t shapes = 0;
  maco::BuildingChapterParser* parser_ref = nullptr;
  maco::BuildingModelNode* node_ref = nullptr;
  context.emit = [&](const maco::BuildingChapterBuilding& building) {
    shapes = parser_ref->GetShapes().size();
    for (const maco::BuildingChapterPart& part : building.parts) {
      if (part.shape_index < 0 || static_cast<size_t>(part.shape_index) >= shapes) __builtin_trap();
    }
    node_ref->Build(building);
    return true;
  };
  maco::BuildingChapterParser parser(context);
  parser_ref = &parser;
  maco::BuildingVectorData tile;
  maco::BuildingModelNode node(&parser.GetShapes(), &tile);
  node_ref = &node;
  parser.Parse(data, static_cast<uint32_t>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
  if (tile.ids.size() != tile.buildings.size() || tile.shapes.size() > parser.GetShapes().size()) __builtin_trap();
  for (const maco::BuildingInfo& info : tile.buildings) {
    if (info.shape_index < 0 || static_cast<size_t>(info.shape_index) >= tile.shapes.size()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunOnce(data, size, false, "");
  RunOnce(data, size, true, "f_lego");
  return 0;
}
