// CZvLrParser: the parser the lane expand task runs for one lane grid. It
// decodes the lane tile of the grid's data record, records in the grid the
// extents of the lane tiles the tile refers to, and has the geometry
// builder turn the tile into the render elements of the grid's resource.
//
// Threads: made for one expansion and run on its worker thread. The
// record's lock is held while the tile is decoded; the grid's extents and
// bounds are written while its resource is in state 6.
#pragma once

#include <memory>

#include "map_base/core/grid/tile_data_record.h"
#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_hd_creator.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/parser_parameter.h"

namespace vitrel {
class Framework;
}

namespace lane {

class CZvLaneRenderGrid;

// The "no position" marker of point pairs and its tolerance.
inline constexpr double kLaneNoPositionValue = -9999999.0;
inline constexpr double kLaneNoPositionTolerance = 1e-8;
// The factor of the height coding of point pair heights.
inline constexpr double kLanePairHeightFactor = 2.0;

class CZvLrParser : public vitrel::Parser {
 public:
  explicit CZvLrParser(vitrel::Framework* framework);
  ~CZvLrParser() override;

  // The grid resource on success (its failure byte says whether the build
  // failed or the data was empty), null on failure, also when the
  // framework lost its lane service during the build.
  void* DoParse(vitrel::ParserParameter* param) override;

  // The lane tile of a lane grid data record, read in full; null for a
  // missing or empty record, a framework without a lane service (see
  // lane_framework_service.h), a record that is no lane record, or a tile
  // that does not read.
  static std::unique_ptr<veld::lnds::LndsTile> ParseLndsTileData(vitrel::Framework* framework,
                                                                 CZvCommonGridData* record);
  // Replaces the grid's extents by those of the tile's referenced lane
  // tiles (rectangles and heights from its point pairs).
  static void CollectExtents(const veld::lnds::LndsTile& tile, CZvLaneRenderGrid* grid);

  // The creators the builder runs (the engine's by default).
  void SetCreatorTable(const LaneCreatorTable* table) { m_creators = table; }

 private:
  vitrel::Framework* m_framework;
  const LaneCreatorTable* m_creators;
};

}  // namespace lane
