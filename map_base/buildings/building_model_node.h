// The building model node: turns the buildings of a building chapter (each
// one a base part and its kept parts over the chapter's footprint shapes)
// into entries of the tile's building data, which the building mesh parser
// then makes into one record per building (its id the chapter's building
// id). Footprints of the chapter have no courtyards.
//
// Threads: one node per chapter parse (the expansion worker).
#pragma once

#include <stdint.h>

#include <optional>
#include <vector>

#include "map_base/buildings/batch/building_tile_data.h"
#include "map_base/buildings/chapter/building_chapter_parser.h"

namespace maco {

class BuildingModelNode {
 public:
  // `shapes`: the chapter's footprint shapes (borrowed; read at each
  // Build); `out`: the tile's data the entries go to.
  BuildingModelNode(const std::vector<BuildingChapterShape>* shapes, BuildingVectorData* out);

  // Appends one entry per part of `building` (its parts, then its base
  // part) under the building's id, heights in world units scaled by the
  // building's style height factor. A part whose shape is not among the
  // chapter's shapes is left out. False when nothing was appended.
  bool Build(const BuildingChapterBuilding& building);

 private:
  // The index in the tile's data of chapter shape `index`, copied there on
  // first use; -1 when there is no such shape.
  int32_t ShapeOf(int32_t index);

  const std::vector<BuildingChapterShape>* shapes_;
  BuildingVectorData* out_;
  std::vector<int32_t> shape_map_;
};

// The style of a chapter building when the style tables give none of its
// own: the building style `style_number` of the tile's parse job for every
// category, parts selected by flag bit 2, height factor 1; the sign is the
// feature's (main key, sub key) pair when it has one, else its category.
BuildingChapterStyle ChapterStyleOfParseJob(int32_t style_number, uint32_t category, const BuildingFeatureAttrs* attrs);

}  // namespace maco
