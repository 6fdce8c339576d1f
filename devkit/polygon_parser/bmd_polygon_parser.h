// A polygon-only parser of standard base-map tiles for tests: it reads only
// the polygon chapter of a bmd tile and triangulates every polygon, all its
// rings together with the odd winding rule (an inner ring is a hole), into
// x, y, z float vertices in tile units (4096 tile-local units = 1.0),
// gathered into tile batches of batch list 0 without style rules. Tests of
// the standard grid, source and batch drawing install it as their source's
// parser; views use the standard tile expansion (StandardTileParser).
#pragma once

#include "render/framework/layout/visitor.h"

namespace maco {

class BmdPolygonParser : public vitrel::Parser {
 public:
  BmdPolygonParser() = default;
  ~BmdPolygonParser() override = default;

  // The parameter's resource must be a StandardGridResource and its data a
  // tile data record; answers the resource when the tile was read, null
  // when anything is missing or the tile is malformed (then the resource is
  // left without batches).
  void* DoParse(vitrel::ParserParameter* param) override;
};

}  // namespace maco
