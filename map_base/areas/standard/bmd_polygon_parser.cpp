/*
 * Turns the polygon chapter of a downloaded tile into batches of triangles for the standard grid's
 * resource. DoParse runs the tile reader with a collector as its observer; the reader hands over
 * the points feature by feature, and the collector makes a triangle fan from the first ring and
 * packs the fans into batches. The batches move to the resource after the whole tile was read
 * without error.
 */
#include "map_base/areas/standard/bmd_polygon_parser.h"

#include <string.h>

#include <memory>
#include <vector>

#include "map_base/areas/standard/standard_constants.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/geometry/mesh/tile_batch.h"
#include "map_base/geometry/mesh/tile_batch_constants.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/bmd_reader.h"
#include "render/framework/parser_parameter.h"

namespace maco {

namespace {

// Collects the fans of the polygon chapter into tile batches.
class PolygonCollector : public bmd::BmdChapterObserver {
 public:
  void OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) override {
    (void)chapter;
    // The first ring: up to and including the first ring-end point.
    std::vector<float> ring;
    // The running position is kept in 64 bits so that summing many 32-bit steps cannot overflow.
    int64_t x = 0;
    int64_t y = 0;
    for (size_t i = 0; i < count; ++i) {
      const bmd::Coord& c = coords[i];
      // The first point has no predecessor, so it is taken as absolute even if it carries the
      // delta flag.
      const bool delta = (c.flags & bmd::kCoordDelta) != 0 && i > 0;
      x = delta ? x + c.x : c.x;
      y = delta ? y + c.y : c.y;
      ring.push_back(static_cast<float>(x) / kBmdTileSide);
      ring.push_back(static_cast<float>(y) / kBmdTileSide);
      ring.push_back(0.0f);
      if ((c.flags & bmd::kCoordRingEnd) != 0) break;
    }
    const size_t vertices = ring.size() / 3;
    // Fewer than three points make no triangle, and a ring above the limit is dropped whole.
    if (vertices < 3 || vertices > kMaxBatchVertices) return;
    auto sub = std::make_unique<SubBatch>();
    sub->vertex_count = static_cast<int32_t>(vertices);
    sub->vertices.resize(ring.size() * sizeof(float));
    memcpy(sub->vertices.data(), ring.data(), sub->vertices.size());
    // A ring of 4 points gives the triangles (0, 1, 2) and (0, 2, 3).
    for (size_t i = 1; i + 1 < vertices; ++i) {
      sub->indexes.push_back(0);
      sub->indexes.push_back(static_cast<uint16_t>(i));
      sub->indexes.push_back(static_cast<uint16_t>(i + 1));
    }
    // Only the newest batch is tried; a ring never gets split over two.
    if (batches.empty() || !batches.back()->CanAppend(static_cast<int64_t>(vertices))) {
      auto batch = std::make_unique<TileBatch>();
      batch->SetVertexData(kPolygonVertexStride, {}, 0);
      batches.push_back(std::move(batch));
    }
    for (size_t i = 0; i < vertices; ++i) batches.back()->ExpandBounds(ring[3 * i], ring[3 * i + 1]);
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
  // A failed read leaves the resource untouched.
  if (result != bmd::kResultOk) return nullptr;
  for (auto& batch : collector.batches) resource->AddBatch(kPolygonBatchList, std::move(batch));
  return resource;
}

}  // namespace maco
