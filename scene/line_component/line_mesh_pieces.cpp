/*
 * Turns line geometry into vertices and indexes and packs them into the mesh cache.
 * buildLineMeshes configures a piece for the body, feeds it the polylines run by run, then
 * configures the same piece again for the second pass. For each run, build fills the piece's own
 * buffers and upload moves them into a mesh and drops them, so the two calls must come in pairs
 * and a retry has to build again. Wide lines go through a stroke builder, while thin lines write
 * their vertices directly.
 */
#include "scene/line_component/line_mesh_pieces.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_base/geometry/contour/polyline_routines.h"
#include "qtk/geo_converter.h"

namespace veld {

using vitrel::Vector3d;

namespace {

// World units are pixels at this level. The wrap width, 268435456, is 256 times 2 to the power 20,
// so the level and that width have to change together.
constexpr int kPieceWorldLevel = 20;
// Compared with the absolute width, so a negative width still counts as drawn.
constexpr float kLineZeroWidth = 1e-8f;
// Texture of the coloured route: side 1 (0, 1), side 0 (1, 0); caps.
constexpr float kRouteCapU0 = 0.0f, kRouteCapV0 = 0.5f, kRouteCapU1 = 1.0f, kRouteCapV1 = 0.25f;
// The two-pass texture window: u across with the window enabled or not, v
// in the middle; its caps; the cap v of a first-mode-1 line's end cap.
constexpr float kTwoPassUStartWindow = -0.25f, kTwoPassUEndWindow = 0.75f;
constexpr float kTwoPassUStart = 0.0f, kTwoPassUEnd = 1.0f;
constexpr float kTwoPassV = 0.5f;
constexpr float kTwoPassRepeat = 1.0f;
constexpr float kTwoPassCapU0 = -0.25f, kTwoPassCapV0 = 0.5f, kTwoPassCapU1 = 0.75f, kTwoPassCapV1 = 0.25f;
constexpr int32_t kTwoPassShortCapFirstMode = 1;
constexpr float kTwoPassShortCapV = 0.1f;

// The box is ordered min x, min y, max x, max y, the same order as the rebuild area.
void GrowBounds(double bounds[4], double x, double y) {
  bounds[0] = std::min(bounds[0], x);
  bounds[1] = std::min(bounds[1], y);
  bounds[2] = std::max(bounds[2], x);
  bounds[3] = std::max(bounds[3], y);
}

// The copy of x nearest to ref on a world periodic in x.
double WrapNear(double x, double ref) {
  // The result lies from half a world below ref up to, but not including, half a world above it.
  // For x = 268435000 and ref = 100 the floor gives 1, so x becomes -456.
  return x - floor((x - ref + kLineRouteWorldWidth * 0.5) / kLineRouteWorldWidth) * kLineRouteWorldWidth;
}

}  // namespace

Vector3d ConvertLinePoint(int32_t mode, const Vector3d& origin, double height_offset, const LinePoint& point) {
  if (mode == kLineModeRelative) {
    return Vector3d(point.lon - origin.x, point.lat - origin.y, point.alt - origin.z + height_offset);
  }
  // The origin is not used in this mode; only the height offset is added.
  if (mode == kLineModeWorld) return Vector3d(point.lon, point.lat, point.alt + height_offset);
  double x = 0, y = 0;
  LonLatToPixel(kPieceWorldLevel, point.lon, point.lat, x, y);
  // Only the metres are scaled; the offset and origin z are taken as world units already. A height
  // of 10 m with no offset and a zero origin gives about 66.98.
  return Vector3d(x - origin.x, y - origin.y, point.alt * kLineHeightToWorldScale + height_offset - origin.z);
}

bool SegmentIntersectsRect(const double rect[4], const Vector3d& a, const Vector3d& b) {
  // Cheap rejection: with both ends beyond the same side, the segment cannot reach the rectangle.
  // Segments that pass may still miss it, for instance by cutting past a corner, so the tests
  // below decide.
  if ((a.x > rect[2] && b.x > rect[2]) || (a.x < rect[0] && b.x < rect[0]) || (a.y > rect[3] && b.y > rect[3]) ||
      (a.y < rect[1] && b.y < rect[1])) {
    return false;
  }
  auto inside = [&](const Vector3d& p) {
    return p.x >= rect[0] - kLineAreaTolerance && p.x <= rect[2] + kLineAreaTolerance &&
           p.y >= rect[1] - kLineAreaTolerance && p.y <= rect[3] + kLineAreaTolerance;
  };
  // An end inside settles it, and this also covers a segment lying wholly inside, which crosses no
  // edge.
  if (inside(a) || inside(b)) return true;
  const maco::Point2d s0{a.x, a.y}, s1{b.x, b.y};
  const maco::Point2d c[4] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}};
  // Both ends are outside here, so the segment can only meet the rectangle by crossing an edge.
  // The modulo closes the loop from the last corner to the first.
  for (int32_t i = 0; i < 4; ++i) {
    if (maco::SegmentsIntersect(s0, s1, c[i], c[(i + 1) % 4], nullptr, nullptr)) return true;
  }
  return false;
}

bool uploadPieceMesh(OverlayMeshData* mesh, int32_t vertex_code, const void* vertices, uint32_t vertex_count,
                     uint32_t vertex_size, const uint16_t* indexes, uint32_t index_count) {
  if (mesh == nullptr) return false;
  // Vertices go first, so a refusal here leaves the mesh's vertex type as it was and adds no
  // indexes that would point at absent vertices.
  if (!mesh->appendVertices(vertices, vertex_count, vertex_size)) return false;
  mesh->vertexType = vertex_code;
  // The base is 0 because the builder pieces set their builder's index_base to the mesh's vertex
  // count before building. Passing that count here as well would shift the indexes twice.
  return mesh->appendIndexes(indexes, index_count, 0, OverlayMeshData::kIndexModeOffset);
}

// ---- thin lines ------------------------------------------------------------

bool ThinLinePiece::setupLine(const LineDescription& line, const LineRenderParams&, const float*) {
  // The width only decides whether the pass is drawn: the vertices carry no width, and the
  // override is ignored.
  return fabsf(line.widthBlock.referenceWidth) > kLineZeroWidth;
}

bool ThinLinePiece::setupBorder(const LineDescription&, const LineSecondPass* second, const LineRenderParams&,
                                const float*) {
  return second != nullptr && fabsf(second->widthBlock.referenceWidth) > kLineZeroWidth;
}

void ThinLinePiece::build(const LinePointVector& polyline, const LineDescription& line, const LineRenderParams& params,
                          OverlayMeshData* mesh, const LineAttributeArray*) {
  vertices_.clear();
  indexes_.clear();
  if (polyline.size() < 2 || mesh == nullptr) return;
  // The box of a thin mesh always includes (0, 0): an empty mesh starts from that point, and a
  // mesh with vertices is grown to it.
  if (mesh->getVertexCount() == 0) {
    for (double& b : mesh->bounds) b = 0.0;
  } else {
    GrowBounds(mesh->bounds, 0.0, 0.0);
  }
  vertices_.reserve(polyline.size() * 2);
  for (const LinePoint& p : polyline) {
    double x = p.lon, y = p.lat;
    // The two mode bits are independent: one skips the conversion to world units, the other the
    // subtraction of the origin. The conversion must come first, since the origin is subtracted
    // from its result.
    if ((line.mode & kLineModeBitKeepPoints) == 0) LonLatToPixel(kPieceWorldLevel, p.lon, p.lat, x, y);
    if ((line.mode & kLineModeBitNoOrigin) == 0) {
      x -= params.origin[0];
      y -= params.origin[1];
    }
    // Narrowed to float only after the origin is taken off in double. World x can pass 200
    // million, where neighbouring floats are 16 units apart; near the origin the step is far
    // smaller.
    vertices_.push_back(static_cast<float>(x));
    vertices_.push_back(static_cast<float>(y));
    GrowBounds(mesh->bounds, x, y);
  }
  const size_t n = polyline.size();
  indexes_.reserve(2 * n - 2);
  // Each segment gets its own pair of indexes, so 4 points give 0 1, 1 2, 2 3, which is the 2 n -
  // 2 reserved above. The early return for fewer than 2 points keeps that subtraction from
  // wrapping.
  for (size_t i = 0; i + 1 < n; ++i) {
    indexes_.push_back(static_cast<uint16_t>(i));
    indexes_.push_back(static_cast<uint16_t>(i + 1));
  }
}

bool ThinLinePiece::upload(OverlayMeshData* mesh) {
  if (mesh == nullptr || vertices_.empty()) return false;
  // Read before the append, which changes the count; the indexes must be offset by the vertices
  // that were there before this polyline.
  const uint32_t base = mesh->getVertexCount();
  const uint32_t count = static_cast<uint32_t>(vertices_.size() / 2);
  bool ok = mesh->appendVertices(vertices_.data(), count, kLineThinVertexBytes);
  if (ok) {
    mesh->vertexType = kLineVertexCodeThin;
    // The line list counts from this polyline's first vertex.
    ok = mesh->appendIndexes(indexes_.data(), static_cast<uint32_t>(indexes_.size()), base,
                             OverlayMeshData::kIndexModeOffset);
  }
  // Swapping with an empty vector gives the memory back as well, which clear() need not do. It
  // happens after a refusal too, so the data must be built again for another mesh.
  std::vector<float>().swap(vertices_);
  std::vector<uint16_t>().swap(indexes_);
  return ok;
}

// ---- coloured routes -------------------------------------------------------

bool ColoredDistanceLinePiece::Setup(float width, const LineRenderParams& params) {
  if (fabsf(width) <= kLineZeroWidth) return false;
  builder_.Reset();
  // The texture period follows the camera scale: a scale of 2 gives a period of 300.
  builder_.distance.setTextureRange(0.0f, 1.0f, 1.0f, 0.0f, params.cameraScale * kLineRoutePeriodPerCameraScale);
  builder_.distance.setCapRect(kRouteCapU0, kRouteCapV0, kRouteCapU1, kRouteCapV1);
  builder_.smooth = 1;
  builder_.split_sharp_turns = 0;
  builder_.cap_style = 1;
  builder_.always_cap_start = 1;
  builder_.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  builder_.line_width = width;
  builder_.half_width = builder_.half_width_left = builder_.half_width_right = width * 0.5f;
  return true;
}

bool ColoredDistanceLinePiece::setupLine(const LineDescription& line, const LineRenderParams& params,
                                         const float* width) {
  return Setup(width != nullptr ? *width : line.widthBlock.referenceWidth, params);
}

bool ColoredDistanceLinePiece::setupBorder(const LineDescription&, const LineSecondPass* second,
                                           const LineRenderParams& params, const float* width) {
  // Tested before the width is chosen, so a missing second pass skips the border even when a width
  // override is given.
  if (second == nullptr) return false;
  return Setup(width != nullptr ? *width : second->widthBlock.referenceWidth, params);
}

void ColoredDistanceLinePiece::build(const LinePointVector& polyline, const LineDescription& line,
                                     const LineRenderParams& params, OverlayMeshData* mesh,
                                     const LineAttributeArray* attributes) {
  const size_t n = polyline.size();
  if (n < 2 || mesh == nullptr) return;
  builder_.Reset();
  std::vector<Vector3d> world(n);
  mesh->bounds[0] = mesh->bounds[1] = kLineEmptyBoundMin;
  mesh->bounds[2] = mesh->bounds[3] = kLineEmptyBoundMax;
  for (size_t i = 0; i < n; ++i) {
    // A zero origin keeps the points in absolute world units, which the area test and the wrapping
    // below work in. The real origin comes off only when points are handed to the builder.
    world[i] = ConvertLinePoint(line.mode, Vector3d(0, 0, 0), 0.0, polyline[i]);
    GrowBounds(mesh->bounds, world[i].x, world[i].y);
  }
  std::vector<uint32_t> distances(n, 0);
  double running = 0.0;
  for (size_t i = 1; i < n; ++i) {
    const double dx = world[i].x - world[i - 1].x, dy = world[i].y - world[i - 1].y, dz = world[i].z - world[i - 1].z;
    // The sum stays in double and only the stored copy is truncated, so rounding does not build
    // up. Two segments of 1600 units give 1.6 and 3.2, stored as 1 and 3. Height counts towards
    // the length, although the vertices are emitted with z 0.
    running += sqrt(dx * dx + dy * dy + dz * dz) * kLineRouteDistanceScale;
    distances[i] = static_cast<uint32_t>(running);
  }
  // The builder keeps each point's index in place of its colour (a float
  // holds an index exactly, not a 32-bit colour); the upload puts the
  // colours' bytes in.
  colours_.assign(n, 0);
  // Points beyond the end of the attributes keep the value 0, and surplus attributes are ignored.
  if (attributes != nullptr) std::copy_n(attributes->begin(), std::min(n, attributes->size()), colours_.begin());
  std::vector<uint32_t> colours(n);
  for (size_t i = 0; i < n; ++i) colours[i] = static_cast<uint32_t>(i);

  const double ox = params.origin[0], oy = params.origin[1];
  // Brings each point to its copy nearest the origin, so what is drawn lies around the view
  // whichever side of the antimeridian the data uses.
  for (Vector3d& p : world) p.x = WrapNear(p.x, ox);
  // The last place each point was used, to see wrapping move a segment's
  // first end.
  std::vector<double> used_x(n);
  for (size_t i = 0; i < n; ++i) used_x[i] = world[i].x;
  auto emit_begin = [&](size_t i, const Vector3d& p) {
    builder_.BeginLineColoredDistance(0, colours[i], static_cast<int32_t>(distances[i]), static_cast<float>(p.x - ox),
                                      static_cast<float>(p.y - oy), 0.0f);
  };
  int32_t in_line = 0;
  bool open = false;
  for (size_t i = 0; i + 1 < n; ++i) {
    // Copies, so that wrapping one segment leaves the stored points alone. With origin x 0, a.x =
    // 130000000 and b.x = -130000000, b moves to 138435456 and the segment spans 8435456 units
    // instead of 260000000.
    Vector3d a = world[i], b = world[i + 1];
    // The end farther from the origin x moves next to the other end.
    if (fabs(a.x - ox) > fabs(b.x - ox)) {
      a.x = WrapNear(a.x, b.x);
    } else {
      b.x = WrapNear(b.x, a.x);
    }
    const bool visible = SegmentIntersectsRect(params.area, a, b);
    // True when this segment starts at another copy of the point than the one the previous segment
    // ended on. In the example above, the next segment starts at -130000000 while the last use was
    // at 138435456, so the ribbon must break there rather than run across the world.
    const bool moved = fabs(a.x - used_x[i]) > kLineRouteWrapJump;
    if (visible && (!open || moved)) {
      emit_begin(i, a);
      in_line = 1;
      open = true;
    }
    if (!visible) {
      // Ends the current sub-line; the next visible segment begins a new one at its own first end,
      // so nothing is drawn across the hidden stretch.
      open = false;
      continue;
    }
    builder_.AddPointColoredDistance(colours[i + 1], static_cast<int32_t>(distances[i + 1]),
                                     static_cast<float>(b.x - ox), static_cast<float>(b.y - oy), 0.0f);
    // Records the copy of the end point actually drawn, for the jump test of the next segment.
    used_x[i + 1] = b.x;
    // The new sub-line repeats the last point, so the route has no gap. On the last segment none
    // is begun, since it would hold a single point.
    if (++in_line >= kLineRouteSubLinePoints && i + 2 < n) {
      emit_begin(i + 1, b);
      in_line = 1;
    }
  }
  last_distance_ = distances.back();
}

bool ColoredDistanceLinePiece::upload(OverlayMeshData* mesh) {
  if (mesh == nullptr) return false;
  // Must be set before BuildJoined, because the indexes are appended without a further offset.
  builder_.mesh.index_base = static_cast<int32_t>(mesh->getVertexCount());
  bool ok = false;
  if (builder_.BuildJoined()) {
    // The value slot of each vertex: the builder leaves the point's index
    // there; the renderer reads the point's own value (a status, 0 to 5
    // picking a palette colour) as a float.
    uint8_t* bytes = builder_.mesh.vertices;
    for (int32_t v = 0; v < builder_.mesh.vertex_count; ++v) {
      // The slot of vertex 3 starts at byte 3 * 40 + 32 = 152.
      uint8_t* slot = bytes + static_cast<size_t>(v) * kLineColoredDistanceVertexBytes + kLineColourSlotOffset;
      float index = 0;
      // Copied with memcpy because the slot is a place in a byte buffer, not a float object.
      memcpy(&index, slot, sizeof index);
      // Converting a negative float to size_t is undefined, so such an index becomes 0. One past
      // the end of the colours gives the value 0 on the next line.
      const size_t k = index >= 0.0f ? static_cast<size_t>(index) : 0;
      const float value = k < colours_.size() ? static_cast<float>(colours_[k]) : 0.0f;
      memcpy(slot, &value, sizeof value);
    }
    ok = uploadPieceMesh(mesh, kLineVertexCodeColoredDistance, builder_.mesh.vertices,
                         static_cast<uint32_t>(builder_.mesh.vertex_count), kLineColoredDistanceVertexBytes,
                         builder_.mesh.indexes, static_cast<uint32_t>(builder_.mesh.index_count));
    if (ok) mesh->totalLength = builder_.Values().count > 0 ? builder_.Values().values[builder_.Values().count - 1] : 0;
  }
  builder_.Reset();
  return ok;
}

// ---- the ribbon pieces --------------------------------------------------------

bool PlainLinePiece::SetupStroke(const LineDescription& line, float width, float left, float right) {
  // Returns before the builder is touched, so a skipped pass leaves the earlier configuration in
  // place.
  if (fabsf(width) <= kLineZeroWidth) return false;
  builder_.split_sharp_turns = line.splitCorners;
  builder_.smooth = line.smoothJoins;
  builder_.always_cap_start = 1;
  builder_.cap_style = line.capItem.kind == kLineCapKindCaps ? 1 : 0;
  builder_.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  builder_.line_width = width;
  // The two sides may differ: the plain piece passes equal halves, the two-pass piece splits the
  // width by an edge share. half_width remains half of the total in both cases.
  builder_.half_width_left = left;
  builder_.half_width_right = right;
  builder_.half_width = width * 0.5f;
  return true;
}

bool PlainLinePiece::setupLine(const LineDescription& line, const LineRenderParams&, const float* width) {
  const float w = width != nullptr ? *width : line.widthBlock.referenceWidth;
  if (!SetupStroke(line, w, w * 0.5f, w * 0.5f)) return false;
  // The window is optional in the line's table; without one, u runs from 0 to 1 with v fixed at
  // 0.5 and a repeat of 1.
  const UvWindowItem* uv = static_cast<const UvWindowItem*>(line.table.find(kLineItemKeyUvWindow));
  if (uv != nullptr) {
    builder_.distance.setTextureRange(uv->uStart, uv->vStart, uv->uEnd, uv->vEnd, uv->repeat);
  } else {
    builder_.distance.setTextureRange(kTwoPassUStart, kTwoPassV, kTwoPassUEnd, kTwoPassV, kTwoPassRepeat);
  }
  const float* c = line.capItem.values;
  builder_.distance.setCapRect(c[0], c[1], c[2], c[3]);
  return true;
}

bool PlainLinePiece::setupBorder(const LineDescription&, const LineSecondPass* second, const LineRenderParams&,
                                 const float* width) {
  if (second == nullptr) return false;
  const float w = width != nullptr ? *width : second->widthBlock.referenceWidth;
  return fabsf(w) > kLineZeroWidth;
}

void PlainLinePiece::build(const LinePointVector& polyline, const LineDescription& line, const LineRenderParams& params,
                           OverlayMeshData* mesh, const LineAttributeArray*) {
  if (polyline.empty() || mesh == nullptr) return;
  builder_.Reset();
  const Vector3d origin(params.origin[0], params.origin[1], params.originZ);
  bool first = true;
  for (const LinePoint& point : polyline) {
    const Vector3d p = ConvertLinePoint(line.mode, origin, line.heightOffset, point);
    if (first) {
      // Only an empty mesh takes its box from the first point. Later polylines in the same mesh
      // grow the box, so it keeps covering the earlier ones.
      if (mesh->getVertexCount() == 0) {
        mesh->bounds[0] = mesh->bounds[2] = p.x;
        mesh->bounds[1] = mesh->bounds[3] = p.y;
      }
      builder_.BeginLine(0, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
      first = false;
    } else {
      builder_.AddPoint(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    }
    GrowBounds(mesh->bounds, p.x, p.y);
  }
}

bool PlainLinePiece::upload(OverlayMeshData* mesh) {
  if (mesh == nullptr) return false;
  builder_.mesh.index_base = static_cast<int32_t>(mesh->getVertexCount());
  bool ok = false;
  if (builder_.BuildJoined() && builder_.mesh.vertex_count > 0) {
    ok = uploadPieceMesh(mesh, kLineVertexCodeRibbon, builder_.mesh.vertices,
                         static_cast<uint32_t>(builder_.mesh.vertex_count), kLineRibbonVertexBytes,
                         builder_.mesh.indexes, static_cast<uint32_t>(builder_.mesh.index_count));
  }
  // Points and mesh go; the widths, bytes and texture stay for the next
  // polyline.
  builder_.Reset();
  return ok;
}

bool SecondPassLinePiece::Setup(const LineDescription& line, const LineRenderParams& params, float width, float edge) {
  builder_.Reset();
  // The edge is the left side's share of the width: a width of 10 with an edge of 0.25 gives 2.5
  // on the left and 7.5 on the right.
  if (!SetupStroke(line, width, width * edge, width - width * edge)) return false;
  const UvWindowItem* uv = static_cast<const UvWindowItem*>(line.table.find(kLineItemKeyUvWindow));
  // A missing window and a disabled one are treated alike. The item's own coordinates are not read
  // here, only its enabled flag.
  const bool window = uv != nullptr && uv->enabled != 0;
  builder_.distance.setTextureRange(window ? kTwoPassUStartWindow : kTwoPassUStart, kTwoPassV,
                                    window ? kTwoPassUEndWindow : kTwoPassUEnd, kTwoPassV, kTwoPassRepeat);
  builder_.distance.setCapRect(kTwoPassCapU0, kTwoPassCapV0, kTwoPassCapU1, kTwoPassCapV1);
  if (params.firstMode == kTwoPassShortCapFirstMode) {
    builder_.distance.setHeadRect(kTwoPassCapU0, kTwoPassShortCapV, kTwoPassCapU1, kTwoPassShortCapV);
  }
  return true;
}

bool SecondPassLinePiece::setupLine(const LineDescription& line, const LineRenderParams& params, const float* width) {
  return Setup(line, params, width != nullptr ? *width : line.widthBlock.referenceWidth, line.widthBlock.edge);
}

bool SecondPassLinePiece::setupBorder(const LineDescription& line, const LineSecondPass* second,
                                      const LineRenderParams& params, const float* width) {
  if (second == nullptr) return false;
  // The width and edge come from the second pass, while joins, caps and the window flag still come
  // from the main line.
  return Setup(line, params, width != nullptr ? *width : second->widthBlock.referenceWidth, second->widthBlock.edge);
}

// ---- the build pass ---------------------------------------------------------

namespace {

// Builds one run of a polyline into a mesh of `list`. The mesh cache's
// room estimate (vertices per point) can fall short where every point
// turns sharply; a run the chosen mesh refuses goes into a fresh mesh, and
// one that is too big even for that is halved, so that no part of a line
// is lost. False when a run of two points is still refused.
bool FeedRun(const LinePointVector& polyline, const LineAttributeArray* attributes, LineMeshRun first_run,
             LineMeshPiece* piece, const LineDescription& line, const LineRenderParams& params, OverlayMeshList* list) {
  const int32_t factor = piece->verticesPerPoint();
  bool all = true;
  std::vector<LineMeshRun> pending = {first_run};
  LinePointVector points;
  LineAttributeArray values;
  while (!pending.empty()) {
    const LineMeshRun run = pending.back();
    pending.pop_back();
    // A run covering the whole polyline is used in place; only a partial run is copied into the
    // scratch vectors.
    const bool whole = run.first == 0 && run.count == polyline.size();
    if (!whole) points.assign(polyline.begin() + run.first, polyline.begin() + run.first + run.count);
    const LineAttributeArray* run_values = attributes;
    if (attributes != nullptr && !whole) {
      values.clear();
      // The slice may come out shorter than the run, or empty, when there are fewer attributes
      // than points. Value k of the slice belongs to point k of the run.
      for (size_t k = run.first; k < run.first + run.count && k < attributes->size(); ++k) {
        values.push_back((*attributes)[k]);
      }
      run_values = &values;
    }
    const LinePointVector& run_points = whole ? polyline : points;
    const std::shared_ptr<OverlayMeshData> mesh = LineMeshDataCache::GetOrCreateMesh(list, run.count, factor);
    piece->build(run_points, line, params, mesh.get(), run_values);
    if (piece->upload(mesh.get())) continue;
    // A fresh mesh is tried only when the refusing one already held vertices. If it was empty,
    // another empty mesh would offer no more room, so the run goes straight to halving.
    if (mesh->getVertexCount() > 0) {
      list->push_back(std::make_shared<OverlayMeshData>());
      piece->build(run_points, line, params, list->back().get(), run_values);
      if (piece->upload(list->back().get())) continue;
      // Takes away the mesh added above if it stayed empty, so that no meshes without vertices
      // pile up in the list.
      if (list->back()->getVertexCount() == 0) list->pop_back();
    }
    if (run.count <= 2) {
      // The failure is noted, but the runs still pending are built all the same.
      all = false;
      continue;
    }
    // Two halves sharing the middle point; the first half is built first.
    const size_t half = run.count / 2;
    // The vector is used as a stack, so the later half is pushed first and the line keeps its
    // order. A run of 5 points from 0 becomes points 0 to 2 and 2 to 4; from 3 points up both
    // halves are shorter than the run, so the splitting ends.
    pending.push_back({run.first + half, run.count - half});
    pending.push_back({run.first, half + 1});
  }
  return all;
}

// Feeds every polyline of the geometry through the piece into `list`.
bool FeedPolylines(const LineGeometryList& geometry, LineMeshPiece* piece, const LineDescription& line,
                   const LineRenderParams& params, OverlayMeshList* list) {
  bool all = true;
  for (const std::shared_ptr<LineGeometrySet>& set : geometry.sets()) {
    size_t index = 0;
    for (const std::shared_ptr<LinePointVector>& polyline : set->polylines()) {
      // The index advances before short polylines are skipped, so attribute array i stays paired
      // with polyline i of its set.
      const std::shared_ptr<const LineAttributeArray> attributes = set->attributesAt(index++);
      if (polyline == nullptr || polyline->size() < 2) continue;
      for (const LineMeshRun& run : LineMeshDataCache::MeshRuns(polyline->size(), piece->verticesPerPoint())) {
        if (!FeedRun(*polyline, attributes.get(), run, piece, line, params, list)) all = false;
      }
    }
  }
  return all;
}

}  // namespace

bool buildLineMeshes(LineGeometryList* geometry, LineMeshPiece* piece, const LineDescription& line,
                     const LineSecondPass* second, const LineRenderParams& params, LineMeshDataCache* cache) {
  if (geometry == nullptr || piece == nullptr || cache == nullptr) return false;
  bool all = true;
  // A pass that is not set up, such as one of zero width, is no failure: the result stays true.
  if (piece->setupLine(line, params, nullptr)) {
    all = FeedPolylines(*geometry, piece, line, params, &cache->firstList()) && all;
  }
  // Must follow the feeding of the first list, because the border setup may replace the
  // configuration the body was built with.
  if (second != nullptr && second->visible != 0 && piece->setupBorder(line, second, params, nullptr)) {
    // The feeding stands to the left of && so that it runs even when the first pass has already
    // failed.
    all = FeedPolylines(*geometry, piece, line, params, &cache->secondList()) && all;
  }
  // The geometry is released after a failed build too, so building again needs it added anew
  // unless keep_geometry is set.
  if (geometry->keep_geometry == 0) geometry->clear();
  return all;
}

}  // namespace veld
