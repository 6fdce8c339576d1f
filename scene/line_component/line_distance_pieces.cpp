/*
 * Turns a polyline into the triangles of a line or its border, using one stroke builder that lives
 * as long as the piece. A setup call comes first and fixes widths, cap style and texture windows;
 * if it returns false there is no stroke to draw. The build methods then convert or smooth the
 * points and feed them to the builder, and upload makes the triangles and hands them to the mesh.
 * The bounds therefore grow during build, while vertices arrive only with upload.
 */
#include "scene/line_component/line_distance_pieces.h"

#include <math.h>

#include <algorithm>
#include <vector>

#include "map_base/geometry/contour/polyline_geometry.h"
#include "map_base/mesh/mesh_constants.h"

namespace veld {

using vitrel::Vector3d;

namespace {

// Widths of this magnitude or less make SetupStroke return false before it changes the builder.
constexpr float kDistanceZeroWidth = 1e-8f;
// The two-pass window of distance lines: u across from -0.25 to 0.75, v in
// the middle, one repeat; the caps; the short end cap of first mode 1.
constexpr float kDistanceU0 = -0.25f, kDistanceU1 = 0.75f, kDistanceV = 0.5f, kDistanceRepeat = 1.0f;
constexpr float kDistanceCapU0 = -0.25f, kDistanceCapV0 = 0.5f, kDistanceCapU1 = 0.75f, kDistanceCapV1 = 0.25f;
constexpr int32_t kShortCapFirstMode = 1;
constexpr float kShortCapV = 0.1f;
// Borders of second-pass class 2 end in round caps of the texture's left
// half.
constexpr int32_t kRoundCapBorderClass = 2;
constexpr float kBorderCapU0 = 0.0f, kBorderCapV0 = 0.5f, kBorderCapU1 = 0.5f, kBorderCapV1 = 0.25f;
// Class-5 smoothing: samples per segment, the curves' tension, the share
// of the mean edge length below which points are dropped first, and the
// side whose corners are cleaned for the line's width: both for the
// centred band of class 19, the outer side for the one-sided band of class
// 20, the inner side for every other class.
constexpr int32_t kClass5Samples = 10;
constexpr float kClass5Tension = 0.5f;
constexpr float kClass5SimplifyShare = 0.5f;
constexpr int32_t kClass5CentredClass = 19;
constexpr int32_t kClass5OneSidedClass = 20;
constexpr int32_t kCornerSideInner = 0;
constexpr int32_t kCornerSideOuter = 1;
constexpr int32_t kCornerSideBoth = 2;
// A ring's last point repeats its first within this distance.
constexpr double kRingClosure = 1e-6;

// Widens the box, held as min x, min y, max x, max y. The first point of a polyline seeds it only
// while the mesh has no vertices, so later polylines extend what is there. Points (3, 5) and (1,
// 9) on an empty mesh give 1, 5, 3, 9.
void GrowBounds(OverlayMeshData* mesh, double x, double y, bool first) {
  if (first && mesh->getVertexCount() == 0) {
    mesh->bounds[0] = mesh->bounds[2] = x;
    mesh->bounds[1] = mesh->bounds[3] = y;
  }
  mesh->bounds[0] = std::min(mesh->bounds[0], x);
  mesh->bounds[1] = std::min(mesh->bounds[1], y);
  mesh->bounds[2] = std::max(mesh->bounds[2], x);
  mesh->bounds[3] = std::max(mesh->bounds[3], y);
}

}  // namespace

int32_t Class5CornerSide(int32_t render_class) {
  if (render_class == kClass5CentredClass) return kCornerSideBoth;
  if (render_class == kClass5OneSidedClass) return kCornerSideOuter;
  return kCornerSideInner;
}

bool DistanceLinePiece::SetupStroke(const LineDescription& line, const LineRenderParams&, float width, float edge) {
  if (fabsf(width) <= kDistanceZeroWidth) return false;
  builder_.split_sharp_turns = line.splitCorners;
  // With cap style 1 an unsplit line gets a cap at both ends; without this flag only its end would
  // be capped.
  builder_.always_cap_start = 1;
  builder_.cap_style = line.capItem.kind == kLineCapKindCaps ? 1 : 0;
  // upload passes kLineDistanceVertexBytes as the vertex size, so this layout and that constant
  // have to change together.
  builder_.SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  // edge is the share of the width on the left of the points. Width 8 with edge 0.25 gives 2 on
  // the left, 6 on the right and a half width of 4. The right side is the remainder, so the two
  // add up to the width.
  builder_.half_width_left = width * edge;
  builder_.half_width_right = width - width * edge;
  builder_.half_width = width * 0.5f;
  builder_.join_width = width * 0.5f;
  return true;
}

// A null width falls back to the line's reference width. The builder is reset even when the result
// is false.
bool DistanceLinePiece::setupLine(const LineDescription& line, const LineRenderParams& params, const float* width) {
  builder_.Reset();
  const float w = width != nullptr ? *width : line.widthBlock.referenceWidth;
  if (!SetupStroke(line, params, w, line.widthBlock.edge)) return false;
  builder_.distance.setTextureRange(kDistanceU0, kDistanceV, kDistanceU1, kDistanceV, kDistanceRepeat);
  builder_.distance.setCapRect(kDistanceCapU0, kDistanceCapV0, kDistanceCapU1, kDistanceCapV1);
  // Both v values are 0.1 here, so this rect covers a single row of the texture, where the cap
  // rect runs from 0.5 to 0.25.
  if (params.firstMode == kShortCapFirstMode) {
    builder_.distance.setHeadRect(kDistanceCapU0, kShortCapV, kDistanceCapU1, kShortCapV);
  }
  return true;
}

// Width and edge come from the second pass, but cap style and corner splitting still come from the
// line.
bool DistanceLinePiece::setupBorder(const LineDescription& line, const LineSecondPass* second,
                                    const LineRenderParams& params, const float* width) {
  if (second == nullptr) return false;
  builder_.Reset();
  const float w = width != nullptr ? *width : second->widthBlock.referenceWidth;
  if (!SetupStroke(line, params, w, second->widthBlock.edge)) return false;
  builder_.distance.setTextureRange(kDistanceU0, kDistanceV, kDistanceU1, kDistanceV, kDistanceRepeat);
  builder_.distance.setCapRect(kDistanceCapU0, kDistanceCapV0, kDistanceCapU1, kDistanceCapV1);
  if (params.firstMode == kShortCapFirstMode) {
    builder_.distance.setHeadRect(kDistanceCapU0, kShortCapV, kDistanceCapU1, kShortCapV);
  }
  return true;
}

// The builder may store fewer points than count, since AddPoint ignores duplicates, or more, since
// a sharp turn that splits the line repeats its corner. The bounds follow the points themselves,
// without the stroke's width or caps.
void DistanceLinePiece::Feed(const Vector3d* points, size_t count, OverlayMeshData* mesh) {
  for (size_t i = 0; i < count; ++i) {
    const Vector3d& p = points[i];
    if (i == 0) {
      builder_.BeginLine(0, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    } else {
      builder_.AddPoint(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    }
    GrowBounds(mesh, p.x, p.y, i == 0);
  }
}

// Replaces the points of an earlier build that was not uploaded. An empty polyline or null mesh
// returns before the reset and leaves the builder as it was.
void DistanceLinePiece::build(const LinePointVector& polyline, const LineDescription& line,
                              const LineRenderParams& params, OverlayMeshData* mesh, const LineAttributeArray*) {
  if (polyline.empty() || mesh == nullptr) return;
  builder_.Reset();
  const Vector3d origin(params.origin[0], params.origin[1], params.originZ);
  std::vector<Vector3d> points;
  points.reserve(polyline.size());
  for (const LinePoint& point : polyline)
    points.push_back(ConvertLinePoint(line.mode, origin, line.heightOffset, point));
  Feed(points.data(), points.size(), mesh);
}

bool DistanceLinePiece::upload(OverlayMeshData* mesh) {
  if (mesh == nullptr) return false;
  // Set before BuildJoined writes indexes: if the mesh already holds 40 vertices, the base is 40.
  builder_.mesh.index_base = static_cast<int32_t>(mesh->getVertexCount());
  if (continuousDistances()) {
    builder_.ComputePointDistancesContinuous();
  } else {
    builder_.ComputePointDistances();
  }
  bool ok = false;
  // A build that succeeds without vertices still counts as a failure, and nothing is passed on.
  if (builder_.BuildJoined() && builder_.mesh.vertex_count > 0) {
    ok = uploadPieceMesh(mesh, kLineVertexCodeDistance, builder_.mesh.vertices,
                         static_cast<uint32_t>(builder_.mesh.vertex_count), kLineDistanceVertexBytes,
                         builder_.mesh.indexes, static_cast<uint32_t>(builder_.mesh.index_count));
    if (ok && !builder_.point_distances.empty()) {
      // The last point's distance is the length of this polyline. The mesh keeps the longest, not
      // the sum: 30 and then 50 leave 50.
      mesh->totalLength = std::max(mesh->totalLength, static_cast<double>(builder_.point_distances.back()));
    }
  }
  // Points, distances and mesh go; widths and texture stay for the next
  // polyline.
  builder_.Reset();
  return ok;
}

bool TexturedLinePiece::setupLine(const LineDescription& line, const LineRenderParams& params, const float* width) {
  builder_.Reset();
  const float w = width != nullptr ? *width : line.widthBlock.referenceWidth;
  // Stored before the zero-width test; Class5LinePiece::build later passes it to the curve
  // fitting.
  kept_width_ = w;
  if (!SetupStroke(line, params, w, line.widthBlock.edge)) return false;
  // The cast relies on the table holding a UvWindowItem under this key. Without an entry the fixed
  // distance window applies.
  const UvWindowItem* uv = static_cast<const UvWindowItem*>(line.table.find(kLineItemKeyUvWindow));
  if (uv != nullptr) {
    builder_.distance.setTextureRange(uv->uStart, uv->vStart, uv->uEnd, uv->vEnd, uv->repeat);
  } else {
    builder_.distance.setTextureRange(kDistanceU0, kDistanceV, kDistanceU1, kDistanceV, kDistanceRepeat);
  }
  const float* c = line.capItem.values;
  builder_.distance.setCapRect(c[0], c[1], c[2], c[3]);
  return true;
}

bool TexturedLinePiece::setupBorder(const LineDescription& line, const LineSecondPass* second,
                                    const LineRenderParams& params, const float* width) {
  if (second == nullptr) return false;
  builder_.Reset();
  const float w = width != nullptr ? *width : second->widthBlock.referenceWidth;
  kept_width_ = w;
  if (!SetupStroke(line, params, w, second->widthBlock.edge)) return false;
  const UvWindowItem& uv = second->uvItem;
  builder_.distance.setTextureRange(uv.uStart, uv.vStart, uv.uEnd, uv.vEnd, uv.repeat);
  // Has to follow SetupStroke, which sets cap_style from the line's cap kind and would overwrite
  // the 1.
  if (second->renderClass == kRoundCapBorderClass) {
    builder_.cap_style = 1;
    builder_.distance.setCapRect(kBorderCapU0, kBorderCapV0, kBorderCapU1, kBorderCapV1);
  } else {
    const float* c = line.capItem.values;
    builder_.distance.setCapRect(c[0], c[1], c[2], c[3]);
  }
  return true;
}

void Class5LinePiece::build(const LinePointVector& polyline, const LineDescription& line,
                            const LineRenderParams& params, OverlayMeshData* mesh, const LineAttributeArray*) {
  if (polyline.size() < 2 || mesh == nullptr) return;
  builder_.Reset();
  std::vector<Vector3d> world;
  world.reserve(polyline.size());
  const Vector3d none(0, 0, 0);
  for (const LinePoint& point : polyline) {
    // Converted with zero origin and height, so smoothing works on world coordinates and the
    // origin is taken off once, at the end.
    world.push_back((line.mode & kLineModeBitKeepPoints) != 0 ? Vector3d(point.lon, point.lat, point.alt)
                                                              : ConvertLinePoint(kLineModeLonLat, none, 0, point));
  }
  // The curves are computed in single precision: relative to the first
  // point, where world coordinates keep their fraction (at 2^27 a float
  // steps by 16 units, and the curves would zigzag by as much).
  const Vector3d base = world.front();
  // base is a copy on purpose: the first pass of this loop turns world.front() into zero, and a
  // reference would leave the other points unshifted.
  for (Vector3d& p : world) p = p - base;
  // A ring is smoothed closed; an open line stays open, so that no curve
  // joins its last point back to its first.
  const bool ring = world.size() > 3 && fabs(world.back().x - world.front().x) <= kRingClosure &&
                    fabs(world.back().y - world.front().y) <= kRingClosure;
  // The ring flag already closes the curve, so the repeated point would only add an edge of no
  // length. At least three points remain, as a ring needs more than three before this.
  if (ring) world.pop_back();
  std::vector<Vector3d> smooth = maco::FitPolyline(world, Class5CornerSide(line.renderClass), ring, kClass5Samples,
                                                   kept_width_, kClass5Tension, kClass5SimplifyShare);
  // Too short a result falls back to the unsmoothed points. This precedes the closing step below,
  // so a ring is closed either way.
  if (smooth.size() <= 2) smooth = world;
  if (ring) smooth.push_back(smooth.front());
  const bool origin = (line.mode & kLineModeBitNoOrigin) == 0;
  for (Vector3d& p : smooth) {
    // Undoes the shift to base and applies the origin in double precision, before Feed narrows to
    // float. With base 1000 and origin 990, a point at 3 becomes 13.
    p.x += base.x - (origin ? params.origin[0] : 0);
    p.y += base.y - (origin ? params.origin[1] : 0);
  }
  // The whole line lies at one height; the altitudes of the input points do not reach the mesh.
  for (Vector3d& p : smooth) p.z = line.heightOffset;
  Feed(smooth.data(), smooth.size(), mesh);
}

}  // namespace veld
