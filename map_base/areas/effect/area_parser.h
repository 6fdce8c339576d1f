// The area tile parser: turns a tile's area data into render batches whose
// texture coordinates line up with a world-wide pattern grid, and computes
// the tile's world bounding box that the area effects use.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"

namespace maco {

// Pattern anchor in world units and the pattern period.
inline constexpr int32_t kAreaPatternAnchorX = 221003776;
inline constexpr int32_t kAreaPatternAnchorY = 101681672;
inline constexpr int32_t kAreaPatternPeriod = 256;

// Texture-coordinate offsets of a tile origin: (origin - anchor) mod 256
// with the sign of the dividend.
void AreaTexCoordOffsets(int32_t origin_x, int32_t origin_y, float* ox, float* oy);
// u (or v) of a vertex coordinate: (trunc(x) + offset) truncated, / 256.
float AreaTexCoord(float x, float offset);

// One area of a tile: its outer ring and holes (tile-local world units,
// relative to the tile origin) and its 2D box. The rings are triangulated
// together with the odd winding rule: a ring inside another is a hole.
struct AreaItem {
  std::vector<float> ring;  // x, y pairs, the rings one after another
  // The point count at the end of each ring but the last (empty: one ring).
  std::vector<uint32_t> ring_ends;
  float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // min x, min y, max x, max y
};

// The most vertices a batch holds (its indexes fit 16 bits): the parser
// starts a new batch rather than pass it.
inline constexpr size_t kAreaBatchMaxVertices = 65535;

// One batch the parser makes: x, y, z vertices (with u, v after them when
// texture coordinates are written) and triangle indexes into them.
struct AreaBatch {
  bool has_tex_coords = false;
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
};

// The area data of a tile.
class AreaTileData : public vitrel::RefCounted {
 public:
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  uint8_t textured = 0;
  uint8_t tex_coords = 0;
  std::vector<AreaItem> items;
  // The world bounding box the effects read: min x, min y, min z, max x,
  // max y, max z.
  double world_box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

using AreaBatchList = std::vector<AreaBatch>;

class AreaParser : public vitrel::Parser {
 public:
  AreaParser() = default;
  ~AreaParser() override = default;
  // The parameter's data must be AreaTileData; answers a new AreaBatchList
  // (owned by the caller) or null without data.
  void* DoParse(vitrel::ParserParameter* param) override;
};

}  // namespace maco
