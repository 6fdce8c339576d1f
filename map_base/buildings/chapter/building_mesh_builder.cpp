/*
 * Turns the buildings of a tile into vertex blocks, index blocks and part descriptions in a tile
 * record. For each building, BuildFrom refills the shared outline and trim members, and the trim,
 * roof and wall steps then read them, so those steps depend on that preparation. The primary
 * geometry takes the vertices and the ordinary parts. The secondary one, made when a sharp-roof or
 * edge-line mode is on, takes index lists alone, which count in the vertices of the primary's wall
 * and roof blocks. Vertices that such a list needs are therefore appended behind the ordinary ones
 * before a block is written.
 */
#include "map_base/buildings/chapter/building_mesh_builder.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "map_base/buildings/building_layout_helpers.h"

namespace maco {

using namespace building_layout;

namespace {

// Copies floats into a new block of `bytes` bytes at `offset`.
void PutFloats(uint8_t* block, uint32_t offset, const std::vector<float>& values) {
  // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
  // bytes. The caller sizes the block; nothing is checked here.
  if (!values.empty()) memcpy(block + offset, values.data(), values.size() * sizeof(float));
}

float Distance(float ax, float ay, float bx, float by) {
  const float dx = bx - ax;
  const float dy = by - ay;
  return sqrtf(dx * dx + dy * dy);
}

// Triangles over rings of points taken one after another, the outer ring
// first: a fan over a lone convex ring, else ear clipping with the other
// rings as holes.
std::vector<uint32_t> TriangulateRings(Earcut<EarcutPoint3f, uint32_t>* earcut,
                                       const std::vector<EarcutPoint3f>& points,
                                       const std::vector<uint32_t>& ring_sizes, bool convex) {
  std::vector<uint32_t> indices;
  if (ring_sizes.empty()) return indices;
  if (convex && ring_sizes.size() == 1) {
    // The order 0, j, j - 1 reverses the ring's own direction, so a clockwise ring gives triangles
    // that run counter-clockwise seen from above. Five points give (0,2,1), (0,3,2) and (0,4,3);
    // fewer than three give none.
    for (uint32_t j = 2; j < ring_sizes[0]; ++j) indices.insert(indices.end(), {0u, j, j - 1});
    return indices;
  }
  std::vector<const EarcutPoint3f*> rings;
  uint32_t at = 0;
  for (uint32_t size : ring_sizes) {
    // The rings must lie in `points` without gaps and in the order of `ring_sizes`: sizes 4 and 3
    // start at points 0 and 4. The pointers go into `points`, which must not grow until the
    // triangulation is done.
    rings.push_back(points.data() + at);
    at += size;
  }
  TriangulatePolygon(earcut, rings.data(), ring_sizes.data(), static_cast<uint32_t>(ring_sizes.size()), &indices);
  return indices;
}

// The sizes of the rings of a list of `total` points, the member `count` of
// each ring's span; one ring of all points when the spans do not add up to
// the list (an outline filled by hand).
std::vector<uint32_t> RingSizes(const std::vector<BuildingOutlineRing>& rings, int32_t BuildingOutlineRing::*count,
                                uint32_t total) {
  std::vector<uint32_t> sizes;
  uint64_t sum = 0;
  for (const BuildingOutlineRing& ring : rings) {
    const int32_t n = ring.*count;
    // Empty rings are left out, so a size's place in the result is not always its ring's number.
    if (n <= 0) continue;
    sizes.push_back(static_cast<uint32_t>(n));
    sum += static_cast<uint32_t>(n);
  }
  // Sizes 4 and 3 stand for a total of 7; with a total of 8 they are replaced by a single ring of
  // 8. When the total is 0 and no ring has points, the list stays empty and no triangles follow.
  if (sum != total) sizes.assign(1, total);
  return sizes;
}

}  // namespace

BuildingMeshBuilder::BuildingMeshBuilder(bool edge_lines, bool outline, bool sharp_roof)
    : edge_lines_switch_(edge_lines), outline_switch_(outline), sharp_roof_switch_(sharp_roof) {}

BuildingMeshBuilder::~BuildingMeshBuilder() = default;

// Fills one record from building 0 on. A tile that may need several records goes through
// BuildFrom, whose result tells where to resume.
void BuildingMeshBuilder::Build(const BuildingVectorData& data, const BuildingRoundingParams& rounding,
                                BuildingTileRecord* record) {
  BuildFrom(data, rounding, record, 0);
}

// Starts the record with a fresh primary geometry and returns the number of the first building not
// handled, or the building count when the list is done. The caller passes that number as `first`
// for the next record.
size_t BuildingMeshBuilder::BuildFrom(const BuildingVectorData& data, const BuildingRoundingParams& rounding,
                                      BuildingTileRecord* record, size_t first) {
  record->primary = vitrel::MakeSmart<BuildingGeometry>();
  // Building 0 is looked at here, not building `first`, so that the records of a split tile all
  // get the same modes.
  const bool first_bevel =
      !data.buildings.empty() && data.buildings[0].has_trim != 0 && data.buildings[0].trim_type == kBuildingTrimBevel;
  sharp_roof_mode_ = outline_switch_ && (edge_lines_switch_ || first_bevel || sharp_roof_switch_);
  // Edge-line mode implies sharp-roof mode, because the edge-line switch turns on both. The
  // reverse does not hold: a bevel on building 0 gives sharp roofs without edge lines.
  edge_line_mode_ = outline_switch_ && edge_lines_switch_;
  record->flag_bytes[kBuildingRecordFlagSharpRoof] = sharp_roof_mode_ ? 1 : 0;
  record->flag_bytes[kBuildingRecordFlagEdgeLines] = edge_line_mode_ ? 1 : 0;
  if (sharp_roof_mode_ || edge_line_mode_) record->secondary = vitrel::MakeSmart<BuildingGeometry>();

  for (size_t number = first; number < data.buildings.size(); ++number) {
    const BuildingInfo& building = data.buildings[number];
    // A record whose geometry could not number another building's blocks
    // ends here; the caller starts a new record from this building.
    if (record->primary->NextBlock() + kBuildingMaxBlocksPerBuilding > kBuildingMaxBlockNumber ||
        (record->secondary &&
         record->secondary->NextBlock() + kBuildingMaxBlocksPerBuilding > kBuildingMaxBlockNumber)) {
      // The block limit is tested before anything of the building is written, so no building is
      // split between two records. `shape_` points into the caller's data and is reset on both
      // ways out, so that it does not outlive the call.
      shape_ = nullptr;
      return number;
    }
    // The shape index comes from the tile: a building that names no shape
    // of it is skipped.
    if (building.shape_index < 0 || static_cast<size_t>(building.shape_index) >= data.shapes.size()) continue;
    const BuildingShape& shape = data.shapes[static_cast<size_t>(building.shape_index)];
    shape_ = &shape;
    // The outline, trim and offsets are members that the build steps read, so what the previous
    // building left has to go first. Otherwise a building without trim would have its roof raised
    // by its neighbour's trim.
    outline_.Clear();
    trim_ = BuildingTrimProfile();
    height_offset_ = 0.0f;
    trim_offset_ = 0.0f;
    if (building.has_trim) {
      float top = 0.0f;
      float depth = 0.0f;
      // The offsets are taken over only when a profile was made. Without one they stay 0 and the
      // roof lies at the top of the walls.
      if (MakeBuildingTrimProfile(building.trim_type, &trim_, &top, &depth, data.trim_scale, building.trim_param,
                                  trim_height_scale_)) {
        height_offset_ = top;
        trim_offset_ = depth;
      }
    }
    // Wall points are x, y pairs, so half the list size is their number. A building whose outline
    // cannot be prepared, or has fewer than 3 wall points, gives no geometry at all, not even a
    // roof.
    if (!PrepareOutline(building, shape, rounding) || outline_.wall_points.size() / 2 < 3) continue;
    if (!trim_.points.empty()) BuildTrim(building, record);
    // A roof needs at least 3 ring points. Without a roof the walls are still built.
    if (building.has_roof && outline_.roof_ring.size() / 2 > 2) {
      if (building.plain) {
        BuildPlainRoof(building, shape.convex != 0, record);
      } else {
        BuildRoof(building, shape.convex != 0, record);
      }
    }
    BuildWalls(building, record);
  }
  shape_ = nullptr;
  return data.buildings.size();
}

// Gives the spans of the outline's rings, or one span over all the points when none were recorded,
// so that the callers can go ring by ring in both cases.
std::vector<BuildingOutlineRing> BuildingMeshBuilder::OutlineRings() const {
  if (!outline_.rings.empty()) return outline_.rings;
  BuildingOutlineRing all;
  // The lists hold different numbers of entries per cleaned point, and the longest one decides: 4
  // points show as 12 height-ring floats, 4 vertex indexes or 8 edge-pair entries.
  const size_t clean = std::max(std::max(outline_.roof_height_ring.size() / 3, outline_.vertex_index.size()),
                                outline_.edge_pairs.size() / 2);
  all.clean_count = static_cast<int32_t>(clean);
  all.base_count = static_cast<int32_t>(outline_.roof_ring.size() / 2);
  all.wall_count = static_cast<int32_t>(outline_.wall_points.size() / 2);
  all.corner_count = static_cast<int32_t>(std::max(outline_.arc_ranges.size() / 2, outline_.unrounded.size() / 2));
  return {all};
}

// Adds up the steps between neighbouring wall points of one ring. Points (0,0), (3,4) and (3,10)
// give 5 + 6 = 11. No step from the last point back to the first is added, and a ring with one
// point or none gives 0.
float BuildingMeshBuilder::WallPerimeter(const BuildingOutlineRing& ring) const {
  const std::vector<float>& w = outline_.wall_points;
  float perimeter = 0.0f;
  const size_t end = static_cast<size_t>(ring.first_wall + ring.wall_count);
  for (size_t i = static_cast<size_t>(ring.first_wall) + 1; i < end && i < w.size() / 2; ++i) {
    perimeter += Distance(w[2 * i - 2], w[2 * i - 1], w[2 * i], w[2 * i + 1]);
  }
  return perimeter;
}

// Relies on the wall builders writing two vertices per wall point, bottom before top, so that
// point i owns vertices 2i and 2i + 1. A strip of m points gives m - 1 quads. Strips of 2 and 3
// points give quads starting at vertex 0, then at 4 and 6.
std::vector<uint32_t> BuildingMeshBuilder::WallIndexes() const {
  std::vector<uint32_t> indices;
  uint32_t w = 0;
  for (int32_t m : outline_.wall_strips) {
    for (int32_t s = 0; s + 1 < m; ++s) {
      indices.insert(indices.end(), {w, w + 1, w + 3, w, w + 3, w + 2});
      w += 2;
    }
    // Steps over the last column of the strip. Without it a quad would join the end of one strip
    // to the start of the next.
    w += 2;
  }
  return indices;
}

// Writes a bottom and a top vertex for each wall point, adds the corner columns when edge lines
// are on, and packs positions, normals and texture coordinates one after another into a single
// block.
void BuildingMeshBuilder::BuildWalls(const BuildingInfo& building, BuildingTileRecord* record) {
  if (building.plain) {
    BuildPlainWalls(building, record);
    return;
  }
  const std::vector<float>& wp = outline_.wall_points;
  const size_t n = wp.size() / 2;
  const float bottom = building.base_height;
  const float top = building.base_height + building.height;
  std::vector<float> positions, normals, texcoords;
  positions.reserve(n * 6);
  normals.reserve(n * 6);
  texcoords.reserve(n * 4);
  // Each ring's walls carry its own perimeter and run from 0 along it.
  for (const BuildingOutlineRing& ring : OutlineRings()) {
    const float perimeter = WallPerimeter(ring);
    const size_t first = static_cast<size_t>(ring.first_wall);
    const size_t end = std::min(n, first + static_cast<size_t>(ring.wall_count));
    float run = 0.0f;
    for (size_t i = first; i < end; ++i) {
      // The first point of a ring adds nothing, as the point before it in the list belongs to
      // another ring.
      if (i > first) run += Distance(wp[2 * i - 2], wp[2 * i - 1], wp[2 * i], wp[2 * i + 1]);
      const float x = wp[2 * i];
      const float y = wp[2 * i + 1];
      const float nx = outline_.wall_normals[2 * i];
      const float ny = outline_.wall_normals[2 * i + 1];
      // Bottom must come before top: WallIndexes and the quads of BuildWallEdges count on even
      // vertices being the lower ones.
      for (float z : {bottom, top}) {
        positions.insert(positions.end(), {x, y, z});
        // Wall normals are horizontal, so their third component is free and carries the ring's
        // perimeter. Code that reads these normals must not take it as a z direction.
        normals.insert(normals.end(), {nx, ny, perimeter});
        // Both vertices of a column get the same pair: the distance along the ring and the height
        // of the wall top. The second value is not the vertex's own z.
        texcoords.insert(texcoords.end(), {run, top});
        record->Widen(x, y, z);
      }
    }
  }
  // Must run after the loop above and before the block is sized. It reads the texture coordinates
  // written there and appends its vertices behind them, so the numbers that WallIndexes gives stay
  // right.
  if (edge_line_mode_) BuildWallEdges(building, &positions, &normals, &texcoords, record);

  const uint32_t count = static_cast<uint32_t>(positions.size() / 3);
  const uint32_t bytes = count * (2 * kFloat3Bytes + kFloat2Bytes);
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]);
  // The three streams lie one after another in the order that EmitTexturedMesh declares. With 8
  // vertices, 12-byte and 8-byte elements put the normals at byte 96, the texture coordinates at
  // 192 and the end at 256.
  PutFloats(block.get(), 0, positions);
  PutFloats(block.get(), count * kFloat3Bytes, normals);
  PutFloats(block.get(), count * 2 * kFloat3Bytes, texcoords);
  uint32_t index_bytes = 0;
  std::unique_ptr<uint8_t[]> indices = IndexBlock(WallIndexes(), &index_bytes);
  EmitTexturedMesh(count, std::move(block), bytes, std::move(indices), index_bytes, kBuildingPartTexturedWalls,
                   record->primary.Get());
}

// Adds two extra columns at the position of each corner, one for the normal of either adjoining
// side, and then joins columns into flat wall quads that go to the secondary geometry. The
// vertices go into the caller's lists and so end up in the primary wall block.
void BuildingMeshBuilder::BuildWallEdges(const BuildingInfo& building, std::vector<float>* positions,
                                         std::vector<float>* normals, std::vector<float>* texcoords,
                                         BuildingTileRecord* record) {
  const std::vector<float>& corners = outline_.unrounded;
  const size_t corner_count = outline_.arc_ranges.size() / 2;
  const std::vector<BuildingOutlineRing> rings = OutlineRings();
  // Per corner the perimeter of its ring's rounded corners' own positions.
  std::vector<float> corner_perimeters(corner_count, 0.0f);
  for (const BuildingOutlineRing& ring : rings) {
    const size_t first = static_cast<size_t>(ring.first_corner);
    const size_t end = std::min(corner_count, first + static_cast<size_t>(ring.corner_count));
    float perimeter = 0.0f;
    for (size_t i = first + 1; i < end && i < corners.size() / 2; ++i) {
      perimeter += Distance(corners[2 * i - 2], corners[2 * i - 1], corners[2 * i], corners[2 * i + 1]);
    }
    for (size_t c = first; c < end; ++c) corner_perimeters[c] = perimeter;
  }
  const float bottom = building.base_height;
  const float top = building.base_height + building.height;
  for (size_t c = 0; c < corner_count; ++c) {
    const float corner_perimeter = corner_perimeters[c];
    // The corner's own position: the unrounded one when it was recorded,
    // else the middle arc point.
    const int32_t first = outline_.arc_ranges[2 * c];
    const int32_t last = outline_.arc_ranges[2 * c + 1];
    const int32_t f = (first + last) / 2;
    float x = 0.0f;
    float y = 0.0f;
    // Tested per corner, since the unrounded list may be shorter than the list of arc ranges.
    if (2 * c + 1 < corners.size()) {
      x = corners[2 * c];
      y = corners[2 * c + 1];
    } else {
      x = outline_.wall_points[2 * static_cast<size_t>(f)];
      y = outline_.wall_points[2 * static_cast<size_t>(f) + 1];
    }
    // Texture coordinate of the middle of the arc (two vertices per wall
    // point in the texture coordinate list).
    const size_t tf = 4 * static_cast<size_t>(f);
    // A wall point takes 4 floats in this list, two vertices of two floats, so point 3 starts at
    // float 12. The value is copied out before the inserts below, which may move the list's
    // storage.
    float u = (*texcoords)[tf];
    if (last != f + 1 && tf + 4 < texcoords->size()) u = 0.5f * (u + (*texcoords)[tf + 4]);
    // Both columns stand at the same place and differ in their normals, so that the two walls
    // meeting here are not shaded into each other.
    for (int32_t side = 0; side < 2; ++side) {
      // A corner has 4 floats, an x, y pair per side: corner 2, side 1 reads floats 10 and 11.
      const float nx = outline_.edge_normals[4 * c + 2 * static_cast<size_t>(side)];
      const float ny = outline_.edge_normals[4 * c + 2 * static_cast<size_t>(side) + 1];
      // The same bottom and top order carries on the two-vertices-per-column numbering. Behind n
      // wall columns, side s of corner c becomes column n + 2c + s: with n = 10, corner 1, side 0
      // is column 12, which is vertices 24 and 25.
      for (float z : {bottom, top}) {
        positions->insert(positions->end(), {x, y, z});
        normals->insert(normals->end(), {nx, ny, corner_perimeter});
        texcoords->insert(texcoords->end(), {u, top});
        record->Widen(x, y, z);
      }
    }
  }
  // Quads joining wall columns pairwise, from the second entry on, ring by
  // ring (a ring's last entry pairs with its first).
  const std::vector<int32_t>& s = outline_.edge_pairs;
  std::vector<uint32_t> indices;
  for (const BuildingOutlineRing& ring : rings) {
    // A cleaned point has two entries in the list, hence the factor 2.
    const size_t base = 2 * static_cast<size_t>(ring.first_clean);
    // The span is cut to what the list holds. Testing the size against `base` first keeps the
    // unsigned subtraction from wrapping when the ring starts past the end.
    const size_t k_count = std::min(2 * static_cast<size_t>(ring.clean_count), s.size() > base ? s.size() - base : 0);
    // Starting at 1 joins the second entry of a point to the first entry of the next. With 8
    // entries the pairs are (1,2), (3,4), (5,6) and (7,0); the remainder below makes the last one
    // wrap.
    for (size_t k = 1; k_count >= 2 && k < k_count; k += 2) {
      const uint32_t a = static_cast<uint32_t>(s[base + k]);
      const uint32_t b = static_cast<uint32_t>(s[base + (k + 1) % k_count]);
      // An entry is a column number, so its vertices are twice that and the one after. The corner
      // order is the same as in WallIndexes.
      indices.insert(indices.end(), {2 * a, 2 * a + 1, 2 * b + 1, 2 * a, 2 * b + 1, 2 * b});
    }
  }
  if (record->secondary) {
    EmitIndexPart(indices, kBuildingModeTriangles, kBuildingPartTexturedWalls, record->secondary.Get());
  }
}

// A plain building has no texture coordinates and no perimeter, so nothing here depends on the
// ring and one loop takes all wall points. The rings stay apart through the strips in WallIndexes.
void BuildingMeshBuilder::BuildPlainWalls(const BuildingInfo& building, BuildingTileRecord* record) {
  const std::vector<float>& wp = outline_.wall_points;
  const size_t n = wp.size() / 2;
  const float bottom = building.base_height;
  const float top = building.base_height + building.height;
  std::vector<float> positions, normals;
  positions.reserve(n * 6);
  normals.reserve(n * 6);
  for (size_t i = 0; i < n; ++i) {
    const float x = wp[2 * i];
    const float y = wp[2 * i + 1];
    for (float z : {bottom, top}) {
      positions.insert(positions.end(), {x, y, z});
      // The third component is 0 here, where the textured walls store the perimeter.
      normals.insert(normals.end(), {outline_.wall_normals[2 * i], outline_.wall_normals[2 * i + 1], 0.0f});
      record->Widen(x, y, z);
    }
  }
  const uint32_t count = static_cast<uint32_t>(positions.size() / 3);
  const uint32_t bytes = count * 2 * kFloat3Bytes;
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]);
  PutFloats(block.get(), 0, positions);
  PutFloats(block.get(), count * kFloat3Bytes, normals);
  uint32_t index_bytes = 0;
  std::unique_ptr<uint8_t[]> indices = IndexBlock(WallIndexes(), &index_bytes);
  EmitMesh(count, std::move(block), bytes, std::move(indices), index_bytes, kBuildingPartPlain, record->primary.Get());
}

std::vector<uint32_t> BuildingMeshBuilder::RoofIndexes(const std::vector<EarcutPoint3f>& points,
                                                       const std::vector<uint32_t>& ring_sizes, bool convex) {
  return TriangulateRings(&earcut_, points, ring_sizes, convex);
}

// Triangulates the roof ring at the wall top plus the trim's height, and in sharp-roof mode lets
// BuildSharpRoof add vertices to the same block for a second index list over the unrounded
// outline.
void BuildingMeshBuilder::BuildRoof(const BuildingInfo& building, bool convex, BuildingTileRecord* record) {
  const float z = building.base_height + building.height + height_offset_;
  const std::vector<float>& rr = outline_.roof_ring;
  // The roof ring's vertices come first in the block. The indexes of the ordinary roof stay below
  // this count, and whatever the sharp roof appends is numbered from it on.
  const uint32_t first_count = static_cast<uint32_t>(rr.size() / 2);
  std::vector<EarcutPoint3f> ring(first_count);
  std::vector<float> positions;
  positions.reserve(first_count * 3);
  for (uint32_t i = 0; i < first_count; ++i) {
    ring[i] = {rr[2 * i], rr[2 * i + 1], z};
    positions.insert(positions.end(), {rr[2 * i], rr[2 * i + 1], z});
  }
  std::vector<uint32_t> indices =
      RoofIndexes(ring, RingSizes(OutlineRings(), &BuildingOutlineRing::base_count, first_count), convex);

  // Has to come before the block is sized below, because it makes `positions` longer.
  if (sharp_roof_mode_) {
    std::vector<uint32_t> sharp;
    BuildSharpRoof(building, convex, first_count, &positions, record, &sharp);
    if (record->secondary) EmitIndexPart(sharp, kBuildingModeTriangles, kBuildingPartRoof, record->secondary.Get());
  }

  const uint32_t count = static_cast<uint32_t>(positions.size() / 3);
  const uint32_t bytes = count * 2 * kFloat3Bytes;
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]);
  PutFloats(block.get(), 0, positions);
  // The normals start behind all positions, including the appended ones. All of them point
  // straight up.
  float* normals = reinterpret_cast<float*>(block.get() + count * kFloat3Bytes);
  for (uint32_t i = 0; i < count; ++i) {
    normals[3 * i] = 0.0f;
    normals[3 * i + 1] = 0.0f;
    normals[3 * i + 2] = 1.0f;
  }
  uint32_t index_bytes = 0;
  std::unique_ptr<uint8_t[]> index_block = IndexBlock(indices, &index_bytes);
  const int32_t roof_block = EmitMesh(count, std::move(block), bytes, std::move(index_block), index_bytes,
                                      kBuildingPartRoof, record->primary.Get());
  // The lines reuse the vertices of the roof block just written, so its number is handed on, with
  // the count of ring vertices and not of all vertices.
  if (building.trim_type == kBuildingTrimEdgeLines) EmitCornerEdges(roof_block, first_count, record->primary.Get());
}

// Triangulates the cleaned ring and expresses the result in vertices of the roof block. A flat
// roof can reuse the roof ring's vertices through `vertex_index` and appends just the unrounded
// corners; otherwise the whole cleaned ring is appended. `positions` must hold exactly the
// `first_count` ring vertices on entry.
void BuildingMeshBuilder::BuildSharpRoof(const BuildingInfo& building, bool convex, uint32_t first_count,
                                         std::vector<float>* positions, BuildingTileRecord* record,
                                         std::vector<uint32_t>* sharp_indexes) {
  const std::vector<float>& hr = outline_.roof_height_ring;
  const uint32_t n = static_cast<uint32_t>(hr.size() / 3);
  std::vector<EarcutPoint3f> ring(n);
  for (uint32_t i = 0; i < n; ++i) ring[i] = {hr[3 * i], hr[3 * i + 1], hr[3 * i + 2]};
  const float z = building.base_height + building.height + height_offset_;
  // Flat means that the trim neither raises the roof nor shifts its edge, up to a small tolerance.
  const bool flat =
      fabsf(height_offset_) <= kBuildingNormalizeTolerance && fabsf(trim_offset_) <= kBuildingNormalizeTolerance;
  std::vector<uint32_t> local =
      RoofIndexes(ring, RingSizes(OutlineRings(), &BuildingOutlineRing::clean_count, n), convex);
  if (flat && outline_.vertex_index.size() == n) {
    const std::vector<float>& un = outline_.unrounded;
    // Unrounded corner j becomes vertex `first_count` + j, so with 10 ring vertices the second
    // corner is vertex 11.
    for (size_t j = 0; j < un.size() / 2; ++j) positions->insert(positions->end(), {un[2 * j], un[2 * j + 1], z});
    const uint32_t total = static_cast<uint32_t>(positions->size() / 3);
    for (uint32_t& index : local) {
      const int32_t mapped = outline_.vertex_index[index];
      // `vertex_index` turns a cleaned point's number into a vertex of the block. With 10 ring
      // vertices and 3 corners the total is 13, so 0 to 12 are taken as they are, while a negative
      // entry or one from 13 up becomes 0. This keeps the index list within the block.
      index = mapped >= 0 && static_cast<uint32_t>(mapped) < total ? static_cast<uint32_t>(mapped) : 0;
    }
    *sharp_indexes = std::move(local);
    // The edge lines are numbered through `vertex_index`, so they are made on this path and not on
    // the one below.
    if (building.trim_type == kBuildingTrimEdgeLines && record->secondary) EmitRoofEdges(record->secondary.Get());
    return;
  }
  // The third float of a cleaned point goes into the triangulation above but not into the vertex,
  // which lies at the roof height.
  for (uint32_t i = 0; i < n; ++i) positions->insert(positions->end(), {hr[3 * i], hr[3 * i + 1], z});
  // The triangulation counts from 0, while the cleaned ring starts behind the roof ring: with 12
  // ring vertices, index 3 becomes 15.
  for (uint32_t& index : local) index += first_count;
  *sharp_indexes = std::move(local);
}

// Draws a line between neighbouring cleaned points for the secondary geometry, in the same vertex
// numbers as the sharp roof's triangles.
void BuildingMeshBuilder::EmitRoofEdges(BuildingGeometry* geometry) {
  const std::vector<int32_t>& table = outline_.vertex_index;
  const uint32_t n = static_cast<uint32_t>(table.size());
  // The cleaned ring in walk order carries the flags of the roof points it
  // maps to (rounded corners carry none).
  const uint32_t base = static_cast<uint32_t>(outline_.base_count);
  std::vector<uint32_t> indices;
  uint32_t first = 0;
  // Ring by ring: a ring's last point joins its first.
  for (uint32_t size : RingSizes(OutlineRings(), &BuildingOutlineRing::clean_count, n)) {
    for (uint32_t i = 0; i < size; ++i) {
      const uint32_t a = static_cast<uint32_t>(table[first + i]);
      const uint32_t b = static_cast<uint32_t>(table[first + (i + 1) % size]);
      // Numbers from `base` up are unrounded corners, which have no entry in `roof_flags`. With a
      // base of 10, vertex 11 counts as not flagged, so both lines that meet there are drawn.
      const bool fa = a < base && a < outline_.roof_flags.size() && outline_.roof_flags[a] != 0;
      const bool fb = b < base && b < outline_.roof_flags.size() && outline_.roof_flags[b] != 0;
      // A line is dropped only when both of its ends are flagged; one flagged end is not enough.
      if (fa && fb) continue;
      indices.insert(indices.end(), {a, b});
    }
    first += size;
  }
  EmitIndexPart(indices, kBuildingModeLines, kBuildingPartEdgeLines, geometry);
}

// Writes the roof ring once, with upward normals and no second index list, since plain buildings
// add nothing to the secondary geometry. The trim's height still raises it.
void BuildingMeshBuilder::BuildPlainRoof(const BuildingInfo& building, bool convex, BuildingTileRecord* record) {
  const float z = building.base_height + building.height + height_offset_;
  const std::vector<float>& rr = outline_.roof_ring;
  const uint32_t n = static_cast<uint32_t>(rr.size() / 2);
  std::vector<EarcutPoint3f> ring(n);
  for (uint32_t i = 0; i < n; ++i) ring[i] = {rr[2 * i], rr[2 * i + 1], z};
  const std::vector<uint32_t> indices =
      TriangulateRings(&plain_earcut_, ring, RingSizes(OutlineRings(), &BuildingOutlineRing::base_count, n), convex);
  const uint32_t bytes = n * 2 * kFloat3Bytes;
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]);
  float* pos = reinterpret_cast<float*>(block.get());
  // Positions fill the first half of the block and normals the second, the layout that EmitMesh
  // declares.
  float* nor = reinterpret_cast<float*>(block.get() + n * kFloat3Bytes);
  for (uint32_t i = 0; i < n; ++i) {
    pos[3 * i] = ring[i].x;
    pos[3 * i + 1] = ring[i].y;
    pos[3 * i + 2] = z;
    nor[3 * i] = 0.0f;
    nor[3 * i + 1] = 0.0f;
    nor[3 * i + 2] = 1.0f;
  }
  uint32_t index_bytes = 0;
  std::unique_ptr<uint8_t[]> index_block = IndexBlock(indices, &index_bytes);
  EmitMesh(n, std::move(block), bytes, std::move(index_block), index_bytes, kBuildingPartPlain, record->primary.Get());
}

// Sweeps the trim profile along the walls: each wall point gets a copy of the profile's n points,
// so profile point j at wall point i is vertex i * n + j. Quads then join the copies at
// neighbouring wall points of a strip.
void BuildingMeshBuilder::BuildTrim(const BuildingInfo& building, BuildingTileRecord* record) {
  const std::vector<float>& wp = outline_.wall_points;
  const size_t walls = wp.size() / 2;
  const uint32_t n = static_cast<uint32_t>(trim_.point_count());
  if (n == 0) return;
  const float top = building.base_height + building.height;
  std::vector<float> positions, normals;
  positions.reserve(walls * n * 3);
  normals.reserve(walls * n * 3);
  for (size_t i = 0; i < walls; ++i) {
    const float x = wp[2 * i];
    const float y = wp[2 * i + 1];
    const float dx = outline_.corner_dirs[2 * i];
    const float dy = outline_.corner_dirs[2 * i + 1];
    const float nx = outline_.wall_normals[2 * i];
    const float ny = outline_.wall_normals[2 * i + 1];
    for (uint32_t j = 0; j < n; ++j) {
      const float h = trim_.points[2 * j];
      const float v = trim_.points[2 * j + 1];
      const float nh = trim_.normals[2 * j];
      const float nv = trim_.normals[2 * j + 1];
      // The profile's first coordinate moves the point along the corner's direction and the second
      // one raises it from the wall top. `corner_dirs` needs an entry for each wall point.
      const float px = x + h * dx;
      const float py = y + h * dy;
      const float pz = top + v;
      positions.insert(positions.end(), {px, py, pz});
      // Wall normals face away from the building, so after the sign change a negative `nh` faces
      // outward and a positive one inward. The third component is the profile's own vertical part.
      normals.insert(normals.end(), {-nh * nx, -nh * ny, nv});
      record->Widen(px, py, pz);
    }
  }
  std::vector<uint32_t> indices;
  uint32_t s = 0;
  for (int32_t m : outline_.trim_strips) {
    if (m > 1) {
      for (int32_t seg = 0; seg + 1 < m; ++seg) {
        for (int32_t p = 0; p < trim_.segment_count; ++p) {
          // Joins a profile segment to the same segment one wall point further, n vertices on.
          // With n = 4 and s = 0 this gives (0,1,5) and (0,5,4).
          indices.insert(indices.end(), {s, s + 1, n + s + 1, s, n + s + 1, n + s});
          // A step of 1 lets the next segment share this one's end vertex; a step of 2 starts it
          // at a separate vertex, which can have its own normal. The steps of a profile have to
          // add up to n, or s would miss the next wall point's first vertex. With n = 4, steps 2
          // and 2 start quads at 0 and 2 and end at 4.
          s += trim_.segment_flags[static_cast<size_t>(p)];
        }
      }
    } else {
      s += n;
    }
    s += n;
  }
  const uint32_t count = static_cast<uint32_t>(positions.size() / 3);
  // Quads that would reach past the swept vertices are left out.
  std::vector<uint32_t> kept;
  kept.reserve(indices.size());
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    // Both triangles of a quad hold its highest vertex, n + s + 1, so a quad is kept or dropped as
    // a whole.
    if (indices[t] < count && indices[t + 1] < count && indices[t + 2] < count) {
      kept.insert(kept.end(), {indices[t], indices[t + 1], indices[t + 2]});
    }
  }
  const uint32_t bytes = count * 2 * kFloat3Bytes;
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]);
  PutFloats(block.get(), 0, positions);
  PutFloats(block.get(), count * kFloat3Bytes, normals);
  uint32_t index_bytes = 0;
  std::unique_ptr<uint8_t[]> index_block = IndexBlock(kept, &index_bytes);
  // The trim of a plain building shares the part number of its walls and roof.
  EmitMesh(count, std::move(block), bytes, std::move(index_block), index_bytes,
           building.plain ? kBuildingPartPlain : kBuildingPartTrim, record->primary.Get());
}

// Adds a line part over the roof ring that refers to the existing roof block for its vertices and
// brings an index block of its own. It has to run after the roof mesh was emitted into the same
// geometry.
void BuildingMeshBuilder::EmitCornerEdges(int32_t roof_block, uint32_t roof_count, BuildingGeometry* geometry) {
  std::vector<uint32_t> indices;
  uint32_t first = 0;
  // Ring by ring: a ring's last point joins its first.
  for (uint32_t size : RingSizes(OutlineRings(), &BuildingOutlineRing::base_count, roof_count)) {
    for (uint32_t k = 0; k < size; ++k) {
      const uint32_t i = first + k;
      const uint32_t j = first + (k + 1) % size;
      const bool fi = i < outline_.roof_flags.size() && outline_.roof_flags[i] != 0;
      const bool fj = j < outline_.roof_flags.size() && outline_.roof_flags[j] != 0;
      // Sides with both ends flagged get no line. A point past the end of the flag list counts as
      // not flagged.
      if (fi && fj) continue;
      indices.insert(indices.end(), {i, j});
    }
    first += size;
  }
  uint32_t index_bytes = 0;
  std::unique_ptr<uint8_t[]> index_block = IndexBlock(indices, &index_bytes);
  // The roof block holds at least the roof ring's vertices; its vertex count
  // is what its position element covers.
  uint32_t vertex_count = roof_count;
  // In sharp-roof mode the block holds more vertices than the ring, and the normals start behind
  // all of them. With 10 ring vertices and 3 appended ones the count must be 13, which puts the
  // normals at byte 156; using 10 would read positions as normals.
  for (const BuildingPrimitive& p : geometry->primitives()) {
    const BuildingLayoutElement* pos = p.Find(kBuildingKeyPosition);
    if (pos != nullptr && pos->block == roof_block && pos->stride > 0) {
      vertex_count = static_cast<uint32_t>(pos->length) / static_cast<uint32_t>(pos->stride);
    }
  }
  BuildingPrimitive part;
  part.elements.push_back(
      Element(roof_block, kFloat3Bytes, 0, vertex_count * kFloat3Bytes, kBuildingKeyPosition, kBuildingFormatFloat3));
  part.elements.push_back(Element(roof_block, kFloat3Bytes, vertex_count * kFloat3Bytes, vertex_count * kFloat3Bytes,
                                  kBuildingKeyNormal, kBuildingFormatFloat3));
  part.elements.push_back(
      Element(geometry->NextBlock(), kIndexBytes, 0, index_bytes, kBuildingKeyIndex, kBuildingFormatIndex32));
  part.mode = kBuildingModeLines;
  part.count = static_cast<int32_t>(index_bytes / kLineIndexBytes);
  part.part = kBuildingPartEdgeLines;
  // The index element above already names the next block number, so no other block may be added
  // between reading that number and the AddBlock below.
  geometry->primitives().push_back(std::move(part));
  geometry->AddBlock(kBuildingBlockIndex, std::move(index_block), index_bytes);
}

// Adds a part with an index element and no vertex elements. The indexes count in the vertices of
// the primary's wall or roof block, so they mean nothing without that block. An empty list still
// adds a part, with a count of 0.
void BuildingMeshBuilder::EmitIndexPart(const std::vector<uint32_t>& indices, int32_t mode, int32_t part,
                                        BuildingGeometry* geometry) {
  uint32_t index_bytes = 0;
  std::unique_ptr<uint8_t[]> index_block = IndexBlock(indices, &index_bytes);
  BuildingPrimitive primitive;
  primitive.elements.push_back(
      Element(geometry->NextBlock(), kIndexBytes, 0, index_bytes, kBuildingKeyIndex, kBuildingFormatIndex32));
  primitive.mode = mode;
  // The count is in lines or triangles, not indexes: 24 indexes are 12 lines or 8 triangles.
  primitive.count =
      static_cast<int32_t>(index_bytes / (mode == kBuildingModeLines ? kLineIndexBytes : kTriangleIndexBytes));
  primitive.part = part;
  geometry->primitives().push_back(std::move(primitive));
  geometry->AddBlock(kBuildingBlockIndex, std::move(index_block), index_bytes);
}

void BuildingMeshBuilder::EmitTexturedMesh(uint32_t vertex_count, std::unique_ptr<uint8_t[]> vertices,
                                           uint32_t vertex_bytes, std::unique_ptr<uint8_t[]> indices,
                                           uint32_t index_bytes, int32_t part, BuildingGeometry* geometry) {
  // The order and sizes here describe how BuildWalls packs its block, so a change to one needs the
  // same change to the other.
  static constexpr PlanarStream kStreams[] = {{kBuildingKeyPosition, kBuildingFormatFloat3, kFloat3Bytes},
                                              {kBuildingKeyNormal, kBuildingFormatFloat3, kFloat3Bytes},
                                              {kBuildingKeyTexCoord, kBuildingFormatFloat2, kFloat2Bytes}};
  EmitPlanarTriangles(kStreams, 3, vertex_count, std::move(vertices), vertex_bytes, std::move(indices), index_bytes,
                      part, geometry);
}

// Emits a mesh with positions followed by normals, the packing that the roofs, trims and plain
// walls use. BuildRoof takes the result as the number of the vertex block, to attach edge lines to
// it.
int32_t BuildingMeshBuilder::EmitMesh(uint32_t vertex_count, std::unique_ptr<uint8_t[]> vertices, uint32_t vertex_bytes,
                                      std::unique_ptr<uint8_t[]> indices, uint32_t index_bytes, int32_t part,
                                      BuildingGeometry* geometry) {
  static constexpr PlanarStream kStreams[] = {{kBuildingKeyPosition, kBuildingFormatFloat3, kFloat3Bytes},
                                              {kBuildingKeyNormal, kBuildingFormatFloat3, kFloat3Bytes}};
  return EmitPlanarTriangles(kStreams, 2, vertex_count, std::move(vertices), vertex_bytes, std::move(indices),
                             index_bytes, part, geometry);
}

}  // namespace maco
