// The road arrows: small direction arrows every 320 screen pixels along the
// one-way road lines of the visible road tiles at close zoom, pointing the
// way their traffic flows (roads open both ways get none). The manager
// places arrow records per colour row (one row per line style) once per
// tile, and turns the records of every row into textured quads of 13 x 26
// screen pixels: one vertex array set (positions, texture coordinates,
// colour indexes) and one index array for all rows, drawn with one
// renderer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "map_base/roads/arrows/arrow_constants.h"
#include "map_base/roads/road/road_grid.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

class LayoutRuleBase;
class TileGroup;

// One arrow: its base and tip (x, y, z), the number of distinct points
// stored (a tip equal to the base is not stored), the line's kind and the
// line's origin in world units.
struct ArrowRecord {
  float points[2][3] = {{0, 0, 0}, {0, 0, 0}};
  uint16_t point_count = 0;
  uint8_t kind = kArrowNewRecordKind;
  double origin[2] = {0.0, 0.0};
};
using ArrowRow = std::vector<ArrowRecord>;

// Places arrows along the line `points` (`count` points of `stride` floats:
// 2 for x, y or 3 for x, y, z) every kArrowSpacingPixels screen pixels, with
// `units_per_pixel` world units per screen pixel, continuing the spacing
// across segments. Every record gets `kind` and the origin. A segment
// without planar length is passed over; a scale that is not positive and
// finite places nothing. Returns the number of records appended to `row`.
size_t PlaceArrowsAlongLine(const float* points, uint32_t count, uint32_t stride, float units_per_pixel, uint8_t kind,
                            double origin_x, double origin_y, ArrowRow* row);

// The six corners (x, y, z each) and texture coordinates of the quad of an
// arrow from `base` to `tip`: centred on the tip, 13 x r across and 26 x r
// along. False (nothing written) for a tip equal to the base or a scale that
// is not positive and finite.
bool ArrowQuad(const float base[3], const float tip[3], float units_per_pixel, float corners[18], float uvs[12]);

class RoadArrowManager : public vitrel::RefCounted {
 public:
  explicit RoadArrowManager(vitrel::Framework* framework);
  ~RoadArrowManager() override;
  RoadArrowManager(const RoadArrowManager&) = delete;
  RoadArrowManager& operator=(const RoadArrowManager&) = delete;

  // Drops every record, row, colour, the row map and the processed tiles.
  void Reset();

  // The row of a style key: its row, or a new one that takes the two
  // colours. -1 once kArrowMaxColorRows rows exist (the renderer's colour
  // tables hold no more): such a style gets no arrows.
  int32_t RowFor(uint64_t key, uint32_t first_color, uint32_t second_color);

  // The arrow layer's per-frame step: without `allowed` a prepared view is
  // reset (prepared zoom 0); else a change of the integer zoom or `reset`
  // prepares `zoom` afresh (a reset), a change of 0.15 or more within the
  // same integer zoom only moves the prepared zoom, reaching `tile_limit`
  // processed tiles resets, and the tiles of `group` are prepared at the
  // integer zoom. Returns the number of arrow records (0 when not allowed).
  size_t Update(bool allowed, float zoom, bool reset, uint32_t tile_limit, TileGroup* group, float units_per_pixel);

  // Places the arrows of one line into row `row` (PlaceArrowsAlongLine);
  // nothing for a row that does not exist.
  size_t PlaceLineArrows(int32_t row, const float* points, uint32_t count, uint32_t stride, float units_per_pixel,
                         uint8_t kind, double origin_x, double origin_y);

  // Places the arrows of the tiles of `group` at integer zoom `zoom` with
  // `units_per_pixel`: nothing below zoom 17; tiles of the road data level
  // of the zoom, not processed before and ready; their plain batches of
  // one-way roads of the road classes 0..8. Returns the number of records in
  // all rows.
  size_t PrepareLineArrows(TileGroup* group, int32_t zoom, float units_per_pixel);
  // Whether PrepareLineArrows would take a tile of `group` at integer zoom
  // `zoom`: one of the road data level, loaded and not processed yet.
  bool HasPendingTiles(TileGroup* group, int32_t zoom) const;
  // Places the arrows of `batches` (line batches of one-way roads whose
  // minimum level is not above `zoom` and whose render state has a style
  // record): line groups of kind 3 or 4, road lines of any kind but 4, each
  // in the order its traffic flows (a backward batch's lines from their last
  // point to their first). A batch open both ways gets none.
  void PlaceBatchArrows(const std::vector<RoadGridResource::OneWayBatch>& batches, int32_t zoom, float units_per_pixel);

  // Appends the quads of row `row` to the arrays: for every record whose
  // kind is not 4, its points moved by (origin truncated - reference) with
  // height 0; only a tip inside `visible` (min x, min y, max x, max y,
  // relative to the reference) gets a quad.
  void BuildRowQuads(size_t row, const double visible[4], const double reference[2], float units_per_pixel);
  // Empties the arrays (the capacities stay).
  void ClearQuads();

  size_t RowCount() const { return rows_.size(); }
  const ArrowRow& Row(size_t row) const { return rows_[row]; }
  size_t RecordCount() const;
  const std::vector<uint32_t>& FirstColors() const { return first_colors_; }
  const std::vector<uint32_t>& SecondColors() const { return second_colors_; }
  const std::vector<uint64_t>& ProcessedTiles() const { return processed_; }
  float GetPreparedZoom() const { return prepared_zoom_; }
  void SetPreparedZoom(float zoom) { prepared_zoom_ = zoom; }

  // The arrays of the last build: 3 floats, 2 floats and 1 float per
  // vertex; one 16-bit index per vertex.
  int32_t VertexCount() const { return vertex_count_; }
  const std::vector<float>& Positions() const { return positions_; }
  const std::vector<float>& TexCoords() const { return tex_coords_; }
  const std::vector<float>& ColorIndexes() const { return color_indexes_; }
  const std::vector<uint16_t>& Indexes() const { return indexes_; }
  int32_t IndexCount() const { return index_count_; }

  vitrel::Framework* GetFramework() const { return framework_; }

 private:
  // Makes room for `vertices` more vertices (in steps of 1024 entries);
  // false when the 16-bit indexes would overflow.
  bool Reserve(int32_t vertices);
  bool IsProcessed(uint64_t key) const;

  std::vector<float> positions_;
  int32_t vertex_count_ = 0;
  std::vector<uint16_t> indexes_;
  int32_t index_count_ = 0;
  std::vector<float> tex_coords_;
  std::vector<float> color_indexes_;
  std::unordered_map<uint64_t, uint8_t> row_map_;
  std::vector<uint32_t> first_colors_;
  std::vector<uint32_t> second_colors_;
  std::vector<uint64_t> processed_;
  float prepared_zoom_ = 0.0f;
  std::vector<ArrowRow> rows_;
  vitrel::Framework* framework_;
};

}  // namespace maco
