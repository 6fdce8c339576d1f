#include "map_base/areas/effect/area_parser.h"

#include <float.h>
#include <math.h>

#include <memory>

#include "map_base/core/util/polygon_triangulation.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {

// The float maximum as a double: the empty box's bounds.
constexpr double kEmptyBoxBound = static_cast<double>(FLT_MAX);
// Floats of a vertex without and with texture coordinates.
constexpr size_t kPlainVertexFloats = 3;
constexpr size_t kTexturedVertexFloats = 5;

size_t VertexCount(const AreaBatch& batch) {
  return batch.vertices.size() / (batch.has_tex_coords ? kTexturedVertexFloats : kPlainVertexFloats);
}

// Triangulates one area into the last batch of `list`, first closing that
// batch when the area's vertices would take it past kAreaBatchMaxVertices
// (every batch's indexes then fit 16 bits). An area that cannot be
// triangulated adds nothing.
void AppendArea(const AreaItem& item, float ox, float oy, bool tex_coords, AreaBatchList* list) {
  TriangulatedPolygon polygon;
  size_t ring = 0;
  for (size_t i = 0; i + 1 < item.ring.size(); i += 2) {
    polygon.AppendPoint(item.ring[i], item.ring[i + 1]);
    if (ring < item.ring_ends.size() && i / 2 + 1 == item.ring_ends[ring]) {
      polygon.EndContour();
      ++ring;
    }
  }
  if (!TriangulatePolygon(&polygon) || polygon.GetIndices().empty()) return;
  const std::vector<float>& vertices = polygon.GetVertices();
  const size_t added = vertices.size() / static_cast<size_t>(TriangulatedPolygon::kFloatsPerVertex);
  if (added > kAreaBatchMaxVertices) return;
  if (list->empty() || VertexCount(list->back()) + added > kAreaBatchMaxVertices) {
    list->emplace_back();
    list->back().has_tex_coords = tex_coords;
  }
  AreaBatch* batch = &list->back();
  const size_t first = VertexCount(*batch);
  for (size_t i = 0; i + 2 < vertices.size(); i += TriangulatedPolygon::kFloatsPerVertex) {
    batch->vertices.push_back(vertices[i]);
    batch->vertices.push_back(vertices[i + 1]);
    batch->vertices.push_back(vertices[i + 2]);
    if (tex_coords) {
      batch->vertices.push_back(AreaTexCoord(vertices[i], ox));
      batch->vertices.push_back(AreaTexCoord(vertices[i + 1], oy));
    }
  }
  for (uint16_t index : polygon.GetIndices()) batch->indices.push_back(static_cast<uint32_t>(first + index));
}

}  // namespace

void AreaTexCoordOffsets(int32_t origin_x, int32_t origin_y, float* ox, float* oy) {
  // 64-bit differences: origins far from the anchor do not overflow; C++
  // remainders take the sign of the dividend.
  const int64_t dx = static_cast<int64_t>(origin_x) - kAreaPatternAnchorX;
  const int64_t dy = static_cast<int64_t>(origin_y) - kAreaPatternAnchorY;
  *ox = static_cast<float>(dx % kAreaPatternPeriod);
  *oy = static_cast<float>(dy % kAreaPatternPeriod);
}

float AreaTexCoord(float x, float offset) {
  const int64_t sum = static_cast<int64_t>(truncf(x)) + static_cast<int64_t>(offset);
  return static_cast<float>(sum) / static_cast<float>(kAreaPatternPeriod);
}

void* AreaParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* data = dynamic_cast<AreaTileData*>(param->data);
  if (data == nullptr) return nullptr;
  auto list = std::make_unique<AreaBatchList>();

  float ox = 0.0f;
  float oy = 0.0f;
  AreaTexCoordOffsets(data->origin_x, data->origin_y, &ox, &oy);
  // The areas in order, a new batch whenever the next area would take the
  // current one past the batch size; texture coordinates only when the
  // data asks for them.
  const bool tex_coords = data->tex_coords != 0;
  for (const AreaItem& item : data->items) AppendArea(item, ox, oy, tex_coords, list.get());

  double box[6] = {kEmptyBoxBound, kEmptyBoxBound, kEmptyBoxBound, -kEmptyBoxBound, -kEmptyBoxBound, -kEmptyBoxBound};
  for (const AreaItem& item : data->items) {
    box[0] = fmin(box[0], item.box[0]);
    box[1] = fmin(box[1], item.box[1]);
    box[2] = fmin(box[2], 0.0);
    box[3] = fmax(box[3], item.box[2]);
    box[4] = fmax(box[4], item.box[3]);
    box[5] = fmax(box[5], 0.0);
  }
  for (int i = 0; i < 6; ++i) data->world_box[i] = box[i];
  return list.release();
}

}  // namespace maco
