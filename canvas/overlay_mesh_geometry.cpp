/*
 * Turns lists of world points into vertex and index bytes with draw parts that describe them. A
 * strategy's build cuts the points into contours by the context's counts, makes triangles in
 * coordinates relative to the context's origin, and hands the arrays to AppendMeshChunk, which
 * checks the size and appends the part with its chunks. The two image quads take a fixed record
 * instead of contours and ignore the context. Strategies keep their scratch arrays as members
 * between builds, so one object can't run two builds at once.
 */
#include "canvas/overlay_mesh_geometry.h"

#include <math.h>
#include <string.h>

#include <atomic>

#include "render/geometry/vector_path.h"

namespace canvas_2d {
namespace {

// The empty box is inverted, minimum above maximum, so the first point within this range replaces
// all four sides.
constexpr double kMeshEmptyMin = 2147483647.0;
constexpr double kMeshEmptyMax = -2147483647.0;
constexpr double kMeshZeroLength = 1e-8;
constexpr uint32_t kMeshIndexBytes = 2;
constexpr uint32_t kMeshTriangleIndexBytes = 3 * kMeshIndexBytes;
constexpr size_t kMeshPositionFloats = 3;
constexpr size_t kMeshPositionUvFloats = 5;
constexpr size_t kMeshPositionBytes = kMeshPositionFloats * sizeof(float);

struct MeshFormatRow {
  uint32_t code;
  uint32_t stride;
  // Largest accepted vertex block in bytes. For 12-byte positions, 65,535 vertices take 786,420
  // bytes and fit under 786,431, while 65,536 take 786,432 and do not.
  size_t limit;
  // Attributes besides the position: (key, offset, format); key 0 ends.
  MeshAttribute extra[2];
};

// Each limit is the size of 65,536 vertices less one byte.
const MeshFormatRow kMeshFormats[] = {
    {kMeshFormatPosition, 12, 0xBFFFF, {}},
    {kMeshFormatPositionUv, 20, 0x13FFFF, {{0, 12, 0, kMeshKeyTexcoord, kMeshElementFloat2, 0}}},
    {kMeshFormatPositionExtraUv,
     32,
     0x1FFFFF,
     {{0, 12, 0, kMeshKeyExtra, kMeshElementFloat3, 0}, {0, 24, 0, kMeshKeyTexcoord, kMeshElementFloat2, 0}}},
};

const MeshFormatRow* FindMeshFormat(uint32_t code) {
  for (const MeshFormatRow& row : kMeshFormats) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

double PointDistance(const MeshPoint& a, const MeshPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return sqrt(dx * dx + dy * dy + dz * dz);
}

// Sums the segments between neighbouring points of one rail; a rail of no points or one point has
// length 0.
double MeshRailLength(const std::vector<MeshPoint>& p, size_t first, size_t count) {
  double length = 0.0;
  for (size_t i = first + 1; i < first + count; ++i) length += PointDistance(p[i - 1], p[i]);
  return length;
}

// Narrowing wraps values above 65,535, for example 70,000 to 4,464. The ribbon relies on
// AppendMeshChunk to drop the vertex block in that case.
void PushMeshTriangle(std::vector<uint16_t>* out, size_t a, size_t b, size_t c) {
  out->push_back(static_cast<uint16_t>(a));
  out->push_back(static_cast<uint16_t>(b));
  out->push_back(static_cast<uint16_t>(c));
}

const double* MeshZeroRect() {
  // Constant-initialised: no run-time initialisation to race on.
  static const double kZero[4] = {0, 0, 0, 0};
  return kZero;
}

}  // namespace

void MeshDrawPart::addAttribute(const MeshAttribute& attribute) {
  attributes.push_back(attribute);
  // Attributes pushed straight into the vector would be missing from the mask. A part with
  // position, texture coordinates and 16-bit indexes ends with 0x10000101.
  keyMask |= attribute.key;
}

const MeshAttribute* MeshDrawPart::find(int32_t key) const {
  for (const MeshAttribute& a : attributes) {
    if (a.key == key) return &a;
  }
  return nullptr;
}

uint64_t MeshData::nextRevision() {
  // Process-wide, so that no two meshes share a revision and an upload kept
  // for one mesh is never taken for another.
  static std::atomic<uint64_t> next{1};
  // Relaxed order is enough because only the uniqueness of the number matters; no other data is
  // published through it.
  return next.fetch_add(1, std::memory_order_relaxed);
}

void MeshData::clear() {
  chunks_.clear();
  parts_.clear();
  revision_ = nextRevision();
}

void MeshData::appendPart(MeshDrawPart part) {
  parts_.push_back(std::move(part));
  revision_ = nextRevision();
}

void MeshData::appendChunk(int32_t kind, const void* bytes, size_t size) {
  MeshChunk chunk;
  chunk.kind = kind;
  // Null or empty input still adds a chunk, without bytes. Draw parts name chunks by position, so
  // skipping one would shift every later reference.
  if (bytes != nullptr && size > 0) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    chunk.bytes.assign(b, b + size);
  }
  chunks_.push_back(std::move(chunk));
  revision_ = nextRevision();
}

size_t MeshData::bytesOf(int32_t kind) const {
  size_t total = 0;
  for (const MeshChunk& c : chunks_) {
    if (c.kind == kind) total += c.bytes.size();
  }
  return total;
}

void AppendMeshChunk(uint32_t format, const void* vertices, size_t vertexBytes, const void* indexes, size_t indexBytes,
                     int32_t finalValue, MeshData* mesh) {
  if (mesh == nullptr || format == 0) return;
  const MeshFormatRow* row = FindMeshFormat(format);
  // Refusal comes before anything is appended, so a dropped block leaves the mesh and its revision
  // as they were.
  if (row == nullptr || vertexBytes > row->limit) return;
  // The part is built before its chunks exist: k is the position the vertex chunk will take and k
  // + 1 that of the index chunk. The appends at the end must keep that order, with nothing in
  // between.
  const int32_t k = static_cast<int32_t>(mesh->chunks().size());
  MeshDrawPart part;
  part.addAttribute({k, 0, static_cast<uint32_t>(vertexBytes), kMeshKeyPosition, kMeshElementFloat3, row->stride});
  for (const MeshAttribute& extra : row->extra) {
    if (extra.key == 0) break;
    part.addAttribute({k, extra.offset, static_cast<uint32_t>(vertexBytes), extra.key, extra.format, row->stride});
  }
  part.addAttribute({k + 1, 0, static_cast<uint32_t>(indexBytes), kMeshKeyIndex, kMeshElementIndex16, kMeshIndexBytes});
  part.primitive = kMeshPrimitiveTriangles;
  // Six 16-bit indexes are 12 bytes, which makes 12 / 6 = 2 triangles; an incomplete last triangle
  // is not counted.
  part.primitiveCount = static_cast<int32_t>(indexBytes / kMeshTriangleIndexBytes);
  part.finalValue = finalValue;
  mesh->appendPart(std::move(part));
  mesh->appendChunk(kMeshChunkVertices, vertices, vertexBytes);
  mesh->appendChunk(kMeshChunkIndexes, indexes, indexBytes);
}

bool ExtractMeshArrays(const MeshData& mesh, std::vector<float>* positions, std::vector<uint16_t>* indexes) {
  if (positions == nullptr || indexes == nullptr) return false;
  for (const MeshChunk& c : mesh.chunks()) {
    if (c.kind == kMeshChunkVertices) {
      // Counts floats of whole 12-byte positions only: 40 bytes give 3 positions, so 9 floats, and
      // the last 4 bytes are ignored.
      const size_t whole = c.bytes.size() / kMeshPositionBytes * kMeshPositionFloats;
      const size_t at = positions->size();
      positions->resize(at + whole);
      if (whole > 0) memcpy(positions->data() + at, c.bytes.data(), whole * sizeof(float));
    } else if (c.kind == kMeshChunkIndexes) {
      const size_t whole = c.bytes.size() / kMeshIndexBytes;
      const size_t at = indexes->size();
      indexes->resize(at + whole);
      if (whole > 0) memcpy(indexes->data() + at, c.bytes.data(), whole * kMeshIndexBytes);
    }
  }
  // Both outputs are appended to, so values the caller left in them count towards this result.
  return !positions->empty() && !indexes->empty();
}

// Walks both rails at once, with i on rail A and j on rail B, and adds one triangle for each step
// along either rail. Two non-empty rails give a + b - 2 triangles. The output is cleared only
// after the arguments pass, so a refused call leaves it untouched.
bool StitchRails(const std::vector<MeshPoint>& points, int32_t a, int32_t b, std::vector<uint16_t>* out) {
  if (out == nullptr || a < 0 || b < 0) return false;
  const size_t n = points.size();
  // The counts are widened before they are added, so two large values can't overflow 32-bit signed
  // arithmetic.
  if (n < 3 || static_cast<size_t>(a) + static_cast<size_t>(b) > n) return false;
  out->clear();
  const size_t ua = static_cast<size_t>(a), ub = static_cast<size_t>(b);
  const double la = MeshRailLength(points, 0, ua), lb = MeshRailLength(points, ua, ub);
  size_t i = 0, j = 0;
  double ta = 0.0, tb = 0.0;
  // The next segment's share of its rail's length. A rail of almost no length counts as 0, which
  // avoids dividing by zero when its points coincide.
  auto step = [&](size_t first, size_t at, double length) {
    return fabs(length) <= kMeshZeroLength ? 0.0 : PointDistance(points[first + at], points[first + at + 1]) / length;
  };
  while (i + 1 < ua && j + 1 < ub) {
    const double da = step(0, i, la), db = step(ua, j, lb);
    // Advances the rail whose next segment has its midpoint earlier; a tie goes to B. With A at 0,
    // 1, 2 and B at 0, 2 along a line, A's midpoint 0.25 beats B's 0.5, giving triangle 0, 3, 1.
    // Then B's 0.5 beats A's 0.75, giving 1, 3, 4, and the tail adds 1, 4, 2.
    if (tb + db / 2 <= ta + da / 2) {
      PushMeshTriangle(out, i, ua + j, ua + j + 1);
      ++j;
      tb += db;
    } else {
      PushMeshTriangle(out, i, ua + j, i + 1);
      ++i;
      ta += da;
    }
  }
  // One rail has reached its last point, so at most one of these loops runs; it fans the rest of
  // the other rail around that point.
  for (; j + 1 < ub; ++j) PushMeshTriangle(out, i, ua + j, ua + j + 1);
  for (; i + 1 < ua; ++i) PushMeshTriangle(out, i, ua + j, i + 1);
  return !out->empty();
}

const double* MeshGeometry::bounds() const { return bounds_; }

void MeshGeometry::resetBounds() {
  bounds_[0] = bounds_[1] = kMeshEmptyMin;
  bounds_[2] = bounds_[3] = kMeshEmptyMax;
}

// Four separate tests rather than else branches, since the first point after resetBounds must set
// both a minimum and a maximum.
void MeshGeometry::growBounds(double x, double y) {
  if (x < bounds_[0]) bounds_[0] = x;
  if (y < bounds_[1]) bounds_[1] = y;
  if (x > bounds_[2]) bounds_[2] = x;
  if (y > bounds_[3]) bounds_[3] = y;
}

PathFillGeometry::PathFillGeometry() : path_(VectorPathBuilder::create()) {
  path_->setLineJoin(vitrel::kLineJoinRound);
}
PathFillGeometry::~PathFillGeometry() = default;

void PathFillGeometry::reset() { path_->reset(); }

// Feeds one contour to the shared path builder and repacks its output into vertices_ and indexes_,
// which hold only the latest contour. Both are empty whenever it returns false.
bool PathFillGeometry::tessellate(const MeshBuildContext& context, const std::vector<MeshPoint>& points, size_t s,
                                  size_t e, const PathTextureBox& box, bool textured) {
  vertices_.clear();
  indexes_.clear();
  // Rejects an empty contour and one whose count runs past the points, before any point is read.
  if (s >= points.size() || e > points.size() || e <= s) return false;
  path_->reset();
  path_->beginPath();
  for (size_t i = s; i < e; ++i) {
    const MeshPoint& p = points[i];
    // Bounds take the world coordinates, before the origin is subtracted, and grow even if the
    // fill then yields no triangles.
    growBounds(p.x, p.y);
    // Subtracting in double before narrowing keeps detail far from zero. With origin 16,777,216, x
    // = 16,777,217.25 becomes exactly 1.25, whereas as a float it would first round to 16,777,218.
    const float x = static_cast<float>(p.x - context.originX);
    const float y = static_cast<float>(p.y - context.originY);
    if (i == s) {
      path_->moveTo(x, y);
    } else {
      path_->lineTo(x, y);
    }
  }
  fill_vertices_.clear();
  fill_indexes_.clear();
  path_->buildTriangleMesh(nullptr, nullptr, &fill_vertices_, &fill_indexes_, box, vitrel::kPathBuildFill, true);
  const size_t count = fill_vertices_.size() / kPathVertexFloats;
  if (count == 0 || fill_indexes_.empty()) return false;
  const size_t floats = textured ? kMeshPositionUvFloats : kMeshPositionFloats;
  vertices_.resize(count * floats);
  for (size_t v = 0; v < count; ++v) {
    const float* in = &fill_vertices_[v * kPathVertexFloats];
    float* o = &vertices_[v * floats];
    o[0] = in[0];
    o[1] = in[1];
    o[2] = 0.0f;
    if (textured) {
      // Elements 4 and 5 of a path vertex are its texture coordinates; the untextured form drops
      // them.
      o[3] = in[4];
      o[4] = in[5];
    }
  }
  indexes_.resize(fill_indexes_.size());
  // An index above 65,535 would wrap here, but so many vertices also exceed the format's limit, so
  // the block is never appended.
  for (size_t k = 0; k < fill_indexes_.size(); ++k) indexes_[k] = static_cast<uint16_t>(fill_indexes_[k]);
  return true;
}

// Contours are tessellated one at a time so that nested ones don't cut holes in each other. With
// counts 4 and 3, the first takes points 0 to 3 and the second 4 to 6.
void PathFillGeometry::build(const MeshBuildContext* context, const std::vector<MeshPoint>& points, MeshData* mesh) {
  if (context == nullptr || mesh == nullptr || points.empty() || context->counts == nullptr) return;
  resetBounds();
  merged_vertices_.clear();
  merged_indexes_.clear();
  size_t s = 0;
  uint32_t base = 0;
  for (int32_t count : *context->counts) {
    // A negative count is taken as an empty contour, so the start never moves backwards.
    const size_t e = s + static_cast<size_t>(count < 0 ? 0 : count);
    if (tessellate(*context, points, s, e, PathTextureBox(), false)) {
      merged_vertices_.insert(merged_vertices_.end(), vertices_.begin(), vertices_.end());
      for (uint16_t index : indexes_) merged_indexes_.push_back(static_cast<uint16_t>(index + base));
      // Counts the vertices the tessellator produced, not the input points, because the next
      // contour's indexes start again at 0 and must be shifted past them.
      base += static_cast<uint32_t>(vertices_.size() / kMeshPositionFloats);
    }
    // Advances even when the contour gave no triangles; otherwise later contours would read the
    // wrong points.
    s = e;
  }
  // A merged block past 16 bits of vertices is dropped by AppendMeshChunk.
  if (!merged_vertices_.empty() && !merged_indexes_.empty()) {
    AppendMeshChunk(kMeshFormatPosition, merged_vertices_.data(), merged_vertices_.size() * sizeof(float),
                    merged_indexes_.data(), merged_indexes_.size() * kMeshIndexBytes, 0, mesh);
  }
}

void TexturedPathFillGeometry::build(const MeshBuildContext* context, const std::vector<MeshPoint>& points,
                                     MeshData* mesh) {
  if (context == nullptr || mesh == nullptr || points.empty() || context->counts == nullptr) return;
  resetBounds();
  const double* t = context->textureBox;
  PathTextureBox box;
  // The box moves into the same origin-relative space as the vertices. An all-zero box means none
  // and must skip the subtraction, or it would turn into a real box at minus the origin.
  if (t[0] != 0.0 || t[1] != 0.0 || t[2] != 0.0 || t[3] != 0.0) {
    box.x0 = t[0] - context->originX;
    box.y0 = t[1] - context->originY;
    box.x1 = t[2] - context->originX;
    box.y1 = t[3] - context->originY;
  }
  size_t s = 0;
  for (int32_t count : *context->counts) {
    const size_t e = s + static_cast<size_t>(count < 0 ? 0 : count);
    if (tessellate(*context, points, s, e, box, true)) {
      // Each contour gets its own part and chunks, so its indexes need no base and the vertex
      // limit applies to each contour alone; one oversized contour doesn't remove the others.
      AppendMeshChunk(kMeshFormatPositionUv, vertices_.data(), vertices_.size() * sizeof(float), indexes_.data(),
                      indexes_.size() * kMeshIndexBytes, 0, mesh);
    }
    s = e;
  }
}

// The first two counts are the lengths of the two rails, stored one after the other in the points;
// further counts are not used. Unlike the fills, the ribbon keeps each point's z.
void RibbonGeometry::build(const MeshBuildContext* context, const std::vector<MeshPoint>& points, MeshData* mesh) {
  if (context == nullptr || mesh == nullptr || points.empty() || context->counts == nullptr ||
      context->counts->size() < 2) {
    return;
  }
  resetBounds();
  relative_.resize(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    growBounds(points[i].x, points[i].y);
    relative_[i] = {points[i].x - context->originX, points[i].y - context->originY, points[i].z};
  }
  if (!StitchRails(relative_, (*context->counts)[0], (*context->counts)[1], &indexes_)) return;
  vertices_.resize(relative_.size() * kMeshPositionFloats);
  // Every point is written, including those past the two rails, so that vertex numbers equal point
  // numbers as StitchRails assumes.
  for (size_t i = 0; i < relative_.size(); ++i) {
    vertices_[i * 3] = static_cast<float>(relative_[i].x);
    vertices_[i * 3 + 1] = static_cast<float>(relative_[i].y);
    vertices_[i * 3 + 2] = static_cast<float>(relative_[i].z);
  }
  if (!vertices_.empty() && !indexes_.empty()) {
    AppendMeshChunk(kMeshFormatPosition, vertices_.data(), vertices_.size() * sizeof(float), indexes_.data(),
                    indexes_.size() * kMeshIndexBytes, 0, mesh);
  }
}

std::vector<MeshPoint> ImageQuadRecord(double x, double y, double w, double h, int32_t version) {
  return {{x, y, 0.0}, {w, h, 0.0}, {static_cast<double>(version), 0.0, 0.0}};
}

// Reads the record made by ImageQuadRecord, of which it needs only the first two points. Position
// 10, 20 and size 30, 40 give corners (10, 20), (40, 20), (10, 60) and (40, 60), the order a strip
// needs to cover the rectangle.
void ImageQuadGeometry::build(const MeshBuildContext*, const std::vector<MeshPoint>& points, MeshData* mesh) {
  if (mesh == nullptr || points.size() < 2) return;
  const float x = static_cast<float>(points[0].x), y = static_cast<float>(points[0].y);
  const float w = static_cast<float>(points[1].x), h = static_cast<float>(points[1].y);
  const float positions[12] = {x, y, 0, x + w, y, 0, x, y + h, 0, x + w, y + h, 0};
  const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  // Positions go to chunk k and texture coordinates to k + 1, so the two appends below must stay
  // in this order. There is no index attribute.
  const int32_t k = static_cast<int32_t>(mesh->chunks().size());
  MeshDrawPart part;
  part.addAttribute({k, 0, sizeof positions, kMeshKeyPosition, kMeshElementFloat3, 12});
  part.addAttribute({k + 1, 0, sizeof uvs, kMeshKeyTexcoord, kMeshElementFloat2, 8});
  part.primitive = kMeshPrimitiveStrip;
  part.primitiveCount = 2;
  part.finalValue = 0;
  mesh->appendPart(std::move(part));
  mesh->appendChunk(kMeshChunkVertices, positions, sizeof positions);
  mesh->appendChunk(kMeshChunkSecondStream, uvs, sizeof uvs);
}

// The quads don't track bounds in build, so they report a zero rectangle rather than their real
// extent.
const double* ImageQuadGeometry::bounds() const { return MeshZeroRect(); }

void IndexedImageQuadGeometry::build(const MeshBuildContext*, const std::vector<MeshPoint>& points, MeshData* mesh) {
  // The third point carries the version code, so this form needs the whole record.
  if (mesh == nullptr || points.size() < 3) return;
  const float x = static_cast<float>(points[0].x), y = static_cast<float>(points[0].y);
  const float w = static_cast<float>(points[1].x), h = static_cast<float>(points[1].y);
  const bool corner = static_cast<int32_t>(points[2].x) == kImageQuadCornerVersion;
  float v[20];
  if (corner) {
    const float q[20] = {x, y, 0, 0, 0, x + w, y, 0, 1, 0, x, y + h, 0, 0, 1, x + w, y + h, 0, 1, 1};
    memcpy(v, q, sizeof v);
  } else {
    // Any other version spans (0, 0) to (w, h) and ignores x and y, leaving placement to the
    // caller. The second texture coordinate is flipped too: 1 at y = 0 and 0 at y = h.
    const float q[20] = {0, 0, 0, 0, 1, w, 0, 0, 1, 1, 0, h, 0, 0, 0, w, h, 0, 1, 0};
    memcpy(v, q, sizeof v);
  }
  // The two triangles share the edge between corners 1 and 2 and wind the same way.
  const uint16_t indexes[6] = {0, 1, 2, 2, 1, 3};
  AppendMeshChunk(kMeshFormatPositionUv, v, sizeof v, indexes, sizeof indexes, 0, mesh);
}

const double* IndexedImageQuadGeometry::bounds() const { return MeshZeroRect(); }

}  // namespace canvas_2d
