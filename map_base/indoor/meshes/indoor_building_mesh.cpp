/*
 * Turns a closed ring of points into roof vertices, wall vertices and 16-bit index lists for fill,
 * walls and outline. BuildWalls and BuildWallIndexes never exchange data: they agree only because
 * both follow StartsStrip and CountWallVertices, so they need the same hidden edges and normals.
 * Roof and walls are separate vertex regions, each with its own index base, which Clone subtracts
 * again. The line and wall index arrays are allocated in the constructor with room for one pass
 * over the ring.
 */
#include "map_base/indoor/meshes/indoor_building_mesh.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "map_base/indoor/indoor_constants.h"
#include "platform/log.h"
#include "render/math/math.h"

namespace maco {

namespace {

// Copies `count` elements of `source` into a new array (null for none).
template <typename T>
std::unique_ptr<T[]> CopyArray(const T* source, size_t count) {
  // Null stands for an empty array, so callers can test the pointer and reset their count. The
  // copy is bytewise, so T must be trivially copyable.
  if (source == nullptr || count == 0) return nullptr;
  std::unique_ptr<T[]> out(new T[count]);
  memcpy(out.get(), source, count * sizeof(T));
  return out;
}

// Writes the two wall vertices of a pair at point p: at the point's own
// height and at the wall height h.
void EmitPair(float* out, const float* p, float texture, float h, float nx, float ny) {
  // The two vertices differ only in z; the bottom one carries the wall height h as well.
  const float bottom[kIndoorWallFloats] = {p[0], p[1], p[2], texture, h, nx, ny};
  const float top[kIndoorWallFloats] = {p[0], p[1], h, texture, h, nx, ny};
  memcpy(out, bottom, sizeof(bottom));
  memcpy(out + kIndoorWallFloats, top, sizeof(top));
}

// The texture counter after an edge of `length` from counter `texture`:
// floor(q + 0.5) with q = (64 texture + length) / 64 in single precision.
// False when that is no 32-bit integer (a length that is NaN, infinite or
// carries the counter past 2^31).
bool NextWallTexture(int32_t texture, float length, int32_t* next) {
  // From counter 2, an edge of length 100 gives q = 228 / 64 = 3.5625 and a next counter of 4. An
  // edge of length 20 gives 2.3125 and leaves the counter at 2.
  const float q = (kIndoorWallTextureLength * static_cast<float>(texture) + length) * (1.0f / kIndoorWallTextureLength);
  // Kept as a double until its range is checked, because converting an out-of-range value to
  // int32_t is undefined.
  const double rounded = floor(static_cast<double>(q) + 0.5);
  // NaN fails both comparisons.
  if (!(rounded >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
    return false;
  }
  *next = static_cast<int32_t>(rounded);
  return true;
}

// Length in the xy plane; z is ignored. The modulo closes the ring: with 4 points, edge 3 runs
// from point 3 to point 0.
float EdgeLength(const float* points, uint32_t i, uint32_t n) {
  const float* pi = points + static_cast<size_t>(i) * 3;
  const float* pj = points + static_cast<size_t>((i + 1) % n) * 3;
  const float dx = pj[0] - pi[0];
  const float dy = pj[1] - pi[1];
  return sqrtf(dx * dx + dy * dy);
}

// Whether the walls of the ring can be built: every coordinate and the
// height finite, and the texture counter a 32-bit integer along all edges.
bool WallsBuildable(uint32_t n, const float* points, float h) {
  if (!std::isfinite(h)) return false;
  for (size_t k = 0; k < static_cast<size_t>(n) * 3; ++k) {
    if (!std::isfinite(points[k])) return false;
  }
  // A dry run of the counter that BuildWalls repeats later. Finite points are not enough, since
  // the difference or square of large coordinates can still become infinite.
  int32_t texture = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (!NextWallTexture(texture, EdgeLength(points, i, n), &texture)) return false;
  }
  return true;
}

}  // namespace

// --- hidden edges ----------------------------------------------------------------------

IndoorHiddenEdges::IndoorHiddenEdges(uint32_t point_count) : bits_(point_count, false) {}

bool IndoorHiddenEdges::Hide(uint32_t i) {
  if (i >= bits_.size()) return false;
  bits_[i] = true;
  return true;
}

// --- mesh ------------------------------------------------------------------------------

IndoorBuildingMesh::IndoorBuildingMesh(uint32_t point_count, uint64_t id) : id_(id), point_count_(point_count) {
  // Without points both arrays stay null, which BuildLines and BuildWallIndexes test before
  // writing.
  if (point_count_ >= 1) {
    const size_t walls = static_cast<size_t>(point_count_) * kIndexesPerWallQuad;
    const size_t lines = static_cast<size_t>(point_count_) * kIndexesPerSegment;
    second_indexes_.reset(new uint16_t[walls]());
    line_indexes_.reset(new uint16_t[lines]());
  }
}

IndoorBuildingMesh::~IndoorBuildingMesh() = default;

// A normal with x and y both near zero, such as (0, 0, 1), marks a hard corner; its z is not read.
// Without normals every corner is hard.
bool IndoorBuildingMesh::IsHardCorner(const float* normals, uint32_t i) {
  if (normals == nullptr) return true;
  const float* n = normals + static_cast<size_t>(i) * 3;
  return fabsf(n[0]) <= kIndoorHardCornerEpsilon && fabsf(n[1]) <= kIndoorHardCornerEpsilon;
}

// Edge 0 has no earlier edge whose end pair it could share. Any other edge shares that pair unless
// its first point is hard or the edge itself is hidden.
bool IndoorBuildingMesh::StartsStrip(uint32_t i, const IndoorHiddenEdges& hidden, const float* normals) {
  return i == 0 || hidden.IsHidden(i) || IsHardCorner(normals, i);
}

void IndoorBuildingMesh::SetFillIndexes(uint32_t triangle_count, const uint16_t* indexes) {
  fill_count_ = triangle_count * kIndexesPerTriangle;
  fill_indexes_ = CopyArray(indexes, fill_count_);
  // Keeps the count at 0 when nothing was copied, so it never promises indexes that are not there.
  if (!fill_indexes_) fill_count_ = 0;
}

bool IndoorBuildingMesh::BuildLines(uint32_t base, const float* /*points*/, const IndoorHiddenEdges& hidden) {
  const uint32_t n = point_count_;
  if (n < 1 || !line_indexes_ || hidden.PointCount() != n) return false;
  // The sum is taken in 64 bits so that a large base cannot wrap around and pass the test.
  if (uint64_t{base} + n - 1 > kIndoorMaxIndex16) return false;
  for (uint32_t i = 0; i < n; ++i) {
    // A hidden edge leaves no gap in the array. With base 10, four points and edge 1 hidden, the
    // list is 10 11, 12 13, 13 10.
    if (hidden.IsHidden(i)) continue;
    line_indexes_[line_count_++] = static_cast<uint16_t>(base + i);
    line_indexes_[line_count_++] = static_cast<uint16_t>(base + (i + 1) % n);
  }
  return true;
}

// Must match the pairs that BuildWalls emits, as it sizes their array. With normals, a square with
// no hidden edges takes 4 + 2 + 2 + 2 - 2 = 8 vertices when all points are smooth and 16 when all
// are hard. A hidden edge still gets its wall; it only breaks the strip.
uint32_t IndoorBuildingMesh::CountWallVertices(const IndoorHiddenEdges& hidden, const float* normals) const {
  const uint32_t n = point_count_;
  if (normals == nullptr) return n * kIndoorWallVerticesPerEdge;
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    count += StartsStrip(i, hidden, normals) ? kIndoorWallVerticesPerEdge : kIndoorWallVerticesPerPair;
    // The strip closes onto its first pair.
    if (i == n - 1 && !IsHardCorner(normals, 0)) count -= kIndoorWallVerticesPerPair;
  }
  return count;
}

bool IndoorBuildingMesh::BuildWalls(uint32_t n, const float* points, const IndoorHiddenEdges& hidden,
                                    const float* normals, float h) {
  if (n < 1 || n != point_count_ || points == nullptr || hidden.PointCount() != n) return false;
  // Checked before any member changes, so a refused ring leaves the mesh as it was.
  if (!WallsBuildable(n, points, h)) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                       "indoor walls: %u points with a coordinate, height or length out of range", n);
    return false;
  }
  const uint32_t walls = CountWallVertices(hidden, normals);
  first_count_ = n;
  second_count_ = walls;
  vertex_count_ = n + walls;
  first_stride_ = kIndoorRoofStride;
  second_stride_ = kIndoorWallStride;

  // Roof: the points raised to h; the box covers the points and the raised
  // points.
  first_vertices_.reset(new float[static_cast<size_t>(n) * 3]);
  memcpy(first_vertices_.get(), points, static_cast<size_t>(n) * 3 * sizeof(float));
  // Starts from the first point, because a box starting at zero would stretch to the origin.
  for (int axis = 0; axis < 3; ++axis) {
    box_.max[axis] = points[axis];
    box_.min[axis] = points[axis];
  }
  for (uint32_t i = 0; i < n; ++i) {
    float* v = first_vertices_.get() + static_cast<size_t>(i) * 3;
    // The minimum is taken while v still holds the point's own z, the maximum after z has become
    // h. Taking the minimum later would miss points lower than the first one. Points at z 0 with h
    // 300 give a z range of 0 to 300.
    for (int axis = 0; axis < 3; ++axis) box_.min[axis] = std::min(box_.min[axis], v[axis]);
    v[2] = h;
    for (int axis = 0; axis < 3; ++axis) box_.max[axis] = std::max(box_.max[axis], v[axis]);
  }
  height_ = h;

  // Walls.
  second_vertices_.reset(new float[static_cast<size_t>(walls) * kIndoorWallFloats]());
  float* out = second_vertices_.get();
  const float* const out_end = out + static_cast<size_t>(walls) * kIndoorWallFloats;
  // Each call writes one pair, bottom then top, and moves on by 14 floats. The index builder
  // relies on this order.
  const auto emit = [&out, out_end, walls, h](const float* p, float texture, float nx, float ny) {
    if (out + kIndoorWallVerticesPerPair * kIndoorWallFloats > out_end) {
      // The count above and the emission follow the same rule.
      platform::LogPrint(platform::kLogFatal, platform::kMapcoreLogTag, "indoor walls: more than %u vertices", walls);
      abort();
    }
    EmitPair(out, p, texture, h, nx, ny);
    out += kIndoorWallVerticesPerPair * kIndoorWallFloats;
  };
  int32_t texture = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t j = (i + 1) % n;
    const float* pi = points + static_cast<size_t>(i) * 3;
    const float* pj = points + static_cast<size_t>(j) * 3;
    const float dx = pj[0] - pi[0];
    const float dy = pj[1] - pi[1];
    int32_t next = texture;
    if (!NextWallTexture(texture, EdgeLength(points, i, n), &next)) {
      // WallsBuildable walked the same edges.
      platform::LogPrint(platform::kLogFatal, platform::kMapcoreLogTag, "indoor walls: texture counter of edge %u", i);
      abort();
    }
    // The edge direction turned a quarter to its left: an edge along +x gets a normal along +y.
    vitrel::Vector3f face(-dy, dx, 0.0f);
    vitrel::Vector3f::Normalize(face);
    const float vi = static_cast<float>(texture);
    const float vj = static_cast<float>(next);
    // Every edge gets four vertices of its own with its face normal, so neighbouring walls share
    // nothing.
    if (normals == nullptr) {
      emit(pi, vi, face.x, face.y);
      emit(pj, vj, face.x, face.y);
    } else {
      // With point 0 smooth, the last edge ends on the pair that edge 0 emitted, so no end pair is
      // written; CountWallVertices subtracts the same pair.
      const bool last_closes = i == n - 1 && !IsHardCorner(normals, 0);
      if (StartsStrip(i, hidden, normals)) {
        // A hard point takes the face normal of the edge being emitted, so its two pairs differ
        // and the corner looks sharp. A smooth point takes its own normal for both sides.
        const bool hard_i = IsHardCorner(normals, i);
        emit(pi, vi, hard_i ? face.x : normals[i * 3], hard_i ? face.y : normals[i * 3 + 1]);
      }
      if (!last_closes) {
        const bool hard_j = IsHardCorner(normals, j);
        emit(pj, vj, hard_j ? face.x : normals[j * 3], hard_j ? face.y : normals[j * 3 + 1]);
      }
    }
    // The end counter of this edge is the start counter of the next, which keeps the texture
    // running along the wall.
    texture = next;
  }
  return true;
}

bool IndoorBuildingMesh::BuildWallIndexes(uint32_t base, uint32_t n, const float* normals,
                                          const IndoorHiddenEdges& hidden) {
  if (n < 1 || n != point_count_ || !second_indexes_ || hidden.PointCount() != n) return false;
  // Counted afresh from the arguments, not read from BuildWalls, so different hidden edges or
  // normals here would give indexes that miss the stored vertices.
  const uint32_t walls = CountWallVertices(hidden, normals);
  if (walls == 0 || uint64_t{base} + walls - 1 > kIndoorMaxIndex16) return false;
  uint16_t* out = second_indexes_.get() + second_index_count_;
  // Takes the start pair (a, b) and the end pair (c, d), each bottom then top. The triangles a b c
  // and c b d share the diagonal and wind the same way.
  const auto quad = [&out](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint16_t values[kIndexesPerWallQuad] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                                                  static_cast<uint16_t>(c), static_cast<uint16_t>(c),
                                                  static_cast<uint16_t>(b), static_cast<uint16_t>(d)};
    memcpy(out, values, sizeof(values));
    out += kIndexesPerWallQuad;
  };
  // The array holds one set of quads.
  if (second_index_count_ != 0) return false;
  if (normals == nullptr) {
    for (uint32_t edge = 0; edge < n; ++edge) {
      const uint32_t e = base + kIndoorWallVerticesPerEdge * edge;
      quad(e, e + 1, e + 2, e + 3);
    }
  } else {
    // c is the offset of the current edge's first pair and i the number of the next edge. For a
    // square where only point 2 is hard and no edge is hidden, the quads start at 0, 2, 6 and 8,
    // and the last one ends on vertices 0 and 1: 10 vertices in all.
    uint32_t c = 0;
    for (uint32_t i = 1; i <= n; ++i) {
      if (i == n && !IsHardCorner(normals, 0)) {
        quad(base + c, base + c + 1, base, base + 1);
        c += kIndoorWallVerticesPerPair;
        continue;
      }
      quad(base + c, base + c + 1, base + c + 2, base + c + 3);
      // The next edge's first pair: a new one where a strip starts, else
      // the end pair of this edge.
      c += (i < n && StartsStrip(i, hidden, normals)) ? kIndoorWallVerticesPerEdge : kIndoorWallVerticesPerPair;
    }
  }
  // Each edge gives exactly one quad, hidden or not, so the array is always filled completely.
  second_index_count_ += n * kIndexesPerWallQuad;
  return true;
}

void IndoorBuildingMesh::SetExtraPoints(const float* points, uint32_t n) {
  // The copy is made before the old array is freed, so the mesh's own extra points may be passed
  // in. A null array or n = 0 clears them.
  extra_points_ = CopyArray(points, static_cast<size_t>(n) * 3);
  extra_count_ = extra_points_ ? n : 0;
}

std::unique_ptr<IndoorBuildingMesh> IndoorBuildingMesh::Clone() const {
  std::unique_ptr<IndoorBuildingMesh> copy(new IndoorBuildingMesh(point_count_, id_));
  copy->vertex_count_ = vertex_count_;
  copy->second_count_ = second_count_;
  copy->first_count_ = first_count_;
  copy->second_stride_ = second_stride_;
  copy->first_stride_ = first_stride_;
  if (first_vertices_) copy->first_vertices_ = CopyArray(first_vertices_.get(), static_cast<size_t>(first_count_) * 3);
  copy->second_vertices_ = CopyArray(second_vertices_.get(), static_cast<size_t>(second_count_) * kIndoorWallFloats);
  copy->box_ = box_;
  copy->height_ = height_;
  copy->extra_points_ = CopyArray(extra_points_.get(), static_cast<size_t>(extra_count_) * 3);
  copy->extra_count_ = copy->extra_points_ ? extra_count_ : 0;
  copy->trailing_value_ = trailing_value_;
  copy->trailing_flag_ = trailing_flag_;
  copy->trailing_float_ = trailing_float_;

  // Indexes from 0: the roof and the lines count from the first-region base
  // (the second-region base when there is no roof), the walls from the
  // second-region base.
  const uint32_t roof_base = first_vertices_ ? first_base_ : second_base_;
  // Allocates the full capacity and zeroes what lies beyond count, as the constructor does.
  // Indexes 100, 101, 102 with base 100 become 0, 1, 2. This holds only if SetBases was given the
  // bases that the indexes were built with.
  const auto rebased = [](const uint16_t* source, uint32_t count, uint32_t base, size_t capacity) {
    std::unique_ptr<uint16_t[]> out;
    if (source == nullptr || capacity == 0) return out;
    out.reset(new uint16_t[capacity]());
    for (uint32_t i = 0; i < count && i < capacity; ++i) out[i] = static_cast<uint16_t>(source[i] - base);
    return out;
  };
  copy->fill_count_ = fill_count_;
  copy->fill_indexes_ = rebased(fill_indexes_.get(), fill_count_, roof_base, fill_count_);
  copy->line_count_ = line_count_;
  if (line_indexes_) {
    copy->line_indexes_ =
        rebased(line_indexes_.get(), line_count_, roof_base, static_cast<size_t>(point_count_) * kIndexesPerSegment);
  }
  copy->second_index_count_ = second_index_count_;
  if (second_indexes_) {
    copy->second_indexes_ = rebased(second_indexes_.get(), second_index_count_, second_base_,
                                    static_cast<size_t>(point_count_) * kIndexesPerWallQuad);
  }
  return copy;
}

}  // namespace maco
