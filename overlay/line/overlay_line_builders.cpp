/*
 * Builds triangle meshes for lines: points are collected as strips, fed to a mesh builder, and the
 * result is read back as vertex streams and 16-bit indexes. Settings and moveTo/lineTo come first,
 * then finish, and only then the getters. Two mesh builder subclasses replace the end pieces, one
 * with a flat quad and one with an arrow head. The adapter keeps the points itself, so that a
 * build with too many vertices can be fed again in pieces. The getters then read either the mesh
 * builder's own mesh or the list of split meshes, as m_useSplit says.
 */
#include "overlay/line/overlay_line_builders.h"

#include <math.h>
#include <string.h>

#include "map_base/mesh/mesh_constants.h"

namespace veld {

using vitrel::Vector2f;
using vitrel::Vector3f;

namespace {

// Index pattern of the flat end piece and of the arrow-head quad,
// relative to the first new vertex.
constexpr int32_t kFlatEndPieceIndexes[6] = {0, 1, 2, 1, 3, 2};
constexpr int32_t kArrowHeadIndexes[6] = {0, 1, 2, 1, 2, 3};
// The head quad is this many third half widths long.
constexpr float kArrowHeadLengthFactor = 2.0f;

// Drops the height and scales the rest to length 1: (3, 4, 7) gives (0.6, 0.8, 0). A vector
// without planar length comes back as zero, so callers get a collapsed quad instead of a division
// by zero.
Vector3f PlanarUnit(const Vector3f& v) {
  Vector3f d(v.x, v.y, 0.0f);
  const float len = sqrtf(d.x * d.x + d.y * d.y);
  if (len > 0.0f) {
    d.x /= len;
    d.y /= len;
  }
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// FlatLineMeshBuilder

FlatLineMeshBuilder::FlatLineMeshBuilder() { narrow_round_parts = 0; }

void FlatLineMeshBuilder::BuildCapQuad3D(const Vector3f& point, const Vector3f& direction, bool at_start,
                                         bool /*line_flag*/, int32_t /*line_index*/, int32_t /*point_index*/,
                                         float /*factor*/) {
  AddFlatEndPiece(point, direction, at_start);
}

// All four vertices carry the same position; the corner offsets go into the extrusion. With
// direction (1, 0), half widths of 2 and a border ratio of 1, the end piece has the offsets (0,
// -2), (0, 2), (2, -2) and (2, 2); at the start the last two have x = -2.
void FlatLineMeshBuilder::AddFlatEndPiece(const Vector3f& attributes, const Vector3f& direction, bool side) {
  // Across the line: the builder's left normal of the direction; along it:
  // forward at the end, backward at the start.
  const Vector3f d = PlanarUnit(direction);
  const Vector3f across(d.y, -d.x, 0.0f);
  const float sign = side ? -1.0f : 1.0f;
  const Vector3f along(d.x * sign, d.y * sign, 0.0f);
  const float reach = border_ratio * half_width;
  Vector3f offsets[4] = {across * half_width_left, -(across * half_width_right), {}, {}};
  offsets[2] = offsets[0] + along * reach;
  offsets[3] = offsets[1] + along * reach;
  // The corner offsets are planar up to here; the direction's z is not part of the geometry and is
  // only handed through in the extrusion's third component.
  for (Vector3f& o : offsets) o.z = direction.z;
  const maco::LineDistanceAccumulator& t = distance;
  const Vector2f uv[4] = {{t.cap_u0, t.cap_v0}, {t.cap_u1, t.cap_v0}, {t.cap_u0, t.cap_v1}, {t.cap_u1, t.cap_v1}};
  // Taken before the vertices are added, while vertex_count is still the number of the first new
  // one; the index pattern counts from there.
  mesh.group_offset = mesh.vertex_count;
  for (int32_t i = 0; i < 4; ++i) mesh.addVertex32(attributes, uv[i], offsets[i]);
  for (int32_t index : kFlatEndPieceIndexes) mesh.addIndexWithOffset(index);
}

// ---------------------------------------------------------------------------
// PolylineMeshBuilder

PolylineMeshBuilder::PolylineMeshBuilder() = default;

// The head's vertex number and the cached bound belong to one build, so they go with it. The head
// rectangle and arrow_head_enabled are settings and are left alone here.
void PolylineMeshBuilder::Reset() {
  maco::LineMeshBuilder::Reset();
  m_arrowHeadVertex = 0;
  m_headEmitted = false;
  m_tipBound = LineWorldBound();
}

void PolylineMeshBuilder::setArrowHeadTexRect(float uA, float vA, float uB, float vB) {
  m_headRect[0] = uA;
  m_headRect[1] = vA;
  m_headRect[2] = uB;
  m_headRect[3] = vB;
}

// Both cap hooks ask here first and build the ordinary cap only on false. The head needs the end
// of the last line and at least two points, as its direction comes from the last two points and
// not from the hook's arguments. With a half width of 3 the quad is 6 wide and reaches 6 beyond
// the last point. If those two points coincide in the plane, all four corners fall on the last
// point.
bool PolylineMeshBuilder::emitArrowHead(const Vector3f& /*point*/, int32_t line_index, bool at_start) {
  if (at_start || !arrow_head_enabled || line_index != LineCount() - 1) return false;
  const int32_t count = line_counts[static_cast<size_t>(line_index)];
  if (count < 2) return false;
  const int32_t start = line_starts[static_cast<size_t>(line_index)];
  const Vector3f p = Point(start + count - 1);
  const Vector3f q = Point(start + count - 2);
  const Vector3f d = PlanarUnit(p - q);
  const float w = half_width;
  const Vector3f n = Vector3f(d.y, -d.x, 0.0f) * w;
  const Vector3f ahead = d * (kArrowHeadLengthFactor * w);
  const Vector3f offsets[4] = {n, -n, n + ahead, -n + ahead};
  const Vector2f uv[4] = {{m_headRect[0], m_headRect[1]},
                          {m_headRect[2], m_headRect[1]},
                          {m_headRect[0], m_headRect[3]},
                          {m_headRect[2], m_headRect[3]}};
  // Remembered so that appendTipBound can find the four head vertices in the finished mesh.
  m_arrowHeadVertex = mesh.vertex_count;
  m_headEmitted = true;
  mesh.group_offset = mesh.vertex_count;
  // The vertex format must match the layout of the rest of the mesh, since one stride is used to
  // read all of it.
  const bool solid = vertex_layout_id == maco::kVertexLayout3dExtrusionUv;
  for (int32_t i = 0; i < 4; ++i) {
    if (solid) mesh.addVertex32(p, uv[i], offsets[i]);
    else mesh.addVertex24(p, uv[i], offsets[i]);
  }
  for (int32_t index : kArrowHeadIndexes) mesh.addIndexWithOffset(index);
  return true;
}

void PolylineMeshBuilder::BuildCapQuad3D(const Vector3f& point, const Vector3f& direction, bool at_start,
                                         bool line_flag, int32_t line_index, int32_t point_index, float factor) {
  if (emitArrowHead(point, line_index, at_start)) return;
  maco::LineMeshBuilder::BuildCapQuad3D(point, direction, at_start, line_flag, line_index, point_index, factor);
}

void PolylineMeshBuilder::BuildCap(const Vector3f& point, const Vector3f& direction, bool at_start, bool line_flag,
                                   int32_t line_index, float factor) {
  if (emitArrowHead(point, line_index, at_start)) return;
  maco::LineMeshBuilder::BuildCap(point, direction, at_start, line_flag, line_index, factor);
}

// Reads the head's corners back from the raw vertex bytes. The bound is computed once per build: a
// later call with another origin gets the first result until Reset empties it. In a split build
// the pieces are built in order, so the vertices read here are those of the piece built last.
void PolylineMeshBuilder::appendTipBound(double originX, double originY, double originZ,
                                         std::vector<LineWorldBound>* out) {
  if (m_tipBound.isEmpty() && m_headEmitted && mesh.vertices != nullptr && mesh.vertex_count - m_arrowHeadVertex >= 4) {
    const bool solid = vertex_layout_id == maco::kVertexLayout3dExtrusionUv;
    const int32_t stride = solid ? kLineVertexStride : kLineVertexStrideFlat;
    LineWorldBound bound;
    for (int32_t i = 0; i < 4; ++i) {
      const uint8_t* v = mesh.vertices + static_cast<size_t>(m_arrowHeadVertex + i) * static_cast<size_t>(stride);
      float f[6];
      // Six floats are 24 bytes, which is the whole of the smaller vertex, so the copy stays
      // inside the last vertex in either layout.
      memcpy(f, v, sizeof(f));
      // 32-byte: position x, y, z, extrusion x, y, z; 24-byte: position
      // x, y, extrusion x, y.
      const float px = f[0];
      const float py = f[1];
      const float ex = solid ? f[3] : f[2];
      const float ey = solid ? f[4] : f[3];
      // The sum is made in float although the bound holds doubles, so large origins round: above
      // 16777216 a float can no longer hold every whole number.
      const float x = px + ex + static_cast<float>(originX);
      const float y = py + ey + static_cast<float>(originY);
      if (x < bound.minX) bound.minX = x;
      if (y < bound.minY) bound.minY = y;
      if (x > bound.maxX) bound.maxX = x;
      if (y > bound.maxY) bound.maxY = y;
    }
    (void)originZ;
    m_tipBound = bound;
  }
  // An entry is appended even when no head was built; it is then the empty bound, which the
  // receiver can tell by isEmpty.
  if (out != nullptr) out->push_back(m_tipBound);
}

// ---------------------------------------------------------------------------
// LineBuilderAdapter

LineBuilderAdapter::LineBuilderAdapter(std::unique_ptr<maco::LineMeshBuilder> builder)
    : m_builder(std::move(builder)) {}

LineBuilderAdapter::~LineBuilderAdapter() = default;

// Forgets the points and the built meshes. The adapter's width and pattern step stay for the next
// line.
void LineBuilderAdapter::reset() {
  if (!m_builder) return;
  m_builder->Reset();
  m_points.clear();
  m_strips.clear();
  m_split.clear();
  m_useSplit = false;
}

void LineBuilderAdapter::setSplitSharpTurns(bool on) {
  if (m_builder) m_builder->split_sharp_turns = on ? 1 : 0;
}

void LineBuilderAdapter::setRoundJoins(bool on) {
  if (m_builder) m_builder->round_joins = on ? 1 : 0;
}

// The width is also kept here because finish decides by it whether there is a line at all.
void LineBuilderAdapter::setWidth(float width) {
  if (!m_builder) return;
  m_width = width;
  const float half = width * 0.5f;
  m_builder->half_width = half;
  m_builder->half_width_left = half;
  m_builder->half_width_right = half;
}

// Only the value 1 turns the caps on; other non-zero values turn them off.
void LineBuilderAdapter::enableBorderTexture(int32_t on) {
  if (m_builder) m_builder->cap_style = on == 1 ? kLineCapStyleEnds : 0;
}

void LineBuilderAdapter::setVertexMode(int32_t mode) {
  if (m_builder)
    m_builder->SetVertexLayoutId(mode == 1 ? maco::kVertexLayout3dExtrusionUv : maco::kVertexLayoutPositionExtrusionUv);
}

int32_t LineBuilderAdapter::vertexMode() const {
  if (!m_builder) return kLineVertexMode24;
  return m_builder->GetVertexLayoutId() == maco::kVertexLayout3dExtrusionUv ? kLineVertexMode32 : kLineVertexMode24;
}

void LineBuilderAdapter::setTextureLayout(float uA, float vA, float uB, float vB, float length) {
  if (m_builder) m_builder->distance.setTextureRange(uA, vA, uB, vB, length);
}

// Strips lie one after another in m_points. A moveTo with two lineTo, then a moveTo with one
// lineTo, gives the strips (start 0, count 3) and (start 3, count 2).
void LineBuilderAdapter::moveTo(bool startCap, float x, float y, float z) {
  if (!m_builder) return;
  Strip strip;
  strip.start = static_cast<int32_t>(m_points.size());
  strip.startCap = startCap;
  m_strips.push_back(strip);
  m_points.emplace_back(x, y, z);
  m_strips.back().count = 1;
}

void LineBuilderAdapter::lineTo(float x, float y, float z) {
  // A point without a strip is dropped, as the mesh builder rejects it.
  if (!m_builder || m_strips.empty()) return;
  m_points.emplace_back(x, y, z);
  ++m_strips.back().count;
}

// A negative `from` takes the strips whole. Otherwise [from, to) are indexes into m_points, not
// into the strip, and the caller passes a single strip, since the same range would be used for
// each.
bool LineBuilderAdapter::buildRange(size_t first, size_t last, int32_t from, int32_t to, bool lastEnd) {
  m_builder->Reset();
  // Called after Reset and before any point is fed, so that what a subclass sets here holds for
  // the whole build.
  prepareBuild(lastEnd);
  for (size_t s = first; s < last; ++s) {
    const Strip& strip = m_strips[s];
    const int32_t begin = from >= 0 ? from : strip.start;
    const int32_t end = from >= 0 ? to : strip.start + strip.count;
    if (end <= begin) continue;
    // A piece that starts inside a strip gets no start cap, as its first point is a cut and not
    // the line's beginning.
    const bool cap = strip.startCap && (from < 0 || from == strip.start);
    m_builder->BeginLine(cap ? 1 : 0, m_points[static_cast<size_t>(begin)].x, m_points[static_cast<size_t>(begin)].y,
                         m_points[static_cast<size_t>(begin)].z);
    for (int32_t i = begin + 1; i < end; ++i) {
      const Vector3f& p = m_points[static_cast<size_t>(i)];
      m_builder->AddPoint(p.x, p.y, p.z);
    }
  }
  return m_builder->BuildJoined();
}

// Builds everything at once first and splits only when that mesh has too many vertices. The width
// test is written as a negation so that a NaN width is turned away as well. The points are kept,
// so finish can run again after a change of settings.
bool LineBuilderAdapter::finish() {
  if (!m_builder) return false;
  m_split.clear();
  m_useSplit = false;
  // Widths of 0 or less make no line (and ratios of such a width are
  // meaningless).
  if (!(m_width > 0.0f) || m_strips.empty()) {
    m_builder->Reset();
    return false;
  }
  const bool built = buildRange(0, m_strips.size(), -1, -1, true);
  if (!built) return false;
  if (m_builder->GetMesh().vertex_count <= kLineMeshMaxVertices) return true;
  // From here on the mesh builder serves as scratch space: each piece is built in it and copied
  // out, and the oversized mesh is dropped.
  buildSplit();
  return hasMesh();
}

// Copies the mesh builder's current mesh to the end of the last split mesh, or to a new one when
// the sum would pass the limit. Short strips thus share a mesh. An empty build adds nothing, so
// the split list holds no empty meshes.
void LineBuilderAdapter::appendBuiltMesh() {
  const MeshIndexArray& mesh = m_builder->GetMesh();
  if (mesh.vertices == nullptr || mesh.vertex_count <= 0) return;
  const int32_t stride =
      m_builder->GetVertexLayoutId() == maco::kVertexLayout3dExtrusionUv ? kLineVertexStride : kLineVertexStrideFlat;
  if (m_split.empty() || m_split.back().vertexCount + mesh.vertex_count > kLineMeshMaxVertices) m_split.emplace_back();
  LineBuiltMesh& out = m_split.back();
  const int32_t base = out.vertexCount;
  const uint8_t* bytes = mesh.vertices;
  out.vertices.insert(out.vertices.end(), bytes, bytes + static_cast<size_t>(mesh.vertex_count) * stride);
  out.indexes.reserve(out.indexes.size() + static_cast<size_t>(mesh.index_count));
  // The piece counts its vertices from 0, so its indexes move up by what the mesh already holds:
  // index 2 becomes 42 after 40 vertices. The limit checked above keeps the sum within 16 bits.
  for (int32_t i = 0; i < mesh.index_count; ++i) out.indexes.push_back(static_cast<uint16_t>(mesh.indexes[i] + base));
  out.vertexCount += mesh.vertex_count;
}

// Builds the range and, if it is still too large, halves it and tries again.
void LineBuilderAdapter::appendStripPieces(size_t strip, int32_t from, int32_t to) {
  const Strip& s = m_strips[strip];
  // True only for the piece that reaches the last point of the last strip. Each piece is the only
  // line in its build and so also the last one; without this flag every piece could get an arrow
  // head.
  const bool lastEnd = strip + 1 == m_strips.size() && to == s.start + s.count;
  buildRange(strip, strip + 1, from, to, lastEnd);
  if (m_builder->GetMesh().vertex_count <= kLineMeshMaxVertices) {
    appendBuiltMesh();
    return;
  }
  // Too long alone: two halves sharing their middle point.
  if (to - from < 3) return;
  // The upper end is exclusive, so mid + 1 puts the middle point in both halves; otherwise the
  // segment next to the cut would be missing. Points [0, 10) become [0, 6) and [5, 10). A range of
  // two points would give itself back as its first half, hence the stop below three.
  const int32_t mid = from + (to - from) / 2;
  appendStripPieces(strip, from, mid + 1);
  appendStripPieces(strip, mid, to);
}

void LineBuilderAdapter::buildSplit() {
  m_useSplit = true;
  for (size_t s = 0; s < m_strips.size(); ++s) {
    const Strip& strip = m_strips[s];
    // A single point has no segment to draw.
    if (strip.count < 2) continue;
    appendStripPieces(s, strip.start, strip.start + strip.count);
  }
}

bool LineBuilderAdapter::hasMesh() const { return getMeshCount() > 0; }

int32_t LineBuilderAdapter::getMeshCount() const {
  if (!m_builder) return 0;
  if (m_useSplit) return static_cast<int32_t>(m_split.size());
  const MeshIndexArray& mesh = m_builder->GetMesh();
  return (mesh.vertices != nullptr && mesh.vertex_count > 0) ? 1 : 0;
}

// The pointer goes straight into the mesh's storage and must not be used after the next finish,
// reset or clear. The size runs from the offset to the end of the array: four 32-byte vertices
// read at offset 24 give 104 bytes.
const uint8_t* LineBuilderAdapter::getStream(int32_t type, int32_t& bytes, int32_t mesh) const {
  bytes = 0;
  const int32_t offset = streamOffset(type);
  if (offset < 0 || mesh < 0 || mesh >= getMeshCount()) return nullptr;
  const int32_t count = getVertexCount(mesh);
  const uint8_t* base = m_useSplit ? m_split[static_cast<size_t>(mesh)].vertices.data() : m_builder->GetMesh().vertices;
  bytes = getStride() * count - offset;
  return base + offset;
}

uint8_t* LineBuilderAdapter::mutableVertices(int32_t mesh) {
  if (mesh < 0 || mesh >= getMeshCount()) return nullptr;
  return m_useSplit ? m_split[static_cast<size_t>(mesh)].vertices.data() : m_builder->GetMesh().vertices;
}

const uint16_t* LineBuilderAdapter::getIndexes(int32_t& bytes, int32_t mesh) const {
  bytes = 0;
  if (mesh < 0 || mesh >= getMeshCount()) return nullptr;
  bytes = getIndexCount(mesh) * kLineIndexSize;
  return m_useSplit ? m_split[static_cast<size_t>(mesh)].indexes.data() : m_builder->GetMesh().indexes;
}

int32_t LineBuilderAdapter::getVertexCount(int32_t mesh) const {
  if (mesh < 0 || mesh >= getMeshCount()) return 0;
  return m_useSplit ? m_split[static_cast<size_t>(mesh)].vertexCount : m_builder->GetMesh().vertex_count;
}

int32_t LineBuilderAdapter::getIndexCount(int32_t mesh) const {
  if (mesh < 0 || mesh >= getMeshCount()) return 0;
  return m_useSplit ? static_cast<int32_t>(m_split[static_cast<size_t>(mesh)].indexes.size())
                    : m_builder->GetMesh().index_count;
}

// Drops only the built meshes; the points and strips stay, so another finish builds the same line
// again.
void LineBuilderAdapter::clear() {
  if (!m_builder) return;
  m_builder->GetMesh().clear();
  m_split.clear();
  m_useSplit = false;
}

// ---------------------------------------------------------------------------
// PolylineLineBuilder

namespace {

// The choice made here must agree with m_flat, by which setBorderRatio casts the builder.
std::unique_ptr<maco::LineMeshBuilder> MakeLineMeshBuilder(bool flat) {
  if (flat) return std::make_unique<FlatLineMeshBuilder>();
  return std::make_unique<maco::LineMeshBuilder>();
}

// One stream of a vertex layout: its kLineStream* type and byte offset.
struct LineStreamOffset {
  int32_t type;
  int32_t offset;
};
// The layouts' streams: the 32-byte vertex's, the flat 24-byte vertex's.
constexpr LineStreamOffset kLineStreams32[] = {{kLineStreamPosition, kLineStreamOffsetPosition},
                                               {kLineStreamAttributes, kLineStreamOffsetAttributes},
                                               {kLineStreamTexcoord, kLineStreamOffsetTexcoord}};
// The 24-byte vertex has no attribute stream; asking for it gives -1, which getStream turns into
// null and 0 bytes.
constexpr LineStreamOffset kLineStreamsFlat[] = {{kLineStreamPosition, kLineStreamOffsetPosition},
                                                 {kLineStreamTexcoord, kLineStreamOffsetTexcoordFlat}};

// The offset of stream `type` in a layout's streams; -1 where it has none.
template <size_t N>
int32_t StreamOffsetIn(const LineStreamOffset (&streams)[N], int32_t type) {
  for (const LineStreamOffset& stream : streams) {
    if (stream.type == type) return stream.offset;
  }
  return -1;
}

}  // namespace

PolylineLineBuilder::PolylineLineBuilder(bool flat) : LineBuilderAdapter(MakeLineMeshBuilder(flat)), m_flat(flat) {}

void PolylineLineBuilder::setBorderTextureLayout(float uA, float vA, float uB, float vB) {
  if (meshBuilder()) meshBuilder()->distance.setCapRect(uA, vA, uB, vB);
}

// The ratio is stored for both variants, but only the flat builder uses it: its end pieces reach
// ratio times half width beyond the line's end, so 0.5 with a half width of 4 gives 2.
void PolylineLineBuilder::setBorderRatio(float ratio) {
  if (!meshBuilder()) return;
  m_borderRatio = ratio;
  if (m_flat) static_cast<FlatLineMeshBuilder*>(meshBuilder())->border_ratio = ratio;
}

// Tied to the 32-byte layout, as this class's getStride is; the two must change together.
int32_t PolylineLineBuilder::streamOffset(int32_t type) const { return StreamOffsetIn(kLineStreams32, type); }

// ---------------------------------------------------------------------------
// ArrowLineBuilder

ArrowLineBuilder::ArrowLineBuilder() : LineBuilderAdapter(std::make_unique<PolylineMeshBuilder>()) {}

// The cast holds because the constructor always hands over a PolylineMeshBuilder. It gives null
// when there is no mesh builder, so callers check that first.
PolylineMeshBuilder* ArrowLineBuilder::arrowBuilder() const { return static_cast<PolylineMeshBuilder*>(meshBuilder()); }

void ArrowLineBuilder::setBorderTextureLayout(float uA, float vA, float uB, float vB) {
  if (!meshBuilder()) return;
  meshBuilder()->distance.setCapRect(uA, vA, uB, vB);
  // The first cap rectangle of the arrow builder is its head.
  arrowBuilder()->setArrowHeadTexRect(uA, vA, uB, vB);
}

void ArrowLineBuilder::setArrowHeadTexRect(float uA, float vA, float uB, float vB) {
  if (meshBuilder()) arrowBuilder()->setArrowHeadTexRect(uA, vA, uB, vB);
}

void ArrowLineBuilder::appendTipBound(double originX, double originY, double originZ,
                                      std::vector<LineWorldBound>* out) {
  if (meshBuilder()) arrowBuilder()->appendTipBound(originX, originY, originZ, out);
}

// Has to agree with the stride appendBuiltMesh copies by, as the same vertex bytes are read with
// this one.
int32_t ArrowLineBuilder::getStride() const {
  switch (vertexMode()) {
    case kLineVertexMode24:
      return kLineVertexStrideFlat;
    case kLineVertexMode32:
      return kLineVertexStride;
    default:
      return 0;
  }
}

// Lets the head appear only in the build that holds the line's end; an unsplit build always does.
void ArrowLineBuilder::prepareBuild(bool lastEnd) {
  if (meshBuilder()) arrowBuilder()->arrow_head_enabled = lastEnd;
}

int32_t ArrowLineBuilder::streamOffset(int32_t type) const {
  return vertexMode() == kLineVertexMode32 ? StreamOffsetIn(kLineStreams32, type)
                                           : StreamOffsetIn(kLineStreamsFlat, type);
}

}  // namespace veld
