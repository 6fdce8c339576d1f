/*
 * Keeps the path of an arrow, picks at each layout the mesh it is drawn with, and answers screen
 * rectangle queries against that mesh. There are two point sets, the flat one in m_pointStore and
 * the 3D one in m_points3D, and both can be cut to a draw ratio and simplified. Layout settles
 * animation and ratio first, then zoom range, then simplification, and last draws the fine, solid
 * or normal form. Changes of path, ratio or tolerance call forceRecalculate so that the mesh is
 * rebuilt. Path and layout state sit under the item lock, while the arrow colours and properties
 * are read under m_hostMutex.
 */
#include "overlay/arrow/map_arrow3d_overlay_item.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "map_base/geometry/contour/polyline_geometry.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/arrow/arrow_path.h"
#include "overlay/arrow/arrow_textures.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/overlay_view_3d.h"
#include "overlay/line/overlay_line_renderer.h"
#include "qtk/geo_converter.h"
#include "render/base/log.h"
#include "render/system/texture.h"

namespace veld {

namespace {

// The camera distance of a style level is this times the eye distance.
constexpr double kFineArrowDistanceScale = 1.0;
constexpr double kArrow3DDegreesToRadians = 0.017453292519943;

bool IsArrow3DGeographic(OverlayCoordType type) {
  return type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt;
}

// translation(origin - view centre + shift) x the view's camera matrix.
void FineArrowTransform(IMapViewPosture* posture, const vitrel::Vector3d& origin, double shiftX, double shiftY,
                        float out[16]) {
  double cx = 0.0;
  double cy = 0.0;
  double cz = 0.0;
  posture->getMapCenter(cx, cy, cz);
  // The origin and the centre are subtracted as doubles before the result enters a float matrix.
  // World coordinates are large, and rounding them to float before the subtraction would make the
  // arrow jitter. The shift moves x and y but not z.
  const vitrel::Matrix4x4f shift =
      vitrel::Matrix4x4f::Translation(origin.x - cx + shiftX, origin.y - cy + shiftY, origin.z - cz);
  vitrel::Matrix4x4f viewProjection;
  posture->getViewProjectionMatrix(viewProjection.m);
  vitrel::Matrix4x4f transform;
  vitrel::Matrix4x4f::Multiply(transform, shift, viewProjection);
  memcpy(out, transform.m, sizeof transform.m);
}

// Clamps before the cast, since a count of -1 would turn into 4294967295 as an unsigned value.
// Triangle counts go through it as well as byte sizes.
uint32_t ByteCount(int32_t bytes) { return static_cast<uint32_t>(std::max(bytes, 0)); }

}  // namespace

// The lock is a named local, so it is held to the end of the enclosing scope. Layout holds it
// while preLayout reaches applyDrawRatio, which takes it again on the same thread, so ItemLock has
// to allow nesting.
#define ARROW3D_LOCKED() ItemLock arrow3dLock_(this, __LINE__)

// ---------------------------------------------------------------------------
// Free helpers

const ArrowStyleEntry* findFineArrowStyle(const FineArrowStyleTable& table, double x) {
  const std::vector<float>& levels = table.levels();
  if (levels.empty() || table.levelMap().empty()) return nullptr;
  double level = levels.front();
  if (x < levels.front()) {
    level = levels.front();
  } else if (x > levels.back()) {
    level = levels.back();
  } else {
    // A value within the tolerance of a listed level counts as that level, so 13.99999 can select
    // 14 rather than 10 when the tolerance covers the gap. A NaN fails every comparison here and
    // ends at the lowest key.
    bool found = false;
    for (size_t i = 0; i + 1 < levels.size() && !found; ++i) {
      const double low = levels[i];
      const double high = levels[i + 1];
      if ((low < x && x < high) || fabs(x - low) <= kArrow3DLengthTolerance) {
        level = low;
        found = true;
      } else if (fabs(x - high) <= kArrow3DLengthTolerance) {
        level = high;
        found = true;
      }
    }
    // A single listed level (or no match) falls back to the lowest key.
    if (!found) return table.firstKeyEntry();
  }
  const auto& map = table.levelMap();
  // A level without a key of its own in the map takes the entry of the highest key.
  auto it = map.find(ArrowStyleLevelKey(level));
  const size_t index = it != map.end() ? it->second : map.rbegin()->second;
  return table.entryAt(index);
}

bool TruncateArrowPoints(const std::vector<vitrel::Vector3d>& source, std::vector<double>& cumulative, double ratio,
                         std::vector<vitrel::Vector3d>& out) {
  const size_t n = source.size();
  if (n < 2) return false;
  // The shares are a cache filled on first use and recognised by size alone. A caller that changes
  // source without changing its number of points must clear cumulative itself.
  if (cumulative.size() != n) {
    cumulative.assign(n, 0.0);
    for (size_t i = 1; i < n; ++i) {
      cumulative[i] = cumulative[i - 1] + hypot(source[i].x - source[i - 1].x, source[i].y - source[i - 1].y);
    }
    const double total = cumulative[n - 1];
    // A path without length in the plane cannot be divided by its total. The cache is emptied
    // again, so that unnormalised lengths are not taken for shares on the next call.
    if (fabs(static_cast<float>(total)) <= kArrow3DLengthTolerance) {
      cumulative.clear();
      return false;
    }
    for (size_t i = 1; i < n; ++i) cumulative[i] /= total;
    // Set exactly, because rounding could leave the last share just under 1 and ratio 1.0 would
    // then find no segment.
    cumulative[n - 1] = 1.0;
  }
  // Looks for the first point whose share reaches the ratio. The negated comparison lets a NaN
  // ratio run off the end, which is reported as false just like a ratio above 1.
  size_t i = 1;
  while (i < n && !(ratio <= cumulative[i])) ++i;
  if (i >= n) return false;
  const size_t k = i - 1;
  const double share = cumulative[i] - cumulative[k];
  // Repeated points give a segment with no share. Taking t = 1 avoids the division by zero and
  // lands on the segment's end.
  const double t = fabs(share) <= kArrow3DLengthTolerance ? 1.0 : (ratio - cumulative[k]) / share;
  out.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(i));
  const vitrel::Vector3d& a = source[k];
  const vitrel::Vector3d& b = source[i];
  out.push_back(vitrel::Vector3d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t));
  return true;
}

// ---------------------------------------------------------------------------
// Construction

MapArrow3DOverlayItem::MapArrow3DOverlayItem(int32_t itemCode, bool threadSafe)
    : MapArrowOverlayItem(itemCode, threadSafe) {
  addItemType(kMapOverlayItemTypeArrow3D);
}

MapArrow3DOverlayItem::~MapArrow3DOverlayItem() = default;

// ---------------------------------------------------------------------------
// Points and partial display

void MapArrow3DOverlayItem::setPoints3D(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType type) {
  // The input is copied and checked before the lock is taken. With fewer than two points kept, or
  // a coordinate type that is neither geographic nor world 20, the call returns and the previous
  // path stays in place.
  std::vector<Coord3D<double>> kept;
  if (numPoint > 0 && points != nullptr) CopyArrowPoints(points, numPoint, type, kept);
  if (kept.size() < 2 || (!IsArrow3DGeographic(type) && type != kOverlayCoordWorld20)) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]points=%p, numPoint=%d, szPoint =%d, return", static_cast<void*>(this),
                static_cast<const void*>(points), numPoint, static_cast<int32_t>(kept.size()));
    return;
  }
  ARROW3D_LOCKED();
  std::vector<vitrel::Vector3d> converted(kept.size());
  // The bound is the rectangle of these points alone.
  m_itemBound = PolylineWorldRegion();
  updatePointsAndItemBound(kept.data(), static_cast<int32_t>(kept.size()), type, converted.data(), 0,
                           static_cast<int32_t>(kept.size()));
  // Two copies are needed: m_sourcePoints3D remains the full path that ratios are cut from, while
  // m_points3D is the one drawn and is overwritten by cutting and simplifying.
  m_points3D = converted;
  m_sourcePoints3D = std::move(converted);
  // Must be cleared here, since TruncateArrowPoints would accept old shares if the new path had
  // the same number of points.
  m_cumulative3D.clear();
  forceRecalculate();
  m_simplified3D = false;
}

std::vector<vitrel::Vector3d> MapArrow3DOverlayItem::getPoints3D() const {
  ARROW3D_LOCKED();
  return m_points3D;
}

void MapArrow3DOverlayItem::setDrawRatio(double ratio) {
  // Written as a negation so that NaN, which fails both comparisons, also becomes 1.0, the whole
  // path.
  if (!(ratio >= 0.0 && ratio <= 1.0)) ratio = 1.0;
  IMapView* view = ownerView();
  applyDrawRatio(ratio, view != nullptr && viewDrawsIn3D(view));
}

// Cuts the point set that the current view draws: the 3D one from m_sourcePoints3D, or the flat
// one through getPointsUntilRatio. m_drawRatio is stored only after the cut succeeds, so after an
// early return the old points and the old ratio still belong together and the same ratio can be
// tried again.
void MapArrow3DOverlayItem::applyDrawRatio(double ratio, bool in3D) {
  ARROW3D_LOCKED();
  if (fabsf(static_cast<float>(ratio) - static_cast<float>(m_drawRatio)) <= kArrow3DRatioTolerance) return;
  if (in3D) {
    std::vector<vitrel::Vector3d> cut;
    if (!TruncateArrowPoints(m_sourcePoints3D, m_cumulative3D, ratio, cut) || cut.size() < 2) return;
    m_points3D = std::move(cut);
  } else {
    if (!getPointsUntilRatio(m_ratioScratch, ratio) || m_ratioScratch.size() < 2) return;
    const int32_t count = static_cast<int32_t>(m_ratioScratch.size());
    // The flat points are overwritten in place and the array is not grown here, so a cut longer
    // than its capacity is refused before anything is written.
    if (count > Points().pointCapacity()) return;
    for (int32_t i = 0; i < count; ++i) {
      const Coord3D<double>& p = m_ratioScratch[static_cast<size_t>(i)];
      m_pointStore->array()[static_cast<size_t>(i)] = vitrel::Vector3d(p.x, p.y, p.z);
    }
    m_pointStore->count() = count;
  }
  m_drawRatio = ratio;
  forceRecalculate();
  // The fresh cut holds unsimplified points, so simplifyPoints has to run over them again.
  m_simplified3D = false;
}

double MapArrow3DOverlayItem::getDrawRatio() const {
  ARROW3D_LOCKED();
  return m_drawRatio;
}

// Brings the draw ratio up to date before any mesh is built. A running animation that has reached
// its end gives the whole path, and one still under way is stepped. With no animation running, a
// partial ratio is put back to 1.0, so a ratio set by the host without an animation lasts only
// until the next layout of a visible item.
void MapArrow3DOverlayItem::preLayout(IMapView* view) {
  OverlayAnimationWrap animation = getAnimation();
  if (animation && animation->isRunning()) {
    if (animation->hasEnded()) {
      setDrawRatio(1.0);
    } else {
      animation->stepItem(0, getProxy());
    }
    return;
  }
  if (fabs(m_drawRatio - 1.0) > kArrow3DRatioTolerance) applyDrawRatio(1.0, viewDrawsIn3D(view));
}

void MapArrow3DOverlayItem::setReferencePosition(int32_t coordType, double x, double y, double z) {
  ARROW3D_LOCKED();
  const OverlayCoordType type = static_cast<OverlayCoordType>(coordType);
  // Longitude and latitude are converted to level 20 pixels, the space in which distanceLevel
  // measures. Other types are stored as they come and so must already be in that space. z is kept
  // unchanged in both cases.
  if (IsArrow3DGeographic(type)) {
    LonLatToPixel20(x, y, m_referencePosition.x, m_referencePosition.y);
  } else {
    m_referencePosition.x = x;
    m_referencePosition.y = y;
  }
  m_referencePosition.z = z;
}

// ---------------------------------------------------------------------------
// Fine-arrow style

void MapArrow3DOverlayItem::setDrawFineArrow(bool on) {
  ARROW3D_LOCKED();
  m_drawFineArrow = on;
  VITREL_LOGI(kArrowItemTag, "[this=%p]drawFineArrow flag : %d", static_cast<void*>(this), on ? 1 : 0);
}

bool MapArrow3DOverlayItem::isDrawFineArrow() const {
  ARROW3D_LOCKED();
  return m_drawFineArrow;
}

void MapArrow3DOverlayItem::setFineArrowStyleParam(const uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || length == 0) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]parameter intput error. pStyleBuffer = %p, uBufferLen = %d",
                static_cast<void*>(this), static_cast<const void*>(buffer), static_cast<int32_t>(length));
    return;
  }
  // Parsing happens outside the lock, which then covers just the pointer swap. A failed parse
  // returns before the swap, leaving the styles in use untouched.
  vitrel::SmartPtr<FineArrowStyleTable> table = ParseArrowStyleText(kArrowStyleKind3D, buffer, length);
  if (!table) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]styleParam parse failure!!!", static_cast<void*>(this));
    return;
  }
  const auto& map = table->levelMap();
  VITREL_LOGI(kArrowItemTag, "[this=%p]parseRecord success: size = %d, level = [%d,%d]", static_cast<void*>(this),
              static_cast<int32_t>(map.size()), map.begin()->first, map.rbegin()->first);
  ARROW3D_LOCKED();
  // Only parked here. selectFineArrowStyle takes the table over during layout, where the view's
  // screen scale is at hand, and a second table set before then replaces this one.
  m_pendingStyles = table;
}

double MapArrow3DOverlayItem::distanceLevel(IMapViewPosture* posture) const {
  // The eye sits the camera distance from the centre, tilted back by the
  // pitch against the map's heading.
  double cx = 0.0;
  double cy = 0.0;
  double cz = 0.0;
  posture->getMapCenter(cx, cy, cz);
  const double distance = posture->getCameraDistance();
  const double pitch = posture->getPitchAngle() * kArrow3DDegreesToRadians;
  const double heading = posture->getMapAngle() * kArrow3DDegreesToRadians;
  // Splits the camera distance into a horizontal and a vertical part. With distance 100, pitch 60
  // and heading 0, back is 86.6, so the eye lies 86.6 from the centre along y and 50 above it.
  // With pitch 0 it is straight above the centre. The result is the straight distance from that
  // eye to the reference position.
  const double back = distance * sin(pitch);
  const double ex = cx - back * sin(heading);
  const double ey = cy + back * cos(heading);
  const double ez = cz + distance * cos(pitch);
  const double dx = ex - m_referencePosition.x;
  const double dy = ey - m_referencePosition.y;
  const double dz = ez - m_referencePosition.z;
  return sqrt(dx * dx + dy * dy + dz * dz) * kFineArrowDistanceScale;
}

// Chooses the style entry for the current camera and leaves it in m_currentStyle, or null when
// there is none. The caller holds the item lock, as the pending and active tables change hands
// here.
void MapArrow3DOverlayItem::selectFineArrowStyle(IMapViewPosture* posture) {
  if (m_pendingStyles) {
    // The pending pointer is cleared at once, so the widths of a table are scaled a single time
    // and not again on each frame.
    m_activeStyles = m_pendingStyles;
    m_pendingStyles = nullptr;
    IMapView* view = ownerView();
    const float scale = view != nullptr ? view->getScreenScale() : 0.0f;
    // scaleWidths leaves distance styles and factors <= 0 alone.
    if (scale > 0.0f) m_activeStyles->scaleWidths(scale);
    // The entry came from the table just replaced and must not be used any more. Null also gets
    // past the two keep checks below, so a new table leads to a new selection even if the camera
    // has not moved.
    m_currentStyle = nullptr;
  }
  if (!m_activeStyles || m_activeStyles->levelMap().empty()) {
    m_currentStyle = nullptr;
    return;
  }
  const ArrowStyleEntry* lowest = m_activeStyles->firstKeyEntry();
  // The type of this entry decides whether levels are read as eye distances or as zoom levels.
  // Before a first selection the entry of the lowest key stands in for it.
  const ArrowStyleEntry* probe = m_currentStyle != nullptr ? m_currentStyle : lowest;
  double level = 0.0;
  if (probe != nullptr && probe->type == kFineArrowDistanceType) {
    level = distanceLevel(posture);
    // m_currentLevel is the level of the last selection, not of the last frame. Small movements
    // therefore add up until they pass the tolerance, while jitter around a level boundary does
    // not flip the style back and forth.
    if (m_currentStyle != nullptr && fabs(level - m_currentLevel) <= kFineArrowDistanceKeep) return;
  } else {
    level = posture->getZoomLevel();
    if (m_currentStyle != nullptr && fabs(level - m_currentLevel) <= kFineArrowZoomKeep) return;
  }
  m_currentStyle = findFineArrowStyle(*m_activeStyles, level);
  if (m_currentStyle != nullptr) m_currentLevel = static_cast<float>(level);
}

// ---------------------------------------------------------------------------
// Layout

bool MapArrow3DOverlayItem::viewDrawsIn3D(IMapView* view) const { return ViewDrawsOverlaysIn3D(view); }

int32_t MapArrow3DOverlayItem::mapModeValue(IMapView* view) const { return ReadArrowMapMode(view); }

void MapArrow3DOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  ARROW3D_LOCKED();
  if (!isItemVisible()) return;
  IMapView* view = ownerView();
  if (view == nullptr) return;
  // Comes before the point check and before simplifyPoints, because it can replace the points with
  // a new cut and mark them as not simplified.
  preLayout(view);
  if (m_pointStore->count() == 0 && m_points3D.empty()) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, item _pointsCount == 0 return", static_cast<void*>(this),
                static_cast<void*>(this));
    return;
  }
  applyPropertyChanges();
  ZoomState().updateInZoomRange(view);
  if (!ZoomState().isInZoomRange()) return;
  IMapViewPosture* posture = view->getPosture();
  if (posture == nullptr) return;
  const bool use3D = viewDrawsIn3D(view);
  const int32_t mode = mapModeValue(view);
  m_specialMapMode = std::find(std::begin(kArrowSpecialMapModes), std::end(kArrowSpecialMapModes), mode) !=
                     std::end(kArrowSpecialMapModes);
  setBuiltInFlowTexture(m_specialMapMode);
  const bool solid = usesSolid(view);
  simplifyPoints();
  // The fine arrow takes precedence over the solid and normal forms. It uses one routine for both
  // views, with the last argument asking for the flat points.
  if (m_drawFineArrow) {
    LayoutFineArrow(view, layout, !use3D);
  } else if (solid) {
    if (use3D) {
      LayoutSolid3D(view, layout);
    } else {
      LayoutSolid(view, layout);
    }
  } else if (use3D) {
    LayoutNormal3D(view, layout);
  } else {
    LayoutNormal(view, layout);
  }
}

void MapArrow3DOverlayItem::recalculateNormal3D(IMapView* view, bool /*unused*/) {
  ZoomState().updateInZoomRange(view);
  // A path of fewer than two points, or a zoom outside the range, leaves the existing mesh and
  // status as they are.
  if (m_points3D.size() < 2 || !ZoomState().isInZoomRange()) return;
  buildNormalMesh(view, m_points3D.data(), static_cast<int32_t>(m_points3D.size()), true);
}

void MapArrow3DOverlayItem::recalculateSolid3D(IMapView* view, bool /*unused*/) {
  ZoomState().updateInZoomRange(view);
  if (m_points3D.size() < 2 || !ZoomState().isInZoomRange()) return;
  buildSolidMesh(view, m_points3D.data(), static_cast<int32_t>(m_points3D.size()), true);
}

// Shared precondition of the solid and normal 3D layouts: a view, at least two 3D points and the
// view's business message facet. Each failure is logged and the frame goes without the arrow.
bool MapArrow3DOverlayItem::CanLayout3D(IMapView* view) {
  if (view == nullptr || m_points3D.size() < 2) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, _points3D=%p, _points3DCount=%d return", static_cast<void*>(this),
                static_cast<void*>(this), static_cast<void*>(m_points3D.data()),
                static_cast<int32_t>(m_points3D.size()));
    return false;
  }
  if (!GetMapBusinessMessageFacet(view)) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, textureCache==NULL return", static_cast<void*>(this),
                static_cast<void*>(this));
    return false;
  }
  return true;
}

void MapArrow3DOverlayItem::LayoutNormal3D(IMapView* view, vitrel::LayoutParameter* layout) {
  if (!CanLayout3D(view)) return;
  recalculateNormal3D(view, false);
  drawNormalMesh(view, layout, kArrowMeshNormal3D);
}

void MapArrow3DOverlayItem::LayoutSolid3D(IMapView* view, vitrel::LayoutParameter* layout) {
  if (!CanLayout3D(view)) return;
  recalculateSolid3D(view, false);
  drawSolidMesh(view, layout, kArrowMeshSolid3D);
}

void MapArrow3DOverlayItem::LayoutFineArrow(IMapView* view, vitrel::LayoutParameter* layout, bool flat) {
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return;
  // Style first, then mesh: recalculateFineArrow takes its sizes from the entry chosen here.
  selectFineArrowStyle(posture);
  const ArrowStyleEntry* current = m_currentStyle;
  recalculateFineArrow(view, flat, current);
  const int32_t expected = flat ? kArrowMeshFine2D : kArrowMeshFine3D;
  // The status has to match the form asked for. A flat mesh is not drawn in a 3D view or the other
  // way round, and nothing is drawn when the rebuild stopped early or failed. The kind check is
  // also what makes the cast below valid.
  if (current == nullptr || current->kind != kArrowStyleKind3D || getRecalculateStatus() != expected || !m_fineMesh) {
    return;
  }
  const Arrow3DStyleEntry* record = static_cast<const Arrow3DStyleEntry*>(current);

  vitrel::Framework* env = view->GetMapEnv();
  vitrel::SmartPtr<vitrel::Texture> surfaceTexture = arrowSurfaceImage(env);
  vitrel::SmartPtr<vitrel::Texture> wallTexture = arrowWallImage(env);
  vitrel::SmartPtr<vitrel::Texture> shadowTexture = arrowShadowImage(env);

  // On the globe the carried vertices under the globe's camera; nothing
  // behind its horizon.
  LineGlobeCamera camera;
  const bool globe = LineViewOnGlobe(view);
  if (globe && (!m_fineOnGlobe || !LineGlobeCameraOf(view, &camera) || !m_fineGlobe.facesEye(camera))) return;
  // Chooses between the mesh's own vertices and their globe counterparts. The mesh getter is an
  // argument of the call, so it has already written bytes when the lambda runs, and the lambda
  // replaces that size only on the globe. The pointers refer to members and are good only until
  // the mesh is next rebuilt.
  auto carried = [globe](const std::vector<ArrowFineVertex>& vertices, const void* plane, int32_t* bytes) {
    if (!globe) return plane;
    *bytes = static_cast<int32_t>(vertices.size() * sizeof(ArrowFineVertex));
    return static_cast<const void*>(vertices.data());
  };
  float transform[16];
  if (globe) {
    m_fineGlobe.modelViewProjection(camera, 0.0, transform);
  } else {
    FineArrowTransform(posture, m_buildOrigin, 0.0, 0.0, transform);
  }
  // For a mesh scale of 2 and a style width of 10 this is 10. It sizes all three parts and the
  // shadow offset as well.
  const float halfWidth = m_fineMesh->getScale() * record->width * 0.5f;
  int32_t bytes = 0;

  FineArrowRenderAttr surface;
  surface.vertexData = carried(m_globeSurface, m_fineMesh->getMainVertices(&bytes), &bytes);
  surface.vertexBytes = ByteCount(bytes);
  // The same indices serve the plane and the globe, so the carried vertices must keep the order
  // and number of the mesh's own.
  surface.indexData = m_fineMesh->getMainIndexData(&bytes);
  surface.indexBytes = ByteCount(bytes);
  surface.primitiveCount = ByteCount(m_fineMesh->getMainTriangleCount());
  surface.width = halfWidth;
  memcpy(surface.matrix, transform, sizeof transform);

  FineArrowRenderAttr wall;
  wall.vertexData = carried(m_globeWall, m_fineMesh->getStripVertices(&bytes), &bytes);
  wall.vertexBytes = ByteCount(bytes);
  // A strip of n vertices has n - 2 triangles; fewer than three have none.
  const int32_t wallVertices = bytes / static_cast<int32_t>(kFineArrowVertexBytes);
  wall.primitiveCount = wallVertices > kFineArrowStripSpare ? ByteCount(wallVertices - kFineArrowStripSpare) : 0u;
  wall.width = halfWidth;
  wall.depthTested = true;
  memcpy(wall.matrix, transform, sizeof transform);

  // The shadow is drawn only with its texture (the painter's rule).
  FineArrowRenderAttr shadow;
  // The map angle is part of the sum, so the shadow's direction follows the turning map. The
  // offset grows with the arrow: half width 10 and rate 0.3 move it by 3, which at a resulting
  // angle of 0 is (3, 0). The move is made in the matrix, so turning the map needs no new mesh for
  // it.
  const double angle =
      (posture->getMapAngle() + record->shadowAngle - kFineArrowShadowAngleOffset) * kArrow3DDegreesToRadians;
  const double offset = static_cast<double>(halfWidth) * record->shadowOffsetRate;
  if (globe) {
    m_fineGlobe.modelViewProjection(camera, 0.0, shadow.matrix, cos(angle) * offset, sin(angle) * offset);
  } else {
    FineArrowTransform(posture, m_buildOrigin, cos(angle) * offset, sin(angle) * offset, shadow.matrix);
  }
  shadow.vertexData = carried(m_globeShadow, m_fineMesh->getShadowVertices(&bytes), &bytes);
  shadow.vertexBytes = ByteCount(bytes);
  shadow.indexData = m_fineMesh->getShadowIndexData(&bytes);
  shadow.indexBytes = ByteCount(bytes);
  shadow.primitiveCount = ByteCount(m_fineMesh->getShadowTriangleCount());
  shadow.width = halfWidth;
  // Raw pointers are passed on; the smart pointers above keep the textures alive for the length of
  // this call.
  drawFineArrowParts(view, layout, &surface, &wall, &shadow, surfaceTexture.Get(), wallTexture.Get(),
                     shadowTexture.Get());
}

void MapArrow3DOverlayItem::drawFineArrowParts(IMapView* view, vitrel::LayoutParameter* layout,
                                               FineArrowRenderAttr* surface, FineArrowRenderAttr* wall,
                                               FineArrowRenderAttr* shadow, vitrel::Texture* surfaceTexture,
                                               vitrel::Texture* wallTexture, vitrel::Texture* shadowTexture) {
  ArrowPainter::LayoutShadowedFineArrow(view, layout, surface, wall, shadow, surfaceTexture, wallTexture,
                                        shadowTexture);
}

void MapArrow3DOverlayItem::carryFineMesh() {
  // Mesh vertices are relative to m_buildOrigin, so the origin has to be set before any of them is
  // carried, and m_buildOrigin must already be that of the new mesh.
  m_fineGlobe.setPlaneOrigin(m_buildOrigin);
  int32_t bytes = 0;
  auto carry = [this](const void* data, int32_t size, std::vector<ArrowFineVertex>* out, const char* what) {
    // A part without data is passed over silently; the warning is for data that is present but
    // could not be carried.
    if (!m_fineGlobe.carryFine(data, size, out) && data != nullptr) {
      VITREL_LOGW(kArrowItemTag, "[this=%p]fine arrow %s not carried onto the globe: %d bytes are not whole vertices",
                  static_cast<void*>(this), what, size);
    }
  };
  const void* data = m_fineMesh->getMainVertices(&bytes);
  carry(data, bytes, &m_globeSurface, "surface");
  data = m_fineMesh->getStripVertices(&bytes);
  carry(data, bytes, &m_globeWall, "wall");
  data = m_fineMesh->getShadowVertices(&bytes);
  carry(data, bytes, &m_globeShadow, "shadow");
}

std::unique_ptr<Arrow3DBuilderWrap> MapArrow3DOverlayItem::createFineMesh() {
  return std::make_unique<Arrow3DBuilderWrap>();
}

// Rebuilds the fine mesh when the present one no longer fits, and otherwise returns early. The
// expected status is set only after a successful build, which is how LayoutFineArrow knows that
// there is something to draw.
void MapArrow3DOverlayItem::recalculateFineArrow(IMapView* view, bool flat, const ArrowStyleEntry* record) {
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (record == nullptr || record->kind != kArrowStyleKind3D || posture == nullptr) return;
  const vitrel::Vector3d* points = flat ? m_pointStore->array().get() : m_points3D.data();
  int32_t count = flat ? std::max(m_pointStore->count(), 0) : static_cast<int32_t>(m_points3D.size());
  if (points == nullptr || count < 2) return;
  const int32_t expected = flat ? kArrowMeshFine2D : kArrowMeshFine3D;
  const double zoom = posture->getZoomLevel();
  const bool globe = LineViewOnGlobe(view);
  const double globeUnits = globe ? BuildUnitsPerPixel(view, true) : 0.0;
  // A mesh is reused when it has the wanted form and ArrowFineMeshHolds accepts the zoom, globe
  // state and units it was built with. These are the values stored after the build.
  if (getRecalculateStatus() == expected &&
      ArrowFineMeshHolds(m_fineZoom, m_fineOnGlobe, m_fineUnits, zoom, globe, globeUnits, kFineArrowRebuildZoom,
                         kFineArrowGlobeUnitsTolerance)) {
    return;
  }

  // Invalidates the old status before the mesh is touched, so none of the early returns below can
  // leave a reset mesh marked as ready.
  forceRecalculate();
  if (m_fineMesh) {
    m_fineMesh->reset();
  } else {
    m_fineMesh = createFineMesh();
  }
  if (globe && !(globeUnits > 0.0)) return;
  // Distance styles are sized in world units, zoom styles in pixels.
  const float unit = record->type != 0 ? 1.0f : static_cast<float>(globe ? globeUnits : posture->getPixelUnit());
  m_fineMesh->applyStyleEntry(static_cast<const Arrow3DStyleEntry*>(record), unit);

  if (solidStyle().getCutAtSharpTurn() && !IsArrowPathReversed(points, count, kFineArrowCornerDegrees)) {
    // Thins by half the arrow's width in world units, truncated to an integer: unit 0.5 and width
    // 25 give 6.25 and so 6. If fewer than two points would remain, the unthinned path is used.
    const int32_t distance = static_cast<int32_t>(unit * record->width * 0.5f);
    ThinArrowPoints(distance, points, count, m_finePoints, std::vector<vitrel::Vector3d>());
    if (m_finePoints.size() >= 2) {
      points = m_finePoints.data();
      count = static_cast<int32_t>(m_finePoints.size());
    }
  }

  // On the globe around the path's first point.
  vitrel::Vector3d origin;
  double centre[2];
  if (!ArrowFineMeshOrigin(posture, globe, points[0], &origin, centre)) return;
  // Path points are handed to the builder relative to the origin, subtracted in double, because
  // its floats could not hold full world coordinates precisely enough.
  m_fineMesh->beginPath(static_cast<float>(points[0].x - origin.x), static_cast<float>(points[0].y - origin.y),
                        static_cast<float>(points[0].z - origin.z));
  for (int32_t i = 1; i < count; ++i) {
    m_fineMesh->lineTo(static_cast<float>(points[i].x - origin.x), static_cast<float>(points[i].y - origin.y),
                       static_cast<float>(points[i].z - origin.z));
  }
  if (m_fineMesh->build()) {
    m_fineZoom = zoom;
    // Has to be set before carryFineMesh, which reads it. LayoutFineArrow and queryHitParts add
    // the same origin back later.
    m_buildOrigin = origin;
    setRecalculateStatus(expected);
    m_fineOnGlobe = globe;
    m_fineUnits = globeUnits;
    if (globe) carryFineMesh();
  } else {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, fine arrow build failed, flat=%d return", static_cast<void*>(this),
                static_cast<void*>(this), flat ? 1 : 0);
  }
  // Runs after a failed build as well, but not when the mesh was reused. It receives the points as
  // thinned above.
  Avoidance().updateAvoidanceAreas(view, points, count, centre[0], centre[1]);
}

// ---------------------------------------------------------------------------
// Simplification

void MapArrow3DOverlayItem::setSimplification(int32_t tolerance) {
  ARROW3D_LOCKED();
  // Zero turns simplification off, and negative tolerances are treated as zero.
  m_simplification = std::max(tolerance, 0);
  m_simplified3D = false;
  forceRecalculate();
}

int32_t MapArrow3DOverlayItem::getSimplification() const {
  ARROW3D_LOCKED();
  return m_simplification;
}

// Reduces both point sets in place, once for each new path, cut or tolerance; m_simplified3D stops
// it from running again on every layout. Points dropped from m_points3D come back only when it is
// refilled by setPoints3D or by a new cut.
void MapArrow3DOverlayItem::simplifyPoints() {
  if (m_simplification == 0 || m_simplified3D) return;
  const double tolerance = m_simplification;
  if (m_pointStore->array() && m_pointStore->count() > 2) {
    // The simplifier reads from a copy, as its result is written back into the same array.
    const std::vector<vitrel::Vector3d> flat(m_pointStore->array().get(),
                                             m_pointStore->array().get() + m_pointStore->count());
    maco::PolylineSimplify(flat, &m_simplifyScratch, tolerance);
    // The simplified list is never longer than the list it came from.
    if (m_simplifyScratch.size() >= 2 && m_simplifyScratch.size() <= flat.size()) {
      std::copy(m_simplifyScratch.begin(), m_simplifyScratch.end(), m_pointStore->array().get());
      m_pointStore->count() = static_cast<int32_t>(m_simplifyScratch.size());
    }
  }
  if (m_points3D.size() > 2) {
    maco::PolylineSimplify(m_points3D, &m_simplifyScratch, tolerance);
    // A result of fewer than two points could not be drawn, so the unsimplified path is kept
    // instead.
    if (m_simplifyScratch.size() >= 2) m_points3D = m_simplifyScratch;
  }
  m_simplified3D = true;
  forceRecalculate();
}

// ---------------------------------------------------------------------------
// Area query

bool MapArrow3DOverlayItem::intersectRect(double left, double right, double top, double bottom,
                                          std::vector<Rect<double>>* out) const {
  return queryHitParts(left, right, top, bottom, out);
}

// Answers from the mesh of the last layout, not from the points as they may have been set since.
// out is emptied first, so it holds nothing old when the answer is false. A rectangle with no
// width or height, an invisible item or an item without a mesh gives false.
bool MapArrow3DOverlayItem::queryHitParts(double left, double right, double top, double bottom,
                                          std::vector<Rect<double>>* out) const {
  if (out == nullptr) return false;
  out->clear();
  ARROW3D_LOCKED();
  IMapView* view = ownerView();
  if (view == nullptr || !(left < right) || !(top < bottom) || !isItemVisible()) return false;
  const int32_t status = getRecalculateStatus();
  if (status == kArrowMeshNone) return false;
  if (m_drawFineArrow) {
    // After a switch to fine arrows the status can still be that of a solid or normal mesh, which
    // has no rectangles to offer here.
    if ((status != kArrowMeshFine2D && status != kArrowMeshFine3D) || !m_fineMesh) return false;
    // The builder's rectangles (head, body runs) relative to the mesh
    // origin, which is added back in double precision, on the screen.
    const float relative[2] = {0.0f, 0.0f};
    std::vector<ArrowBoundRect> bounds;
    m_fineMesh->getBoundRects(&bounds, relative);
    std::vector<LineWorldBound> world;
    for (const ArrowBoundRect& b : bounds) {
      if (!b.isValid()) continue;
      LineWorldBound w;
      // With a build origin of x = 1000 and a rectangle from -5 to 5, the world bound runs from
      // 995 to 1005.
      w.minX = m_buildOrigin.x + b.minX;
      w.minY = m_buildOrigin.y + b.minY;
      w.maxX = m_buildOrigin.x + b.maxX;
      w.maxY = m_buildOrigin.y + b.maxY;
      world.push_back(w);
    }
    Rect<double> clip;
    clip.left = left;
    clip.right = right;
    clip.top = top;
    clip.bottom = bottom;
    return worldRectsToScreen(view, world, clip, out) && !out->empty();
  }
  // Flat views are answered from the kept points. The check below then admits just the two 3D
  // meshes, since meshPiecesInRect is given the 3D points.
  if (!viewDrawsIn3D(view)) return intersectRectKeptPoints(left, right, top, bottom, out);
  if (status != kArrowMeshNormal3D && status != kArrowMeshSolid3D) return false;
  return meshPiecesInRect(left, right, top, bottom, m_points3D.data(), static_cast<int32_t>(m_points3D.size()),
                          status == kArrowMeshSolid3D, out);
}

// ---------------------------------------------------------------------------
// Host values

void MapArrow3DOverlayItem::setArrowValue(int32_t value) { m_arrowValue.store(value); }
int32_t MapArrow3DOverlayItem::getArrowValue() const { return m_arrowValue.load(); }

void MapArrow3DOverlayItem::setArrowColors(int32_t first, int32_t second, int32_t third) {
  // The three colours change under one lock, so getArrowColors cannot return a mixture of old and
  // new ones.
  std::lock_guard<std::mutex> lock(m_hostMutex);
  m_arrowColors[0] = first;
  m_arrowColors[1] = second;
  m_arrowColors[2] = third;
}

void MapArrow3DOverlayItem::getArrowColors(int32_t out[3]) const {
  std::lock_guard<std::mutex> lock(m_hostMutex);
  for (int i = 0; i < 3; ++i) out[i] = m_arrowColors[i];
}

void MapArrow3DOverlayItem::setArrowRegion(const OverlayRegion& region) {
  // This setter and those below capture their arguments by reference, so updateProperties has to
  // run the function before it returns and must not store it.
  updateProperties([&](ArrowItemProperties& p) { p.arrowRegion = region; });
}
void MapArrow3DOverlayItem::setFillMode(int32_t mode) {
  updateProperties([&](ArrowItemProperties& p) { p.fillMode = mode; });
}
void MapArrow3DOverlayItem::setBlendFactors(int32_t source, int32_t destination) {
  updateProperties([&](ArrowItemProperties& p) {
    p.blendFactors[0] = source;
    p.blendFactors[1] = destination;
  });
}
void MapArrow3DOverlayItem::setCapStyles(int32_t start, int32_t middle, int32_t end) {
  updateProperties([&](ArrowItemProperties& p) {
    p.capStyles[0] = start;
    p.capStyles[1] = middle;
    p.capStyles[2] = end;
  });
}
void MapArrow3DOverlayItem::setArrowAnimation(const ArrowAnimation& animation) {
  updateProperties([&](ArrowItemProperties& p) { p.animation = animation; });
}
void MapArrow3DOverlayItem::setTextureIndex(int32_t index) {
  updateProperties([&](ArrowItemProperties& p) { p.textureIndex = index; });
}
void MapArrow3DOverlayItem::setArrowAlpha(double alpha) {
  updateProperties([&](ArrowItemProperties& p) { p.alpha = alpha; });
}
void MapArrow3DOverlayItem::setOffset(int32_t x, int32_t y, int32_t z) {
  updateProperties([&](ArrowItemProperties& p) {
    p.offset[0] = x;
    p.offset[1] = y;
    p.offset[2] = z;
  });
}
void MapArrow3DOverlayItem::setDepthMode(int32_t mode) {
  updateProperties([&](ArrowItemProperties& p) { p.depthMode = mode; });
}
void MapArrow3DOverlayItem::setArrowStyle(int32_t style) {
  updateProperties([&](ArrowItemProperties& p) { p.arrowStyle = style; });
}
void MapArrow3DOverlayItem::setBodyRegion(const OverlayRegion& region) {
  updateProperties([&](ArrowItemProperties& p) { p.bodyRegion = region; });
}
void MapArrow3DOverlayItem::setTailRegion(const OverlayRegion& region) {
  updateProperties([&](ArrowItemProperties& p) { p.tailRegion = region; });
}
void MapArrow3DOverlayItem::setHeadRegion(const OverlayRegion& region, float value, uint8_t flag) {
  // Region, value and flag belong together and are changed in a single update.
  updateProperties([&](ArrowItemProperties& p) {
    p.headRegion = region;
    p.headValue = value;
    p.headFlag = flag;
  });
}
ArrowItemProperties MapArrow3DOverlayItem::getArrowProperties() const {
  // Returns a copy made under the lock, so later setter calls do not alter what the caller holds.
  std::lock_guard<std::mutex> lock(m_hostMutex);
  return m_properties;
}

}  // namespace veld
