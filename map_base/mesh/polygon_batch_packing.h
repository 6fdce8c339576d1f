// Packing of polygon items into tile batches. Every item brings its
// vertices and its 16-bit index values over them; items are appended in
// order to a batch, and a new batch is started whenever the current one
// would pass 65,535 vertices, so that every index value of a batch stays
// within 16 bits.
//
// Items come from parsed tile data: an item whose vertex count is negative
// or above 65,535, or whose index values address vertices it does not have,
// is left out (logged) as an item without index data.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

#include "map_base/mesh/tile_batch.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace maco {

// One polygon of a tile, triangulated.
class PolygonItem {
 public:
  virtual ~PolygonItem() = default;

  virtual int32_t GetVertexCount() const = 0;
  // Index values over the item's own vertices, three per triangle; null when
  // the item has no index data.
  virtual const uint16_t* GetIndexes() const = 0;
  virtual int32_t GetIndexCount() const = 0;
  // Writes the item's vertices as x, y, z floats at the start of
  // consecutive `stride`-byte slots of `out` (GetVertexCount slots).
  virtual void WriteVertices(uint8_t* out, int32_t stride) const = 0;
};

// Computes the texture coordinates of `count` vertices of `stride` bytes
// whose x, y, z floats start each vertex and whose u, v floats lie at
// `uv_offset`, from the texture origin.
using PolygonTextureCallback = void (*)(uint8_t* vertices, int32_t count, int32_t stride, int32_t uv_offset,
                                        float origin_x, float origin_y);

// u = (trunc(x) + origin x) / 256 and v = (trunc(y) + origin y) / 256, the
// sums truncated to integers before the division.
void TilePolygonTextureCoordinates(uint8_t* vertices, int32_t count, int32_t stride, int32_t uv_offset, float origin_x,
                                   float origin_y);

struct PolygonPackParameter {
  // With texture coordinates: vertices x, y, z, u, v (20 bytes), else x, y,
  // z (12 bytes).
  bool textured = false;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  // Null: TilePolygonTextureCoordinates.
  PolygonTextureCallback texture_callback = nullptr;
};

// Where one keyed item went in its batch.
struct PolygonPlacement {
  int32_t first_vertex = 0;
  int32_t vertex_count = 0;
  int32_t first_index = 0;
  int32_t triangle_count = 0;
};

// Per-item inputs of the indexed packing.
struct IndexedPolygonInput {
  uint64_t key = 0;
  // Stored as a float after each vertex's z.
  int32_t value = 0;
  // The range values of the item's draw range.
  float range_values[2] = {0.0f, 0.0f};
};

// One draw range of the indexed packing: a run of items with the same key
// and range values in one batch.
struct PolygonDrawRange {
  uint64_t key = 0;
  int32_t first_vertex = 0;
  int32_t vertex_count = 0;
  int32_t first_index = 0;
  int32_t index_count = 0;
  int32_t kind = 0;
  int32_t batch_index = 0;
  float range_values[2] = {0.0f, 0.0f};
};

using TileBatchList = std::vector<vitrel::SmartPtr<TileBatch>>;

// Packs `items` into batches appended to `out` (kind 3, with their vertices
// and index values). Returns the bounding box of every vertex packed.
vitrel::AABBox3d PackPolygonBatches(const std::vector<const PolygonItem*>& items, const PolygonPackParameter& parameter,
                                    TileBatchList* out);

// As PackPolygonBatches for a tile whose origin is (tile_x, tile_y) in
// world units: the texture origin is ((tile_x - 221,003,776) mod 256,
// (tile_y - 101,681,672) mod 256), the remainders with the sign of the
// dividend. Each item's placement is recorded under its key (keys[i] for
// items[i]) in `placements`; the first item of a key keeps its record.
// Nothing is packed (an empty box) when `keys` and `items` differ in length.
vitrel::AABBox3d PackKeyedPolygonBatches(const std::vector<const PolygonItem*>& items, bool textured, int64_t tile_x,
                                         int64_t tile_y, const std::vector<uint64_t>& keys, TileBatchList* out,
                                         std::map<uint64_t, PolygonPlacement>* placements);

// Packs items into vertices of x, y, z, value (+ u, v when textured; the
// texture origin of the parameter). One draw range is made per item, or the
// previous range grows when the item has the same key and range values
// (within 1e-8) and lies in the same batch. Items without index data are
// items of no vertices at the current position. `batch_of_item` receives
// for every item the index in `out` of the batch it went into (-1 for an
// item of no vertices behind the last batch, which is never made); ranges
// carry the same index. Nothing is packed (an empty box) when `inputs` and `items`
// differ in length.
vitrel::AABBox3d PackIndexedPolygonBatches(const std::vector<const PolygonItem*>& items,
                                           const std::vector<IndexedPolygonInput>& inputs,
                                           const PolygonPackParameter& parameter, TileBatchList* out,
                                           std::vector<int32_t>* batch_of_item, std::vector<PolygonDrawRange>* ranges);

}  // namespace maco
