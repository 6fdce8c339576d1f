/*
 * Turns the polygons of one tile record into batches on a grid resource. DoParse has the bmd
 * reader hand the polygon chapter to a collector, which triangulates each feature and packs it
 * into the current batch. The batches move to the resource only after the whole tile has been
 * read. A feature that cannot be triangulated is skipped and does not fail the tile.
 */
#include "devkit/polygon_parser/bmd_polygon_parser.h"

#include <string.h>

#include <memory>
#include <vector>

#include "map_base/areas/standard/standard_constants.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/util/polygon_triangulation.h"
#include "map_base/mesh/tile_batch.h"
#include "map_base/mesh/tile_batch_constants.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/bmd_reader.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {

// Collects the triangulated polygons of the polygon chapter into tile
// batches.
class PolygonCollector final : public bmd::BmdChapterObserver {
 public:
  // Each read chapter's features one after another, the calls bound to
  // this class.
  void OnChapterFeatures(const bmd::ChapterFeatures& chapter) override { bmd::HandOverFeatures(this, chapter); }
  void OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) override {
    (void)chapter;
    // Every ring of the feature, each up to and including its ring-end
    // point; points after the last ring end close no ring and are dropped.
    std::vector<float> xy;
    std::vector<size_t> ring_ends;
    int64_t x = 0;
    int64_t y = 0;
    for (size_t i = 0; i < count; ++i) {
      const bmd::Coord& c = coords[i];
      // The first point is absolute whatever its flag says. A later delta adds to the running sum:
      // 1000 and then +24 is 1024, a quarter of a tile.
      const bool delta = (c.flags & bmd::kCoordDelta) != 0 && i > 0;
      x = delta ? x + c.x : c.x;
      y = delta ? y + c.y : c.y;
      xy.push_back(static_cast<float>(x) / kBmdTileSide);
      xy.push_back(static_cast<float>(y) / kBmdTileSide);
      if ((c.flags & bmd::kCoordRingEnd) != 0) ring_ends.push_back(i + 1);
    }
    // Five points with the only ring end on the fourth leave ringed = 4; a feature without a ring
    // end gives 0 and is skipped.
    const size_t ringed = ring_ends.empty() ? 0 : ring_ends.back();
    if (ringed < 3 || ringed > kMaxBatchVertices) return;
    TriangulatedPolygon polygon;
    size_t ring = 0;
    for (size_t i = 0; i < ringed; ++i) {
      polygon.AppendPoint(xy[2 * i], xy[2 * i + 1]);
      // ring stays inside ring_ends, because its last entry equals ringed and the loop ends there.
      if (i + 1 == ring_ends[ring]) {
        polygon.EndContour();
        ++ring;
      }
    }
    if (!TriangulatePolygon(&polygon) || polygon.GetIndexCount() == 0) return;
    const size_t vertices = static_cast<size_t>(polygon.GetVertexCount());
    // Checked a second time, since triangulation can add vertices where edges cross.
    if (vertices > kMaxBatchVertices) return;
    const std::vector<float>& points = polygon.GetVertices();
    auto sub = std::make_unique<SubBatch>();
    sub->vertex_count = static_cast<int32_t>(vertices);
    sub->vertices.resize(vertices * 3 * sizeof(float));
    memcpy(sub->vertices.data(), points.data(), sub->vertices.size());
    sub->indexes = polygon.GetIndices();
    // A block is kept whole: when the current batch has no room for all its vertices, a new one
    // starts empty and grows by appended blocks.
    if (batches.empty() || !batches.back()->CanAppend(static_cast<int64_t>(vertices))) {
      auto batch = std::make_unique<TileBatch>();
      batch->SetVertexData(kPolygonVertexStride, {}, 0);
      batches.push_back(std::move(batch));
    }
    for (size_t i = 0; i < vertices; ++i) batches.back()->ExpandBounds(points[3 * i], points[3 * i + 1]);
    batches.back()->AppendIndexBlock(std::move(sub));
  }

  std::vector<std::unique_ptr<TileBatch>> batches;
};

}  // namespace

void* BmdPolygonParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* resource = dynamic_cast<StandardGridResource*>(param->resource);
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  if (resource == nullptr || record == nullptr || record->GetData() == nullptr || record->GetDataSize() <= 0) {
    return nullptr;
  }
  PolygonCollector collector;
  bmd::ObserverList observers;
  observers.polygon = &collector;
  const int result =
      bmd::DataParse(record->GetData(), static_cast<size_t>(record->GetDataSize()), &observers, bmd::kKindStandard);
  if (result != bmd::kResultOk) return nullptr;
  // Reached only after a good result, so a malformed tile adds nothing to the resource.
  for (auto& batch : collector.batches) resource->AddBatch(kPolygonBatchList, std::move(batch));
  return resource;
}

}  // namespace maco
