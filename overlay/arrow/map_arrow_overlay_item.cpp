/*
 * Turns a stored route path into a flat or an extruded arrow mesh and paints it in passes. Layout
 * picks the form, a build function makes the mesh unless the built one still holds, and a draw
 * function paints it once its textures are ready. The stages meet in m_recalculateStatus: shape
 * changes and failed builds leave kArrowMeshNone there, a finished build writes its kind, and
 * drawing demands exactly that kind. Vertices are relative to m_buildOrigin, which matrices,
 * rectangle tests and the collision footprint need again, so origin and mesh must change together.
 */
#include "overlay/arrow/map_arrow_overlay_item.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/arrow/arrow_collision_footprint.h"
#include "overlay/arrow/arrow_painter.h"
#include "overlay/arrow/arrow_path.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/line/overlay_line_builders.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "render/base/log.h"

namespace veld {

namespace {

// The world is 2^28 units wide.
constexpr double kArrowWorldWidth = 268435456.0;
constexpr double kArrowHalfWorldWidth = kArrowWorldWidth / 2.0;
// Byte stream types of the line builder: positions and texture coordinates.
constexpr int32_t kArrowStreamPositions = 1;
// These are arguments of getStream. The similarly spelt kArrowStreamPosition and
// kArrowStreamTexCoord are array slots of ArrowPartMesh, so the two sets must not be swapped.
constexpr int32_t kArrowStreamTexCoords = 3;
// Colour bytes to floats.
constexpr float kArrowColorByteScale = 0.00392f;
// Float colour of a pass without a fill colour.
constexpr float kArrowWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Alpha sits in the top byte but comes out last. 0x80FF0000 gives about (0.9996, 0, 0, 0.5018):
// the scale is a little under 1/255, so a full byte stays just below 1.
void ArgbToFloats(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFFu) * kArrowColorByteScale;
  out[1] = static_cast<float>((argb >> 8) & 0xFFu) * kArrowColorByteScale;
  out[2] = static_cast<float>(argb & 0xFFu) * kArrowColorByteScale;
  out[3] = static_cast<float>((argb >> 24) & 0xFFu) * kArrowColorByteScale;
}

// The painter's operation of each drawing.
void PaintPass(IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh, const ArrowPartStyle& style,
               ArrowPassDrawing drawing) {
  switch (drawing) {
    case ArrowPassDrawing::kLine:
      ArrowPainter::LayoutNormalPart(view, layout, mesh, style);
      break;
    case ArrowPassDrawing::kShadow:
      ArrowPainter::LayoutNormalPart3D(view, layout, mesh, style);
      break;
    case ArrowPassDrawing::kPart:
      ArrowPainter::LayoutColorPart(view, layout, mesh, style);
      break;
    case ArrowPassDrawing::kOutline:
      ArrowPainter::LayoutVertexColorPart(view, layout, mesh, style);
      break;
    case ArrowPassDrawing::kTextured:
      ArrowPainter::LayoutTextureGradientPart(view, layout, mesh, style);
      break;
    case ArrowPassDrawing::kGlobeLine:
      ArrowPainter::LayoutGlobeNormalPart(view, layout, mesh, style);
      break;
  }
}

// (origin - centre) as a translation, times the view's projection-view.
void ModelViewProjection(IMapViewPosture* posture, const vitrel::Vector3d& origin, double z, float out[16]) {
  double cx = 0.0;
  double cy = 0.0;
  double cz = 0.0;
  posture->getMapCenter(cx, cy, cz);
  double dx = origin.x - cx;
  // Takes the shorter way round the world. With the origin at x 268000000 and the centre at
  // 1000000, dx is 267000000, more than half a world, and becomes -1435456. One step is enough
  // while the two lie less than one and a half worlds apart.
  if (dx > kArrowHalfWorldWidth) dx -= kArrowWorldWidth;
  if (dx < -kArrowHalfWorldWidth) dx += kArrowWorldWidth;
  // The differences are formed in double and narrowed to float afterwards; narrowing the large
  // world coordinates first would lose the small offsets. The height is used as the caller passes
  // it, and cz is not applied here.
  const vitrel::Matrix4x4f shift =
      vitrel::Matrix4x4f::Translation(static_cast<float>(dx), static_cast<float>(origin.y - cy), static_cast<float>(z));
  vitrel::Matrix4x4f viewProjection;
  posture->getViewProjectionMatrix(viewProjection.m);
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, shift, viewProjection);
  memcpy(out, mvp.m, sizeof mvp.m);
}

// Mesh `m` of the flat builder as the painter's streams.
ArrowPartMesh NormalPartMesh(const ArrowLineBuilder& mesh, int32_t m) {
  ArrowPartMesh part;
  int32_t positionBytes = 0;
  int32_t texBytes = 0;
  int32_t indexBytes = 0;
  part.data[kArrowStreamPosition] = mesh.getStream(kArrowStreamPositions, positionBytes, m);
  part.data[kArrowStreamTexCoord] = mesh.getStream(kArrowStreamTexCoords, texBytes, m);
  part.data[kArrowStreamIndexes] = mesh.getIndexes(indexBytes, m);
  // Negative sizes and counts are raised to 0 before the unsigned cast, since -1 would otherwise
  // turn into 4294967295. Positions and texture coordinates share one stride because the builder
  // reports a single one for its vertices.
  part.sizes[kArrowStreamPosition] = static_cast<uint32_t>(std::max(positionBytes, 0));
  part.sizes[kArrowStreamTexCoord] = static_cast<uint32_t>(std::max(texBytes, 0));
  part.sizes[kArrowStreamIndexes] = static_cast<uint32_t>(std::max(indexBytes, 0));
  part.strides[kArrowStreamPosition] = mesh.getStride();
  part.strides[kArrowStreamTexCoord] = mesh.getStride();
  part.strides[kArrowStreamIndexes] = mesh.getIndexSize();
  part.vertexCount = static_cast<uint32_t>(std::max(mesh.getVertexCount(m), 0));
  part.indexCount = static_cast<uint32_t>(std::max(mesh.getIndexCount(m), 0));
  return part;
}

// A relative change of the units of a pixel that rebuilds a globe mesh.
constexpr double kArrowGlobeUnitsTolerance = 1e-6;

ArrowTextureRect MappingOf(const ArrowTexRect& r, float repeat) {
  ArrowTextureRect m;
  m.left_u = r.u0;
  m.top_v = r.v0;
  m.right_u = r.u1;
  m.bottom_v = r.v1;
  m.repeat_length = repeat;
  return m;
}

// `x` relative to `originX` on the world copy nearest to it.
double NearestCopyX(double x, double originX) {
  // Works over any number of world widths, and the result lies in [-half, half) of a world. For x
  // = 10 and originX = 268435446, dx is -268435436, floor gives -1, and the answer is 20: the
  // point lies just across the seam, not a world away.
  const double dx = x - originX;
  return dx - kArrowWorldWidth * floor((dx + kArrowHalfWorldWidth) / kArrowWorldWidth);
}

// The origin a build's points are relative to: on the globe its first
// point `first`, else the top-left world corner of the view (false without
// posture).
bool PlaceBuildOrigin(IMapView* view, bool globe, const vitrel::Vector3d& first, vitrel::Vector3d* origin) {
  if (globe) {
    *origin = vitrel::Vector3d(first.x, first.y, 0.0);
    return true;
  }
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  // A view that cannot tell its bounds stops the build. The status was already dropped by
  // beginMeshBuild, so nothing is drawn from an older mesh.
  if (!posture->getMapBound(x, y, width, height, true)) return false;
  *origin = vitrel::Vector3d(x, y, 0.0);
  return true;
}

// The item's field under its read lock (`line` names the caller to the
// lock's cost measurement).
template <class T>
T ReadLocked(const MapBaseOverlayItem* item, int32_t line, const T& field) {
  // The field comes in by reference so that it is read after the lock is taken. The returned copy
  // is made before the lock is released.
  MapBaseOverlayItem::ItemLock lock(item, line, MapBaseOverlayItem::ItemLock::kRead);
  return field;
}

// `change` run under the item's write lock; with `status` given, the built
// mesh is dropped too.
template <class Change>
void ChangeLocked(const MapBaseOverlayItem* item, int32_t line, int32_t* status, Change change) {
  MapBaseOverlayItem::ItemLock lock(item, line);
  change();
  // Dropped under the same lock as the change, so a layout cannot run between the two and keep a
  // mesh of the old values. Callers that pass null change something the mesh does not need to be
  // rebuilt for at once.
  if (status != nullptr) *status = kArrowMeshNone;
}

}  // namespace

// The lock is a named local held to the end of the scope, which is why it stands ahead of the
// first access to shared fields in the methods below.
#define ARROW_LOCKED() ItemLock arrowLock_(this, __LINE__)
#define ARROW_LOCKED_READ() ItemLock arrowLock_(this, __LINE__, ItemLock::kRead)

// ---------------------------------------------------------------------------
// Construction

MapArrowOverlayItem::MapArrowOverlayItem(int32_t itemCode, bool threadSafe)
    : MapPolylineOverlayItem(itemCode, threadSafe) {
  m_lineWidth = kArrowDefaultLineWidth;
  Avoidance().setAreaShape(kArrowDefaultAvoidancePriority, true, true);
  addItemType(kMapOverlayItemTypePlainArrow);
}

MapArrowOverlayItem::~MapArrowOverlayItem() = default;

std::unique_ptr<IArrow3DMeshBuilder> MapArrowOverlayItem::createSolidMesh() { return IArrow3DMeshBuilder::create(); }

// ---------------------------------------------------------------------------
// Points

void MapArrowOverlayItem::setPoints(const Coord3D<double>* points, int32_t count, OverlayCoordType type) {
  std::vector<Coord3D<double>> kept;
  CopyArrowPoints(points, count, type, kept);
  // The test runs on a local copy before the lock is taken, so refused input leaves the present
  // points, mesh and status untouched.
  if (kept.size() < 2) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]points=%p, numPoint=%d, szPoint=%d, return", static_cast<void*>(this),
                static_cast<const void*>(points), count, static_cast<int32_t>(kept.size()));
    return;
  }
  ARROW_LOCKED();
  MapPolylineOverlayItem::setPoints(kept.data(), static_cast<int32_t>(kept.size()), type);
  if (m_scratch.size() < kept.size()) m_scratch.assign(kept.size(), vitrel::Vector3d());
  m_recalculateStatus = kArrowMeshNone;
  // Layout overwrites the point store with the offset path. New points are not shifted yet, so the
  // offset has to be applied to them again.
  m_pathOffsetApplied = false;
  // Copied from the store after the base class has filled it, so the ratio cut works in the
  // store's coordinates. It is also taken before Layout shifts the store, so getPointsUntilRatio
  // follows the path without the offset.
  m_pointCopy.assign(m_pointStore->array().get(), m_pointStore->array().get() + m_pointStore->count());
  m_cumulative.clear();
}

void MapArrowOverlayItem::ensurePointCapacity(int32_t count) {
  // Grows the storage and leaves count() alone; the caller sets that after writing its points.
  // Existing points are carried over, while the new skip flags all start at zero.
  if (count <= m_pointStore->capacity()) return;
  auto points = std::make_unique<vitrel::Vector3d[]>(static_cast<size_t>(count));
  auto skips = std::make_unique<uint8_t[]>(static_cast<size_t>(count));
  for (int32_t i = 0; i < m_pointStore->count(); ++i)
    points[static_cast<size_t>(i)] = m_pointStore->array()[static_cast<size_t>(i)];
  m_pointStore->array() = std::move(points);
  m_pointStore->skip() = std::move(skips);
  m_pointStore->capacity() = count;
}

bool MapArrowOverlayItem::getPointsUntilRatio(std::vector<Coord3D<double>>& out, double ratio) {
  ARROW_LOCKED();
  const size_t n = m_pointCopy.size();
  if (n < 2) return false;
  // The running lengths are built once per point set and normalised to [0, 1]. Points (0,0),
  // (30,0), (30,10) give 0, 30, 40 and then 0, 0.75, 1. Ratio 0.875 falls in the second segment
  // with t = 0.5, so the result is (0,0), (30,0), (30,5). Height does not count towards the length
  // but is interpolated with the same t.
  if (m_cumulative.empty()) {
    m_cumulative.resize(n);
    m_cumulative[0] = 0.0;
    for (size_t i = 1; i < n; ++i) {
      const double dx = m_pointCopy[i].x - m_pointCopy[i - 1].x;
      const double dy = m_pointCopy[i].y - m_pointCopy[i - 1].y;
      m_cumulative[i] = m_cumulative[i - 1] + sqrt(dx * dx + dy * dy);
    }
    const double total = m_cumulative[n - 1];
    // A path whose points all coincide has no length to divide by. The cache is cleared so that a
    // later call does not take the raw zeros for normalised lengths.
    if (fabs(total) <= kArrowZoomTolerance) {
      m_cumulative.clear();
      return false;
    }
    for (double& c : m_cumulative) c /= total;
    m_cumulative[n - 1] = 1.0;
  }
  // Finds the first point at or beyond the ratio. The comparison is written negated so that NaN
  // runs past the end just as a ratio above 1 does, and both return false.
  size_t i = 1;
  while (i < n && !(ratio <= m_cumulative[i])) ++i;
  if (i >= n) return false;
  const double share = m_cumulative[i] - m_cumulative[i - 1];
  // A segment of practically no length would divide by zero, so its end point is taken whole.
  const double t = fabs(share) <= kArrowZoomTolerance ? 1.0 : (ratio - m_cumulative[i - 1]) / share;
  out.clear();
  for (size_t k = 0; k < i; ++k) out.push_back({m_pointCopy[k].x, m_pointCopy[k].y, m_pointCopy[k].z});
  const vitrel::Vector3d& a = m_pointCopy[i - 1];
  const vitrel::Vector3d& b = m_pointCopy[i];
  out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
  return true;
}

// ---------------------------------------------------------------------------
// Layout

bool MapArrowOverlayItem::usesSolid(IMapView* view) const {
  // The look must allow the solid form at all; after that a tilted view or the force switch
  // selects it. Without a posture the pitch counts as 0, which leaves the decision to the switch.
  if (!m_solidStyle.look().solidEnabled) return false;
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  const float pitch = posture != nullptr ? posture->getPitchAngle() : 0.0f;
  return pitch > 0.0f || m_forceSolid.load();
}

void MapArrowOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  ARROW_LOCKED();
  if (!m_pointStore->array() || m_pointStore->count() < 2 || !isItemVisible()) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, _points=%p, _pointsCount=%d, visible=%d return",
                static_cast<void*>(this), static_cast<void*>(this), static_cast<void*>(m_pointStore->array().get()),
                m_pointStore->count(), isItemVisible() ? 1 : 0);
    return;
  }
  // Pending property changes go in before anything below reads widths, styles or the mesh status;
  // applied later they would miss this frame.
  applyPropertyChanges();
  IMapView* view = ownerView();
  if (view == nullptr) return;
  ZoomState().updateInZoomRange(view);
  if (!ZoomState().isInZoomRange()) return;
  const bool solid = usesSolid(view);
  // The offset path replaces the stored one, so a second application would push the arrow further
  // out on every layout. The flag prevents that, and setPoints clears it.
  if (m_pathOffset != 0 && !m_pathOffsetApplied) {
    std::vector<vitrel::Vector3d> path(m_pointStore->array().get(),
                                       m_pointStore->array().get() + m_pointStore->count());
    if (OffsetArrowPath(view, path, m_pathOffset)) {
      // The offset path can hold more points than the store has room for, so the store must grow
      // before the copy.
      ensurePointCapacity(static_cast<int32_t>(path.size()));
      std::copy(path.begin(), path.end(), m_pointStore->array().get());
      m_pointStore->count() = static_cast<int32_t>(path.size());
      m_recalculateStatus = kArrowMeshNone;
    }
    // Set even when OffsetArrowPath fails: the path is then drawn unshifted and not tried again on
    // each frame.
    m_pathOffsetApplied = true;
    if (m_scratch.size() < static_cast<size_t>(m_pointStore->count())) {
      m_scratch.assign(static_cast<size_t>(m_pointStore->count()), vitrel::Vector3d());
    }
  }
  if (solid) {
    LayoutSolid(view, layout);
  } else {
    LayoutNormal(view, layout);
  }
}

double MapArrowOverlayItem::BuildUnitsPerPixel(IMapView* view, bool globe) {
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return 0.0;
  if (!globe) return posture->getPixelUnit();
  // A globe camera can yield no usable scale. Anything not finite or not positive becomes 0, which
  // beginMeshBuild takes as a reason not to build.
  const double units = LineWorldUnitsPerPixel(view);
  return isfinite(units) && units > 0.0 ? units : 0.0;
}

bool ArrowFineMeshHolds(double builtZoom, bool builtGlobe, double builtUnits, double zoom, bool globe, double units,
                        double zoomTolerance, double unitsTolerance) {
  // The units matter on a globe alone, and the tolerance is a share of the built value: units
  // built at 2.0 with tolerance 1e-6 hold up to a change of 0.000002. The zoom tolerance is
  // absolute: with 0.1, a mesh built at 15.0 still holds at 15.08 but not at 15.2.
  const bool sameUnits = !globe || fabs(units - builtUnits) <= unitsTolerance * builtUnits;
  return fabs(zoom - builtZoom) <= zoomTolerance && builtGlobe == globe && sameUnits;
}

bool ArrowFineMeshOrigin(IMapViewPosture* posture, bool globe, const vitrel::Vector3d& anchor, vitrel::Vector3d* origin,
                         double centre[2]) {
  double cz = 0.0;
  centre[0] = 0.0;
  centre[1] = 0.0;
  if (globe) {
    posture->getMapCenter(centre[0], centre[1], cz);
    *origin = vitrel::Vector3d(anchor.x, anchor.y, 0.0);
    return true;
  }
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  // The bounds are asked first, so the centre stays (0, 0) when they fail. On a flat view the
  // origin's height is that of the map centre, while on a globe it is 0.
  if (!posture->getMapBound(left, top, width, height, true) || !posture->getMapCenter(centre[0], centre[1], cz)) {
    return false;
  }
  *origin = vitrel::Vector3d(left, top, cz);
  return true;
}

bool MapArrowOverlayItem::builtMeshHolds(int32_t built, bool globe, double zoom, double units, bool anyZoom) const {
  // Each build function asks with its own non-zero kind, so a dropped mesh fails here, and so does
  // a switch between flat and solid or between plane and globe, even at an unchanged zoom.
  if (m_recalculateStatus != built || m_builtOnGlobe != globe) return false;
  if (!anyZoom && fabs(zoom - m_builtZoom) > kArrowZoomTolerance) return false;
  // The globe camera's units of a pixel change with its distance, not
  // always with the zoom value.
  return !globe || fabs(units - m_builtUnits) <= kArrowGlobeUnitsTolerance * m_builtUnits;
}

bool MapArrowOverlayItem::beginMeshBuild(IMapView* view, int32_t built, bool anyZoom, MeshBuild* build) {
  build->posture = view != nullptr ? view->getPosture() : nullptr;
  if (build->posture == nullptr) return false;
  build->zoom = build->posture->getZoomLevel();
  build->globe = LineViewOnGlobe(view);
  build->units = BuildUnitsPerPixel(view, build->globe);
  // False means either that the present mesh is still good or that none can be built. The caller
  // just returns in both cases; the draw function tells them apart by the status.
  if (builtMeshHolds(built, build->globe, build->zoom, build->units, anyZoom)) return false;
  // Dropped before the last check, so a view without units or a line without width does not go on
  // drawing the outdated mesh.
  m_recalculateStatus = kArrowMeshNone;
  // A line of no width is neither built nor drawn.
  return build->units > 0.0 && hasLineWidth();
}

// Called after the builder has succeeded. Origin and status must be stored before the two calls at
// the end: takeGlobeMode reads both, to place the sphere and to choose which mesh to carry, and
// the footprint adds the origin to the head points.
void MapArrowOverlayItem::takeBuiltMesh(const MeshBuild& build, int32_t built, const vitrel::Vector3d& origin,
                                        const vitrel::Vector3d* source, int32_t count, bool solid, double topHeight) {
  m_builtZoom = build.zoom;
  m_buildOrigin = origin;
  m_recalculateStatus = built;
  takeGlobeMode(build.globe, build.units);
  takeCollisionFootprint(*build.posture, source, count, solid, topHeight);
}

void MapArrowOverlayItem::takeGlobeMode(bool globe, double units) {
  m_builtOnGlobe = globe;
  m_builtUnits = units;
  // On a flat view the carried vertices are released, and drawing uses the builder's own streams.
  if (!globe) {
    m_globeParts.clear();
    return;
  }
  m_globe.setPlaneOrigin(m_buildOrigin);
  const bool solid = m_recalculateStatus == kArrowMeshSolid || m_recalculateStatus == kArrowMeshSolid3D;
  if (solid && m_solidMesh) {
    // Sized to the last part number plus one, so a part number is used directly as the index in
    // drawSolidMesh. Places below the first part stay empty.
    m_globeParts.resize(static_cast<size_t>(kArrowPartLast) + 1);
    for (int32_t part = kArrowPartFirst; part <= kArrowPartLast; ++part) {
      const ArrowPartMesh plane = BuiltArrowPartMesh(*m_solidMesh, part);
      // A part switched off in the look has no vertices, and failing to carry it is expected; the
      // warning is kept for parts that do have some.
      if (!m_globe.carry(plane, false, &m_globeParts[static_cast<size_t>(part)]) && plane.vertexCount > 0) {
        VITREL_LOGW(kArrowItemTag, "[this=%p]solid part %d not carried onto the globe: its streams are short",
                    static_cast<void*>(this), part);
      }
    }
  } else if (!solid && m_normalMesh) {
    const int32_t meshes = std::max(m_normalMesh->getMeshCount(), 0);
    m_globeParts.resize(static_cast<size_t>(meshes));
    for (int32_t m = 0; m < meshes; ++m) {
      if (!m_globe.carry(NormalPartMesh(*m_normalMesh, m), true, &m_globeParts[static_cast<size_t>(m)])) {
        VITREL_LOGW(kArrowItemTag, "[this=%p]flat mesh %d not carried onto the globe: its streams are short",
                    static_cast<void*>(this), m);
      }
    }
  }
}

bool MapArrowOverlayItem::refusedOnGlobe(IMapView* view, const char* look) {
  if (!LineViewOnGlobe(view)) {
    m_globeRefusalSaid = false;
    return false;
  }
  // Warned once per stay on the globe, since this can be asked on each frame. Returning to a flat
  // view clears the flag, so the next stay warns again.
  if (!m_globeRefusalSaid) {
    VITREL_LOGW(kArrowItemTag, "[this=%p]the %s has no globe placement: not drawn on the globe",
                static_cast<void*>(this), look);
    m_globeRefusalSaid = true;
  }
  return true;
}

void MapArrowOverlayItem::recalculateNormalMesh(IMapView* view, int32_t /*unused*/) {
  buildNormalMesh(view, m_pointStore->array().get(), m_pointStore->count(), false);
}

void MapArrowOverlayItem::buildNormalMesh(IMapView* view, const vitrel::Vector3d* source, int32_t sourceCount,
                                          bool withHeight) {
  const int32_t built = withHeight ? kArrowMeshNormal3D : kArrowMeshNormal;
  MeshBuild build;
  // The mesh with heights does not depend on the zoom level.
  if (!beginMeshBuild(view, built, withHeight, &build)) return;
  const double units = build.units;
  // The builder object is reused over rebuilds, so every setting the mesh depends on is written
  // again below after the reset.
  if (m_normalMesh) {
    m_normalMesh->reset();
  } else {
    m_normalMesh = std::make_unique<ArrowLineBuilder>();
  }
  ArrowLineBuilder& mesh = *m_normalMesh;
  mesh.setVertexMode(0);
  // Along a path with heights the joins are rounded and sharp turns are
  // not split.
  mesh.setSplitSharpTurns(!withHeight);
  mesh.setRoundJoins(withHeight);
  mesh.setBorderTextureLayout(Textures().borderLayout()[0], Textures().borderLayout()[1], Textures().borderLayout()[2],
                              Textures().borderLayout()[3]);
  mesh.enableBorderTexture(1);
  const ArrowTexRect& head = m_solidStyle.look().headTexRect;
  mesh.setArrowHeadTexRect(head.u0, head.v0, head.u1, head.v1);
  mesh.setTextureLayout(Textures().layout().uA, Textures().layout().vA, Textures().layout().uB, Textures().layout().vB,
                        Textures().layout().repeatLength);
  // The builder gets the width in pixels, not scaled to world units; drawNormalMesh hands the
  // units of a pixel to the painter as style.width. This is what lets the mesh with heights
  // outlive a change of zoom.
  mesh.setWidth(static_cast<float>(m_lineWidth));
  m_lineWidthWorld = static_cast<double>(m_lineWidth);

  const vitrel::Vector3d* points = source;
  int32_t count = sourceCount;
  if (m_solidStyle.look().cutAtSharpTurn && !withHeight && count > 0) {
    // The cut distance is in world units and thus follows the zoom, which is one reason the mesh
    // without heights is rebuilt when the zoom changes. The cast drops the fraction, so a distance
    // under one unit becomes 0.
    const int32_t distance = static_cast<int32_t>(units * (m_lineWidth >> kArrowCutWidthShift));
    if (m_scratch.size() < static_cast<size_t>(count)) m_scratch.assign(static_cast<size_t>(count), vitrel::Vector3d());
    // The cut path goes to the scratch buffer and the source stays whole, because a rebuild at
    // another zoom may cut it elsewhere.
    count = CutAtLastReversal(m_scratch, distance, source, sourceCount, kArrowSharpTurnDegrees);
    points = m_scratch.data();
  }
  vitrel::Vector3d origin;
  // The count is tested after the cut, which may leave too few points for a line. The origin on a
  // globe is the first point of the path as cut, not of the source.
  if (count >= 2 && PlaceBuildOrigin(view, build.globe, points[0], &origin)) {
    // Relative to the origin, x on the world copy nearest to it.
    auto relative = [&origin](const vitrel::Vector3d& p, float& x, float& y) {
      x = static_cast<float>(NearestCopyX(p.x, origin.x));
      y = static_cast<float>(p.y - origin.y);
    };
    float x = 0.0f;
    float y = 0.0f;
    auto height = [withHeight](const vitrel::Vector3d& p) { return withHeight ? static_cast<float>(p.z) : 0.0f; };
    relative(points[0], x, y);
    // Heights go in as they are, not relative to the origin, whose z is 0 here.
    mesh.moveTo(true, x, y, height(points[0]));
    for (int32_t i = 1; i < count; ++i) {
      relative(points[i], x, y);
      mesh.lineTo(x, y, height(points[i]));
    }
    // When finish() fails the status stays at none and nothing is drawn. The footprint is taken
    // from the uncut source.
    if (mesh.finish()) takeBuiltMesh(build, built, origin, source, sourceCount, false, 0.0);
  }
  double cx = 0.0;
  double cy = 0.0;
  build.posture->getMapCenter(cx, cy);
  // Reached whether or not a mesh came out, and given the full source path.
  Avoidance().updateAvoidanceAreas(view, source, sourceCount, cx, cy);
}

void MapArrowOverlayItem::recalculateSolidMesh(IMapView* view, int32_t /*unused*/) {
  buildSolidMesh(view, m_pointStore->array().get(), m_pointStore->count(), false);
}

void MapArrowOverlayItem::buildSolidMesh(IMapView* view, const vitrel::Vector3d* source, int32_t sourceCount,
                                         bool withHeight) {
  const int32_t built = withHeight ? kArrowMeshSolid3D : kArrowMeshSolid;
  MeshBuild build;
  // Here the zoom does matter, with heights or without: the sizes below are multiplied by the
  // units of a pixel and become part of the vertices.
  if (!beginMeshBuild(view, built, false, &build)) return;
  const double zoom = build.zoom;
  const double u = build.units;
  if (m_solidMesh) {
    m_solidMesh->reset();
  } else {
    m_solidMesh = createSolidMesh();
    if (!m_solidMesh) return;
  }
  IArrow3DMeshBuilder& mesh = *m_solidMesh;
  const ArrowSolidLook& look = m_solidStyle.look();
  // The shift halves in whole pixels, so a width of 7 counts as 3 on either side.
  const double halfWidth = u * (m_lineWidth >> 1);
  // The attenuation shrinks or grows the body width and the height together; the outline widths
  // further down are left at their plain pixel size.
  double scale = 1.0;
  if (zoom < kArrowAttenuationZoom && look.zoomAttenuation)
    scale = pow(kArrowAttenuationBase, kArrowAttenuationZoom - zoom);
  Arrow3DMeshParams params;
  params.head_width_rate = look.shape.shapeFloat;
  params.line_width = static_cast<float>(scale * kArrowSolidWidthFactor * halfWidth);
  params.height = static_cast<float>(scale * u * look.depth);
  params.extent = kArrowSolidExtent;
  params.border_width = static_cast<float>(u * look.outlineWidths[0]);
  params.band_height = static_cast<float>(u * look.outlineWidths[1]);
  params.ribbon_width = static_cast<float>(u * look.outlineWidths[2]);
  params.head_angle = static_cast<float>(look.shape.shapeInteger);
  params.head_rounding = 0.0f;
  // One pixel expressed in world units.
  params.edge_offset = u;
  // These three switches go with widthA, widthB and widthC in drawSolidMesh: entry 2 belongs to
  // the edge ribbons, entry 1 to the glow and entry 0 to the halo and head edges. A part left out
  // here must not be asked for there, so change both places together.
  params.bottom_edges_on = look.outlineWidths[2] > 0;
  params.corner_features_on = look.outlineWidths[1] > 0;
  params.top_edges_on = look.outlineWidths[0] > 0;
  // Progress is decided when the mesh is built, which is why setProgressRatio drops the mesh even
  // though the ratio itself is passed along at each draw.
  params.progress_on = m_progressRatio > 0.0f;
  mesh.setArrowParams(params);
  // Also built into the mesh, so setFlagC has to drop it as well.
  mesh.setAltStyle(Options().values().flagC);
  mesh.setCapRectA(look.solidRect2.u0, look.solidRect2.v0, look.solidRect2.u1, look.solidRect2.v1);
  mesh.setLineMode(0);
  mesh.setHeadRectA(look.solidRect3.u0, look.solidRect3.v0, look.solidRect3.u1, look.solidRect3.v1);
  mesh.setTextureMappingA(MappingOf(look.solidRect1.rect, Textures().layout().repeatLength));
  mesh.setCapRectB(look.solidRect5.u0, look.solidRect5.v0, look.solidRect5.u1, look.solidRect5.v1);
  mesh.setHeadRectB(look.solidRect6.u0, look.solidRect6.v0, look.solidRect6.u1, look.solidRect6.v1);
  mesh.setTextureMappingB(MappingOf(look.solidRect4.rect, Textures().layout().repeatLength));

  vitrel::Vector3d origin;
  if (source != nullptr && sourceCount >= 2 && PlaceBuildOrigin(view, build.globe, source[0], &origin)) {
    mesh.setOrigin(origin.x, origin.y);
    auto relativeX = [&origin](double x) { return NearestCopyX(x, origin.x); };
    const vitrel::Vector3d* p = source;
    auto height = [withHeight](const vitrel::Vector3d& q) { return withHeight ? q.z : 0.0; };
    mesh.beginLine(false, relativeX(p[0].x), p[0].y - origin.y, height(p[0]));
    for (int32_t i = 1; i < sourceCount; ++i) mesh.addPoint(relativeX(p[i].x), p[i].y - origin.y, height(p[i]));
    // On failure the status stays at none, and the avoidance areas keep what they held before.
    if (mesh.build()) {
      // The top stands the lift and the mesh's height over the ground.
      takeBuiltMesh(build, built, origin, source, sourceCount, true, u * look.lift + params.height);
      double cx = 0.0;
      double cy = 0.0;
      build.posture->getMapCenter(cx, cy);
      Avoidance().updateAvoidanceAreas(view, source, sourceCount, cx, cy);
    }
  }
}

// There are three answers: null when no texture is known for the id, a texture with ready false
// when its upload has not succeeded, and a texture with ready true. Callers need the middle case
// to tell a texture still to come from one that was not asked for.
vitrel::SmartPtr<IOverlayTexture> MapArrowOverlayItem::FindTexture(IMapView* view, int32_t id, bool& ready) {
  ready = false;
  if (view == nullptr || id == kPolylineNoTexture) return vitrel::SmartPtr<IOverlayTexture>();
  vitrel::SmartPtr<OverlayTextureHandler> handler = GetMapBusinessMessageFacet(view);
  vitrel::SmartPtr<IOverlayTexture> texture = handler ? handler->findTexture(id) : vitrel::SmartPtr<IOverlayTexture>();
  if (texture) ready = texture->uploadTexture(view);
  return texture;
}

bool MapArrowOverlayItem::hasDrawablePoints(IMapView* view) const {
  if (view == nullptr || !m_pointStore->array() || m_pointStore->count() < 2) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, _points=%p, _pointsCount=%d return", static_cast<const void*>(this),
                static_cast<const void*>(this), static_cast<const void*>(m_pointStore->array().get()),
                m_pointStore->count());
    return false;
  }
  // Textures are looked up through this facet, so without it there is no point in building a mesh.
  return static_cast<bool>(GetMapBusinessMessageFacet(view));
}

bool MapArrowOverlayItem::builtMeshDrawable(IMapView* view, int32_t built, bool hasMesh,
                                            vitrel::SmartPtr<IOverlayTexture>& fill,
                                            vitrel::SmartPtr<IOverlayTexture>& border) {
  // The build function has run just before, so a different status means that it could not build
  // for this view. Asking for the exact kind also keeps a mesh with heights from being drawn as
  // the one without.
  if (m_recalculateStatus != built || !hasMesh) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, _recalculateStatus=%d return", static_cast<void*>(this),
                static_cast<void*>(this), m_recalculateStatus);
    return false;
  }
  return lineTexturesReady(view, fill, border);
}

bool MapArrowOverlayItem::lineTexturesReady(IMapView* view, vitrel::SmartPtr<IOverlayTexture>& fill,
                                            vitrel::SmartPtr<IOverlayTexture>& border) {
  // The fill texture is required: without it, or before it is uploaded, the arrow is skipped for
  // this frame.
  bool fillReady = false;
  fill = FindTexture(view, Textures().lines().lineTextureId, fillReady);
  if (!fill || !fillReady) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, filledTexture=%p, fillLineMarker=%d return", static_cast<void*>(this),
                static_cast<void*>(this), static_cast<void*>(fill.Get()), Textures().lines().lineTextureId);
    return false;
  }
  bool borderReady = false;
  border = FindTexture(view, Textures().lines().borderTextureId, borderReady);
  // The border is optional, but one that exists and is not uploaded holds back the whole arrow.
  // Otherwise the fill would appear first and the border would pop in later.
  if (border && !borderReady) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, broderTexture=%p, borderLineMarker=%d return",
                static_cast<void*>(this), static_cast<void*>(this), static_cast<void*>(border.Get()),
                Textures().lines().borderTextureId);
    return false;
  }
  return true;
}

void MapArrowOverlayItem::drawPass(IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                                   const ArrowPartStyle& style, const ArrowPassRecord& pass) {
  // A sink receives the pass in place of the painter, so nothing is drawn while one is set.
  if (m_passSink != nullptr) {
    m_passSink->drawPass(view, layout, mesh, style, pass);
    return;
  }
  PaintPass(view, layout, mesh, style, pass.drawing);
}

void MapArrowOverlayItem::LayoutNormal(IMapView* view, vitrel::LayoutParameter* layout) {
  if (!hasDrawablePoints(view)) return;
  recalculateNormalMesh(view, 0);
  drawNormalMesh(view, layout, kArrowMeshNormal);
}

void MapArrowOverlayItem::drawNormalMesh(IMapView* view, vitrel::LayoutParameter* layout, int32_t built) {
  vitrel::SmartPtr<IOverlayTexture> fill;
  vitrel::SmartPtr<IOverlayTexture> border;
  if (!builtMeshDrawable(view, built, m_normalMesh != nullptr, fill, border)) return;
  const ArrowLineBuilder& mesh = *m_normalMesh;
  IMapViewPosture* posture = view->getPosture();
  ArrowPartStyle style;
  style.indexed = true;
  LineGlobeCamera camera;
  // The mode stored with the mesh decides here, not the view's present one, because the vertices
  // were placed for that mode.
  if (m_builtOnGlobe) {
    // Behind the horizon, or without the globe's camera, nothing is drawn.
    if (!LineGlobeCameraOf(view, &camera) || !m_globe.facesEye(camera)) return;
    style.width = static_cast<float>(m_builtUnits);
    m_globe.modelViewProjection(camera, 0.0, style.matrix);
  } else {
    double cx = 0.0;
    double cy = 0.0;
    double cz = 0.0;
    posture->getMapCenter(cx, cy, cz);
    // The live value is needed on a flat view, since a mesh with heights is kept while the zoom
    // changes. The globe branch can use the built units because builtMeshHolds forces a rebuild as
    // soon as they drift.
    style.width = posture->getPixelUnit();
    ModelViewProjection(posture, m_buildOrigin, -cz, style.matrix);
  }
  // Every mesh of the build (a long arrow may be cut into several).
  for (int32_t m = 0, meshes = mesh.getMeshCount(); m < meshes; ++m) {
    const int32_t vertexCount = mesh.getVertexCount(m);
    const int32_t indexCount = mesh.getIndexCount(m);
    // An empty mesh ends the whole draw, so the meshes after it are not painted either; those
    // before it already are.
    if (vertexCount < 1 || indexCount <= 0) {
      VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, nVertexCount=%d, nIndexCount=%d return", static_cast<void*>(this),
                  static_cast<void*>(this), vertexCount, indexCount);
      return;
    }
    ArrowPartMesh part = NormalPartMesh(mesh, m);
    if (m_builtOnGlobe) {
      // Guards the index: m_globeParts holds one entry per mesh from the moment of the build.
      if (static_cast<size_t>(m) >= m_globeParts.size()) return;
      part = ArrowGlobePlacement::Carried(part, m_globeParts[static_cast<size_t>(m)]);
    }

    ArrowPassRecord pass;
    pass.drawing = m_builtOnGlobe ? ArrowPassDrawing::kGlobeLine : ArrowPassDrawing::kLine;
    pass.first = true;
    pass.second = true;
    pass.passValue = kArrowPassValue;
    // The border goes first so that the fill, drawn from the same mesh, lies on top of it. The two
    // passes carry different tokens, and the token has to be set on the mesh and on the record
    // alike.
    if (border) {
      ArrowPartStyle borderStyle = style;
      borderStyle.overlayTexture = dynamic_cast<CMapOverlayTexture*>(border.Get());
      ArgbToFloats(static_cast<uint32_t>(m_borderColor), borderStyle.color);
      memcpy(pass.color, borderStyle.color, sizeof pass.color);
      pass.token = TileCoordKey(kArrowRenderGroup, 0, kFlatArrowKeyNormalBorder);
      part.token = pass.token;
      drawPass(view, layout, part, borderStyle, pass);
    }
    ArrowPartStyle fillStyle = style;
    fillStyle.overlayTexture = dynamic_cast<CMapOverlayTexture*>(fill.Get());
    // The line colour is applied to the fill when there is a border; without one the fill gets
    // plain white.
    if (border) {
      ArgbToFloats(static_cast<uint32_t>(m_lineColor), fillStyle.color);
    } else {
      memcpy(fillStyle.color, kArrowWhite, sizeof fillStyle.color);
    }
    memcpy(pass.color, fillStyle.color, sizeof pass.color);
    pass.token = TileCoordKey(kArrowRenderGroup, 0, kFlatArrowKeyNormalFill);
    part.token = pass.token;
    drawPass(view, layout, part, fillStyle, pass);
  }
}

void MapArrowOverlayItem::LayoutSolid(IMapView* view, vitrel::LayoutParameter* layout) {
  if (!hasDrawablePoints(view)) return;
  recalculateSolidMesh(view, 0);
  drawSolidMesh(view, layout, kArrowMeshSolid);
}

void MapArrowOverlayItem::drawSolidMesh(IMapView* view, vitrel::LayoutParameter* layout, int32_t built) {
  vitrel::SmartPtr<IOverlayTexture> fill;
  vitrel::SmartPtr<IOverlayTexture> border;
  if (!builtMeshDrawable(view, built, m_solidMesh != nullptr, fill, border)) return;
  bool shadowReady = false;
  // Handled like the border: no shadow texture is fine, while one not yet uploaded holds back the
  // whole arrow.
  vitrel::SmartPtr<IOverlayTexture> shadow = FindTexture(view, m_solidStyle.look().shadowMarker, shadowReady);
  if (shadow && !shadowReady) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, solidShadowTexture=%p, _solidShadowMarker=%d return",
                static_cast<void*>(this), static_cast<void*>(this), static_cast<void*>(shadow.Get()),
                m_solidStyle.look().shadowMarker);
    return;
  }
  // The environment's built-in flow texture; without it the switch is
  // cleared and the plain passes are drawn.
  vitrel::SmartPtr<vitrel::Texture> flowTexture;
  if (m_builtInFlowTexture) {
    vitrel::SmartPtr<maco::MapCoreResourceComponent> core = maco::GetMapCoreComponent(view->GetMapEnv());
    if (core) flowTexture = core->getTexture(kArrowFlowTextureId);
  }
  // This clears the member itself, so later frames do not look for the texture again until
  // something turns the switch back on.
  if (m_builtInFlowTexture && !flowTexture) m_builtInFlowTexture = false;
  const bool flow = m_builtInFlowTexture;

  const ArrowSolidLook& look = m_solidStyle.look();
  const uint32_t borderColor = static_cast<uint32_t>(m_borderColor);
  // Zero stands for "not set". The first colour falls back to the border colour, the other two to
  // the first. With {0, 0xFF112233, 0} and border 0xFF000000, A and C are 0xFF000000 and B keeps
  // its own.
  const uint32_t colorA = look.outlineColors[0] != 0 ? look.outlineColors[0] : borderColor;
  const uint32_t colorB = look.outlineColors[1] != 0 ? look.outlineColors[1] : colorA;
  const uint32_t colorC = look.outlineColors[2] != 0 ? look.outlineColors[2] : colorA;

  IMapViewPosture* posture = view->getPosture();
  // Two heights are needed from one mesh: the shadow lies at its fixed lift near the ground, and
  // the remaining parts stand at the look's lift, given in pixels and scaled to world units.
  float shadowMatrix[16];
  float liftedMatrix[16];
  if (m_builtOnGlobe) {
    LineGlobeCamera camera;
    if (!LineGlobeCameraOf(view, &camera) || !m_globe.facesEye(camera)) return;
    m_globe.modelViewProjection(camera, kArrowShadowLift, shadowMatrix);
    m_globe.modelViewProjection(camera, m_builtUnits * look.lift, liftedMatrix);
  } else {
    const double lift = posture->getPixelUnit() * look.lift;
    ModelViewProjection(posture, m_buildOrigin, kArrowShadowLift, shadowMatrix);
    ModelViewProjection(posture, m_buildOrigin, lift, liftedMatrix);
  }
  CMapOverlayTexture* fillTexture = dynamic_cast<CMapOverlayTexture*>(fill.Get());
  const bool repeat = Options().values().flagC;

  // One row of the drawing table. The part selects the mesh piece, flag and id form the token, and
  // first and second go into the record unchanged. A row with repeats set is drawn a second time
  // under repeatId when the repeat option is on.
  struct SolidPass {
    bool on;
    int32_t part;
    uint32_t color;
    ArrowPassDrawing drawing;
    uint32_t flag;
    uint32_t id;
    bool first;
    bool second;
    bool repeats;
    uint32_t repeatId;
  };
  const bool widthA = look.outlineWidths[0] != 0;
  const bool widthB = look.outlineWidths[1] != 0;
  const bool widthC = look.outlineWidths[2] != 0;
  const bool flowPart = flow && flowTexture;
  // The rows are drawn in this order. With the flow texture on, the textured top replaces the
  // plain one and the ribbons, halo and head edges are left out; shadow, walls and glow are not
  // affected by it. The shadow must stay first and switched on, since the loop gives the shadow
  // matrix to whichever row it draws first.
  const SolidPass passes[] = {
      {true, kArrowPartFlatAlias, look.shadowColor, ArrowPassDrawing::kShadow, 0, kFlatArrowKeyShadow, true, true,
       false, 0},
      {!flow && widthC, kArrowPartEdgeRibbons, colorC, ArrowPassDrawing::kPart, 0, kFlatArrowKeyOutlineC, false, true,
       false, 0},
      {true, kArrowPartWalls, look.part3Color, ArrowPassDrawing::kPart, 1, kFlatArrowKeyPart3, true, true, true,
       kFlatArrowKeyPart3},
      {widthB, kArrowPartGlow, colorB, ArrowPassDrawing::kOutline, 0, kFlatArrowKeyOutlineB, true, true, false, 0},
      {!flow && widthA, kArrowPartHalo, colorA, ArrowPassDrawing::kOutline, 1, kFlatArrowKeyOutlineALower, true, true,
       true, kFlatArrowKeyOutlineALower},
      {flowPart, kArrowPartTop, look.part1Color, ArrowPassDrawing::kTextured, 1, kFlatArrowKeyPart1Textured, true, true,
       true, kFlatArrowKeyPart1Textured},
      {!flowPart, kArrowPartTop, look.part1Color, ArrowPassDrawing::kPart, 0, kFlatArrowKeyPart1Plain, true, true, true,
       kFlatArrowKeyPart1PlainRepeat},
      {!flow && widthA, kArrowPartHeadEdges, colorA, ArrowPassDrawing::kPart, 0, kFlatArrowKeyOutlineAUpper, false,
       true, true, kFlatArrowKeyOutlineAUpperRepeat},
  };
  // Stays true until one row has been drawn; it selects both the matrix and the pass value.
  bool firstPass = true;
  for (const SolidPass& p : passes) {
    if (!p.on) continue;
    ArrowPartMesh part = BuiltArrowPartMesh(*m_solidMesh, p.part);
    if (m_builtOnGlobe) {
      if (static_cast<size_t>(p.part) >= m_globeParts.size()) continue;
      part = ArrowGlobePlacement::Carried(part, m_globeParts[static_cast<size_t>(p.part)]);
    }
    ArrowPartStyle style;
    // The head edges are the one part drawn without indexes.
    style.indexed = p.part != kArrowPartHeadEdges;
    style.depthTested = true;
    style.width = 1.0f;
    memcpy(style.matrix, firstPass ? shadowMatrix : liftedMatrix, sizeof style.matrix);
    ArgbToFloats(p.color, style.color);
    // The shadow falls back to the fill texture when it has none of its own.
    style.overlayTexture = p.drawing == ArrowPassDrawing::kShadow && shadow
                               ? dynamic_cast<CMapOverlayTexture*>(shadow.Get())
                               : fillTexture;
    if (p.drawing == ArrowPassDrawing::kTextured) style.renderTexture = flowTexture;
    ArrowPassRecord pass;
    pass.drawing = p.drawing;
    pass.part = p.part;
    memcpy(pass.color, style.color, sizeof pass.color);
    pass.token = TileCoordKey(kArrowRenderGroup, p.flag, p.id);
    pass.first = p.first;
    pass.second = p.second;
    pass.distance = 0.0f;
    pass.passValue = firstPass ? kArrowShadowPassValue : kArrowPassValue;
    pass.progress = m_progressRatio;
    part.token = pass.token;
    drawPass(view, layout, part, style, pass);
    // The second drawing uses the same mesh and style and differs in token, the second flag and
    // the distance. The token is written to the mesh again because the first drawing left its own
    // there.
    if (p.repeats && repeat) {
      pass.token = TileCoordKey(kArrowRenderGroup, 0, p.repeatId);
      pass.second = false;
      // The walls keep distance 0 while the flow texture is shown; in the other cases the repeat
      // uses the option's extra distance.
      pass.distance = (p.part == kArrowPartWalls && flow) ? 0.0f : static_cast<float>(Options().values().extraDistance);
      part.token = pass.token;
      drawPass(view, layout, part, style, pass);
    }
    firstPass = false;
  }
}

// ---------------------------------------------------------------------------
// Rectangle tests

bool MapArrowOverlayItem::intersectRect(double, double, double, double, std::vector<Rect<double>>*) const {
  // The flat arrow answers no to the inherited rectangle tests and leaves the output as it was.
  // The working test is intersectRectKeptPoints below.
  return false;
}

bool MapArrowOverlayItem::hitTestRectPoints(double, double, double, double, const vitrel::Vector3d*, int32_t) const {
  return false;
}

bool MapArrowOverlayItem::intersectRectPoints(double, double, double, double, const vitrel::Vector3d*, int32_t,
                                              std::vector<Rect<double>>*) const {
  return false;
}

bool MapArrowOverlayItem::intersectRectPieces(double, double, double, double, const vitrel::Vector3d*, int32_t,
                                              std::vector<Rect<double>>*) const {
  return false;
}

bool MapArrowOverlayItem::intersectRectKeptPoints(double left, double right, double top, double bottom,
                                                  std::vector<Rect<double>>* out) const {
  if (out == nullptr) return false;
  out->clear();
  IMapView* view = ownerView();
  bool solid = false;
  // The same choice as in usesSolid, so the test addresses the form that a layout would draw.
  // Without a view the pitch counts as 0.
  if (m_solidStyle.look().solidEnabled) {
    IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
    const float pitch = posture != nullptr ? posture->getPitchAngle() : 0.0f;
    solid = pitch > 0.0f || m_forceSolid.load();
  }
  return meshPiecesInRect(left, right, top, bottom, m_pointStore->array().get(), m_pointStore->count(), solid, out);
}

bool MapArrowOverlayItem::meshPiecesInRect(double left, double right, double top, double bottom,
                                           const vitrel::Vector3d* points, int32_t count, bool solid,
                                           std::vector<Rect<double>>* out) const {
  out->clear();
  IMapView* view = ownerView();
  std::vector<LineWorldBound> heads;
  if (solid) {
    if (!m_solidMesh) return false;
    // The base class is named on purpose: the override in this class returns false, so an
    // unqualified call would find no body pieces. Its result is ignored because the head alone may
    // still lie inside the rectangle.
    MapPolylineOverlayItem::intersectRectPieces(left, right, top, bottom, points, count, out);
    const double origin[3] = {m_buildOrigin.x, m_buildOrigin.y, m_buildOrigin.z};
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    // The head is wider than the body, so the line pieces do not cover it and its box is added.
    // The box comes as minimum x, minimum y, maximum x, maximum y, with the build origin added
    // back.
    m_solidMesh->getHeadBounds(origin, box);
    LineWorldBound head;
    head.minX = box[0];
    head.minY = box[1];
    head.maxX = box[2];
    head.maxY = box[3];
    heads.push_back(head);
  } else {
    if (!m_normalMesh) return false;
    MapPolylineOverlayItem::intersectRectPieces(left, right, top, bottom, points, count, out);
    m_normalMesh->appendTipBound(m_buildOrigin.x, m_buildOrigin.y, m_buildOrigin.z, &heads);
  }
  Rect<double> clip;
  clip.left = left;
  clip.right = right;
  clip.top = top;
  clip.bottom = bottom;
  std::vector<Rect<double>> screen;
  // The head's rectangles are appended to the body's, so either of them is enough for a hit.
  if (worldRectsToScreen(view, heads, clip, &screen)) out->insert(out->end(), screen.begin(), screen.end());
  return !out->empty();
}

void MapArrowOverlayItem::takeCollisionFootprint(IMapViewPosture& posture, const vitrel::Vector3d* points,
                                                 int32_t count, bool solid, double topHeight) {
  std::vector<vitrel::Vector3d> head;
  const double origin[3] = {m_buildOrigin.x, m_buildOrigin.y, m_buildOrigin.z};
  if (solid && m_solidMesh) {
    m_solidMesh->getHeadPoints(origin, &head);
  } else if (!solid && m_normalMesh) {
    // The flat head is a quad; its box is what the flat mesh tells of it.
    std::vector<LineWorldBound> bounds;
    m_normalMesh->appendTipBound(origin[0], origin[1], origin[2], &bounds);
    for (const LineWorldBound& b : bounds) {
      if (b.isEmpty()) continue;
      // Writes the four corners of the box; their order is (minX, minY), (minX, maxY), (maxX,
      // minY), (maxX, maxY), which is not an outline.
      for (const double x : {b.minX, b.maxX}) {
        for (const double y : {b.minY, b.maxY}) head.push_back(vitrel::Vector3d(x, y, 0.0));
      }
    }
  }
  // The collision band is as wide as the drawn arrow: rows across the head
  // half a band apart leave no gap in it.
  const double half = posture.getPixelUnit() * std::max(std::max(m_lineWidth, m_borderWidth), 0) / 2.0;
  // The half width follows the wider of line and border: with 2 units to a pixel and widths 10 and
  // 14 it is 14. Negative widths count as 0.
  m_collisionFootprint = ArrowCollisionFootprint(points, count, head, half);
  // A raised arrow covers the screen from its foot to its top: the same
  // line again at the top's height, back from the head, joined to the
  // foot's line at the head (the walls stand between the two).
  if (topHeight > 0.0 && isfinite(topHeight)) {
    const size_t n = m_collisionFootprint.size();
    // The loop appends to the vector it reads from. The room is reserved up front, and each point
    // is copied before its height is changed, so the foot's points stay as they are.
    m_collisionFootprint.reserve(2 * n);
    // Runs backwards so that the line turns round at the head: A, B, C with a top height of 5
    // becomes A, B, C, C+5, B+5, A+5.
    for (size_t i = n; i > 0; --i) {
      vitrel::Vector3d p = m_collisionFootprint[i - 1];
      p.z += topHeight;
      m_collisionFootprint.push_back(p);
    }
  }
  // The footprint has changed, so the item is marked for an update even when the drawing looks the
  // same.
  setNeedUpdate(true);
}

std::vector<vitrel::Vector3d> MapArrowOverlayItem::collisionFootprint() const {
  ARROW_LOCKED_READ();
  // A dropped mesh (new points, widths or shape) leaves no footprint until
  // the next build.
  if (m_recalculateStatus == kArrowMeshNone) return {};
  // A copy, made while the read lock is held, so the caller can go through it while a layout
  // builds the next one.
  return m_collisionFootprint;
}

// ---------------------------------------------------------------------------
// Setters and getters

void MapArrowOverlayItem::setExtraMarker(int32_t marker) {
  ChangeLocked(this, __LINE__, nullptr, [&] { m_extraMarker = marker; });
}
int32_t MapArrowOverlayItem::getExtraMarker() const { return ReadLocked(this, __LINE__, m_extraMarker); }
void MapArrowOverlayItem::setPathOffset(int32_t pixels) {
  ChangeLocked(this, __LINE__, nullptr, [&] { m_pathOffset = pixels; });
}
int32_t MapArrowOverlayItem::getPathOffset() const { return ReadLocked(this, __LINE__, m_pathOffset); }
void MapArrowOverlayItem::setProgressRatio(float ratio) {
  // Limits the ratio to [0, 1]: 1.7 becomes 1 and -0.2 becomes 0. NaN fails both comparisons and
  // also becomes 0.
  ChangeLocked(this, __LINE__, &m_recalculateStatus,
               [&] { m_progressRatio = ratio > 1.0f ? 1.0f : (ratio > 0.0f ? ratio : 0.0f); });
}
float MapArrowOverlayItem::getProgressRatio() const { return ReadLocked(this, __LINE__, m_progressRatio); }
void MapArrowOverlayItem::setWidths(int32_t lineWidth, int32_t borderWidth) {
  // The base setter stores the widths and knows nothing of the arrow's mesh, so the status is
  // dropped here, after it and under the same lock.
  ChangeLocked(this, __LINE__, &m_recalculateStatus,
               [&] { MapPolylineOverlayItem::setWidths(lineWidth, borderWidth); });
}
void MapArrowOverlayItem::setTextureLayout(const PolylineTextureLayout& layout) {
  ChangeLocked(this, __LINE__, &m_recalculateStatus, [&] { MapPolylineOverlayItem::setTextureLayout(layout); });
}
void MapArrowOverlayItem::setBorderTextureLayout(const float layout[4]) {
  ChangeLocked(this, __LINE__, &m_recalculateStatus, [&] { MapPolylineOverlayItem::setBorderTextureLayout(layout); });
}
void MapArrowOverlayItem::setFlagC(bool flag) {
  ChangeLocked(this, __LINE__, &m_recalculateStatus, [&] { MapPolylineOverlayItem::setFlagC(flag); });
}
void MapArrowOverlayItem::setBuiltInFlowTexture(bool on) {
  // The switch is read at each solid draw and chooses among passes over the same mesh, so no
  // rebuild is needed.
  ChangeLocked(this, __LINE__, nullptr, [&] { m_builtInFlowTexture = on; });
}

int32_t ReadArrowMapMode(IMapView* view) {
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(view);
  // The answer is the map-mode record (mode, time, state, a flag byte);
  // the buffer holds the whole record and the mode is its first word.
  uint8_t record[kArrowMapModeRecordBytes] = {};
  // A view without the facet or without the value reads as mode 0, the same as a stored mode of 0.
  if (!facet || !facet->get(kArrowMapModeBusinessValue, nullptr, record)) return 0;
  int32_t mode = 0;
  // Copied byte by byte because the buffer is a plain byte array without the alignment of an
  // int32_t.
  memcpy(&mode, record, sizeof mode);
  return mode;
}

}  // namespace veld

// The lock macro is this file's own (unity batches put other items' files after it).
#undef ARROW_LOCKED
#undef ARROW_LOCKED_READ
