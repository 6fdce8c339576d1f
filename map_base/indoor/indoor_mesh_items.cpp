/*
 * Turns a floor's outlines and road lines into mesh parts on the items of a sub-resource. Areas
 * and extrusions get their triangles as soon as they are added, while road lines are only
 * collected and become triangles in BuildIndoorRoadMeshes, so that call has to come after the last
 * AddIndoorRoadLine. Part positions stay relative to the tile; only the boxes have the tile
 * position added. Extruded items grow their box as they are added, area items in
 * FinishIndoorAreaItems.
 */
#include "map_base/indoor/indoor_mesh_items.h"

#include <math.h>
#include <string.h>

#include "map_base/core/style/style_record_builders.h"
#include "map_base/indoor/meshes/indoor_ring_triangulation.h"
#include "map_base/indoor/senior/senior_indoor_parser_constants.h"
#include "map_base/mesh/mesh_builder_base.h"
#include "map_base/mesh/mesh_constants.h"

namespace maco {

namespace {

constexpr uint32_t kItemFloatsPerPosition = 3;
// Two road widths this close are one width.
constexpr float kRoadWidthEpsilon = 1e-6f;

// Triangulates `polygon` at height `z` and appends it to `part` (indexes
// re-based by the part's vertex count). False when nothing triangulates.
bool FillPolygon(IndoorMeshPart* part, const IndoorPolygon& polygon, float z, bool with_attributes) {
  if (polygon.size() < 3) return false;
  std::vector<float> ring;
  ring.reserve(polygon.size() * kItemFloatsPerPosition);
  for (const vitrel::Vector3f& p : polygon) {
    ring.push_back(p.x);
    ring.push_back(p.y);
    ring.push_back(z);
  }
  const float* rings[1] = {ring.data()};
  const uint32_t sizes[1] = {static_cast<uint32_t>(polygon.size())};
  std::vector<uint16_t> triangles;
  // Nothing has been written to the part yet, so a failed triangulation leaves its positions,
  // indexes and used flag as they were.
  if (!TriangulateRings3f(rings, sizes, 1, &triangles)) return false;
  // Taken before the new positions go in: with 4 vertices already present, base is 4 and a
  // triangle 0, 1, 2 is stored as 4, 5, 6.
  const uint32_t base = part->VertexCount();
  part->positions.insert(part->positions.end(), ring.begin(), ring.end());
  if (with_attributes) {
    // The top faces' two-float attribute: the point's plan position.
    for (const vitrel::Vector3f& p : polygon) {
      part->attributes.push_back(p.x);
      part->attributes.push_back(p.y);
    }
  }
  for (uint16_t index : triangles) part->indices.push_back(base + index);
  part->used = true;
  return true;
}

// Adds the tile position to each point and takes it at both heights, so the box spans bottom to
// top; the points' own z plays no part.
vitrel::AABBox3d PolygonBox(const IndoorPolygon& polygon, float bottom, float top, int32_t tile_x, int32_t tile_y) {
  vitrel::AABBox3d box;
  for (const vitrel::Vector3f& p : polygon) {
    box.ExpandByPoint(vitrel::Vector3d(p.x + tile_x, p.y + tile_y, bottom));
    box.ExpandByPoint(vitrel::Vector3d(p.x + tile_x, p.y + tile_y, top));
  }
  return box;
}

}  // namespace

// Keeps to one item: when that item is full the polygon is refused and no second item is opened.
// The box is not touched here; FinishIndoorAreaItems grows it later.
bool AddIndoorAreaPolygon(IndoorSubResource* sub_resource, const IndoorPolygon& polygon) {
  if (sub_resource == nullptr) return false;
  if (sub_resource->Items().empty()) {
    auto item = vitrel::MakeSmart<IndoorMeshItem>();
    item->tile_x = sub_resource->TileX();
    item->tile_y = sub_resource->TileY();
    sub_resource->AddItem(item.Get());
  }
  IndoorMeshItem* item = sub_resource->Items().front().Get();
  if (!item->HasRoomFor(static_cast<uint32_t>(polygon.size()))) return false;
  return FillPolygon(&item->parts[kIndoorPartFlat], polygon, 0.0f, false);
}

IndoorMeshItem* AddIndoorExtrudedItem(IndoorSubResource* sub_resource, const IndoorExtrusion& extrusion) {
  if (sub_resource == nullptr || extrusion.polygon == nullptr || extrusion.normals == nullptr) return nullptr;
  const IndoorEffectHolder* holder = sub_resource->Holder();
  if (!holder->record || !holder->list) return nullptr;
  const IndoorPolygon& polygon = *extrusion.polygon;
  const uint32_t n = static_cast<uint32_t>(polygon.size());
  if (n < 3 || extrusion.normals->size() != polygon.size()) return nullptr;

  const int32_t height_class = IndoorHeightClass(extrusion.height);
  const uint32_t needed = n * kIndoorWallVerticesPerPoint;
  IndoorMeshItem* item = nullptr;
  for (const auto& candidate : sub_resource->Items()) {
    if (candidate->height_class == height_class && candidate->HasRoomFor(needed)) {
      item = candidate.Get();
      break;
    }
  }
  if (item == nullptr) {
    auto made = vitrel::MakeSmart<IndoorMeshItem>();
    made->height_class = height_class;
    made->tile_x = sub_resource->TileX();
    made->tile_y = sub_resource->TileY();
    sub_resource->AddItem(made.Get());
    item = made.Get();
  }
  // Written on every call, so a shared item carries the value of the extrusion added last, cut to
  // its low 16 bits.
  item->style_value = static_cast<uint16_t>(holder->list->GetValue());

  // Side walls: a bottom and a top vertex per outline point, one quad per
  // edge; the outline runs along the top edges and up every corner.
  IndoorMeshPart& side = item->parts[kIndoorPartSide];
  const uint32_t base = side.VertexCount();
  for (const vitrel::Vector3f& p : polygon) {
    side.positions.insert(side.positions.end(), {p.x, p.y, p.z});
    side.positions.insert(side.positions.end(), {p.x, p.y, p.z + extrusion.height});
  }
  for (uint32_t i = 0; i < n; ++i) {
    // In a 4-point outline with base 0, the edge i = 3 wraps to j = 0: b0 = 6, t0 = 7, b1 = 0, t1
    // = 1. That gives triangles 6, 0, 1 and 6, 1, 7 and outline segments 7-1 and 6-7.
    const uint32_t j = (i + 1) % n;
    const uint32_t b0 = base + i * 2;
    const uint32_t t0 = b0 + 1;
    const uint32_t b1 = base + j * 2;
    const uint32_t t1 = b1 + 1;
    side.indices.insert(side.indices.end(), {b0, b1, t1, b0, t1, t0});
    side.outline_indices.insert(side.outline_indices.end(), {t0, t1, b0, t0});
  }
  side.used = true;
  if (extrusion.has_shop) item->shops.push_back(extrusion.shop);
  sub_resource->AddRunningOffset(needed);
  if (extrusion.top) {
    item->has_top = true;
    AddIndoorTopFace(item, polygon, extrusion.height);
  }
  item->keeps_shapes = extrusion.keep_shapes;
  item->GrowBox(PolygonBox(polygon, 0.0f, extrusion.height, sub_resource->TileX(), sub_resource->TileY()));
  return item;
}

bool AddIndoorTopFace(IndoorMeshItem* item, const IndoorPolygon& polygon, float height) {
  if (item == nullptr) return false;
  // The flag is set before the fill and stays set when the fill fails; IndoorMeshPart::IsPresent
  // still reports a part without positions as absent.
  item->parts[kIndoorPartTop].used = true;
  return FillPolygon(&item->parts[kIndoorPartTop], polygon, height, true);
}

int32_t FinishIndoorAreaItems(IndoorSubResource* sub_resource, bool keep_shapes) {
  if (sub_resource == nullptr) return 0;
  int32_t finished = 0;
  for (const auto& item : sub_resource->Items()) {
    item->tile_x = sub_resource->TileX();
    item->tile_y = sub_resource->TileY();
    const IndoorMeshPart& flat = item->parts[kIndoorPartFlat];
    for (size_t v = 0; v + 2 < flat.positions.size(); v += kItemFloatsPerPosition) {
      item->box.ExpandByPoint(vitrel::Vector3d(flat.positions[v] + item->tile_x, flat.positions[v + 1] + item->tile_y,
                                               flat.positions[v + 2]));
    }
    item->keeps_shapes = keep_shapes;
    item->finished = true;
    ++finished;
  }
  return finished;
}

IndoorMeshItem* AddIndoorRoadLine(IndoorSubResource* sub_resource, const IndoorPolygon& line, float half_width) {
  // The negated comparison refuses a NaN width together with zero and negative ones.
  if (sub_resource == nullptr || line.size() < 2 || !(half_width > 0.0f)) return nullptr;
  const IndoorEffectHolder* holder = sub_resource->Holder();
  if (!holder->record || !holder->list) return nullptr;
  // A mitred line takes at most four vertices per point.
  const uint32_t needed = static_cast<uint32_t>(line.size()) * 4;
  IndoorMeshItem* item = nullptr;
  for (const auto& candidate : sub_resource->Items()) {
    uint32_t points = 0;
    for (const auto& existing : candidate->lines) points += static_cast<uint32_t>(existing.size()) * 4;
    // Lines share an item only at equal width because BuildIndoorRoadMeshes sets one half width
    // per item. Room is counted at the four-vertex bound: lines of 10 and 5 points hold 60, and a
    // new line of 8 points raises that to 92 against the limit.
    if (fabsf(candidate->cap_value - half_width) <= kRoadWidthEpsilon && points + needed <= kIndoorItemVertexLimit) {
      item = candidate.Get();
      break;
    }
  }
  if (item == nullptr) {
    auto made = vitrel::MakeSmart<IndoorMeshItem>();
    made->cap_value = half_width;
    made->tile_x = sub_resource->TileX();
    made->tile_y = sub_resource->TileY();
    sub_resource->AddItem(made.Get());
    item = made.Get();
  }
  item->lines.push_back(line);
  return item;
}

float IndoorRoadHalfWidth(const IndoorSubResource* sub_resource, int32_t level) {
  if (sub_resource == nullptr || level < 0 || level > kIndoorWorldLevel) return 0.0f;
  // The cast also gives null for an empty record or one of another style type, and both end as
  // width 0.
  const auto* record = dynamic_cast<const StyleLevelItem*>(sub_resource->Holder()->record.Get());
  if (record == nullptr || !(record->width > 0.0f)) return 0.0f;
  // A style pixel at `level` spans 2^(20 - level) world pixels.
  return record->width * 0.5f * static_cast<float>(1u << (kIndoorWorldLevel - level));
}

int32_t BuildIndoorRoadMeshes(IndoorSubResource* sub_resource) {
  if (sub_resource == nullptr) return 0;
  int32_t built = 0;
  MeshBuilderBase builder;
  for (const auto& item : sub_resource->Items()) {
    if (item->lines.empty()) continue;
    // One builder serves all items, so the lines of the item before must be cleared first.
    builder.Reset();
    for (const auto& line : item->lines) {
      builder.BeginLine(0, line[0].x, line[0].y, line[0].z);
      for (size_t p = 1; p < line.size(); ++p) builder.AddPoint(line[p].x, line[p].y, line[p].z);
    }
    builder.half_width = item->cap_value;
    builder.half_width_left = item->cap_value;
    builder.half_width_right = item->cap_value;
    IndoorMeshPart& part = item->parts[kIndoorPartFlat];
    // Starting from an empty part makes a rebuild replace the mesh instead of adding to it, and
    // lets the builder's indexes be stored without re-basing. When BuildJoined fails the part
    // stays empty, yet the item is still marked finished and counted.
    part = IndoorMeshPart();
    if (builder.BuildJoined()) {
      // The base builder's vertices: position, then a texture coordinate.
      const MeshIndexArray& mesh = builder.GetMesh();
      const int32_t count = mesh.vertex_count;
      for (int32_t v = 0; v < count; ++v) {
        float position[kItemFloatsPerPosition];
        // Steps by the full vertex size but copies only the three leading floats, leaving the
        // texture coordinate behind.
        memcpy(position, mesh.vertices + static_cast<size_t>(v) * kVertexBytes20, sizeof(position));
        part.positions.insert(part.positions.end(), position, position + kItemFloatsPerPosition);
        item->box.ExpandByPoint(vitrel::Vector3d(position[0] + item->tile_x, position[1] + item->tile_y, position[2]));
      }
      for (int32_t i = 0; i + 2 < mesh.index_count; i += 3) {
        const uint16_t* t = mesh.indexes + i;
        // Drops a triangle that names a vertex beyond those copied, so every index kept stays
        // inside the part.
        if (t[0] >= count || t[1] >= count || t[2] >= count) continue;
        part.indices.insert(part.indices.end(), {t[0], t[1], t[2]});
      }
      part.used = !part.indices.empty();
    }
    item->tile_x = sub_resource->TileX();
    item->tile_y = sub_resource->TileY();
    item->finished = true;
    ++built;
  }
  return built;
}

}  // namespace maco
