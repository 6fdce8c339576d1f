/*
 * Turns several unconnected polylines into one mesh. Incoming points are converted to world
 * coordinates and widen the item bound; recalculate then settles the mode, marks in 2D the points
 * that lie too close to the last kept one, feeds the non-empty segments to a single builder and
 * registers avoidance areas. Points, marks and tolerances sit in three arrays with one entry per
 * segment, which must be replaced together. setMultiPoints, recalculate and the getters take the
 * item lock; the thinning and build steps take none and run under the one recalculate holds.
 */
#include "overlay/route/items/map_polymultiline3d_color_overlay_item.h"

#include <math.h>

#include <algorithm>

#include "map_base/geometry/contour/polyline_geometry.h"
#include "map_base/geometry/contour/polyline_routines.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/polyline_layout_constants.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"

namespace veld {

// Both macros declare a guard with the same name that lives to the end of the enclosing scope, so
// a scope can use just one of them.
#define ITEM_LOCKED() ItemLock itemLock_(this, __LINE__)
#define ITEM_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

namespace {

// Whole world units, truncated toward zero, within int32.
double WholeUnits(double v) {
  // The clamp comes first because converting a double outside the integer range is undefined. -3.7
  // becomes -3 and 3000000000.0 becomes 2147483647.
  return static_cast<double>(static_cast<int64_t>(std::max(std::min(v, 2147483647.0), -2147483648.0)));
}

}  // namespace

MapPolyMultiLine3DColorOverlayItem::MapPolyMultiLine3DColorOverlayItem(int32_t code, bool threadSafe)
    : MapPolyline3DColorOverlayItem(code, threadSafe) {
  addItemType(kMapOverlayItemTypePolyMultiLine3DColor);
}

MapPolyMultiLine3DColorOverlayItem::~MapPolyMultiLine3DColorOverlayItem() = default;

void MapPolyMultiLine3DColorOverlayItem::setMultiPoints(const std::vector<std::vector<vitrel::Vector3d>>& segments,
                                                        OverlayCoordType type) {
  ITEM_LOCKED();
  m_segments.clear();
  m_segmentMarks.clear();
  m_segmentTolerances.clear();
  m_segments.resize(segments.size());
  m_segmentMarks.resize(segments.size());
  // Tolerance 0 matches the cleared marks, in which no point is dropped. thinSegments compares
  // against this value to decide whether the marks are still current.
  m_segmentTolerances.assign(segments.size(), 0);
  int64_t points = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    copySegmentAndUpdateItemBound(segments[i], m_segments[i], m_segmentMarks[i], type);
    points += static_cast<int64_t>(segments[i].size());
  }
  VELD_LOGI(kMultiLineLogTag, "[this=%p][MULTILINE_OVERLAY] setMultiPoints segment count: %d, points count: %d.",
            static_cast<void*>(this), static_cast<int32_t>(segments.size()), static_cast<int32_t>(points));
  // The mesh still shows the old segments, so it is declared invalid once the new arrays are
  // complete.
  m_meshValid.store(false);
}

void MapPolyMultiLine3DColorOverlayItem::copySegmentAndUpdateItemBound(const std::vector<vitrel::Vector3d>& source,
                                                                       std::vector<vitrel::Vector3d>& target,
                                                                       std::vector<uint8_t>& marks,
                                                                       OverlayCoordType type) {
  if (source.empty()) {
    VELD_LOGI(kMultiLineLogTag, "[this=%p][MULTILINE_OVERLAY] Segment to copy is empty.", static_cast<void*>(this));
    target.clear();
    marks.clear();
    return;
  }
  target.assign(source.size(), vitrel::Vector3d{0.0, 0.0, 0.0});
  marks.assign(source.size(), 0);
  const bool degrees = type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt;
  // An unsupported type leaves here with zero points and cleared marks of the right size, and the
  // item bound does not change.
  if (!degrees && type != kOverlayCoordWorld20) return;
  for (size_t i = 0; i < source.size(); ++i) {
    if (degrees) {
      // Only x and y are converted; the height is carried over in its own unit.
      LonLatToPixel20(source[i].x, source[i].y, target[i].x, target[i].y);
      target[i].z = source[i].z;
    } else {
      target[i] = source[i];
    }
  }
  double minX = m_itemBound.minX, maxX = m_itemBound.maxX;
  double minY = m_itemBound.minY, maxY = m_itemBound.maxY;
  // A bound whose minX is not below its maxX counts as unset. It is seeded from the first point
  // rather than stretched from its start values, which would pull in a place the line never
  // visits.
  if (!(minX < maxX)) {
    minX = maxX = WholeUnits(target[0].x);
    minY = maxY = WholeUnits(target[0].y);
  }
  for (const vitrel::Vector3d& p : target) {
    minX = std::min(minX, WholeUnits(p.x));
    maxX = std::max(maxX, WholeUnits(p.x));
    minY = std::min(minY, WholeUnits(p.y));
    maxY = std::max(maxY, WholeUnits(p.y));
  }
  m_itemBound.minX = minX;
  m_itemBound.maxX = maxX;
  m_itemBound.minY = minY;
  m_itemBound.maxY = maxY;
  VELD_LOGI(kMultiLineLogTag, "[this=%p][MULTILINE_OVERLAY] minX=%d, minY=%d, maxX=%d, maxY=%d, coordType=%d ",
            static_cast<void*>(this), static_cast<int32_t>(minX), static_cast<int32_t>(minY),
            static_cast<int32_t>(maxX), static_cast<int32_t>(maxY), static_cast<int32_t>(type));
}

std::vector<std::vector<vitrel::Vector3d>> MapPolyMultiLine3DColorOverlayItem::getSegments() const {
  ITEM_LOCKED_READ();
  return m_segments;
}

std::vector<std::vector<uint8_t>> MapPolyMultiLine3DColorOverlayItem::getSegmentMarks() const {
  ITEM_LOCKED_READ();
  return m_segmentMarks;
}

std::vector<int32_t> MapPolyMultiLine3DColorOverlayItem::getSegmentTolerances() const {
  ITEM_LOCKED_READ();
  return m_segmentTolerances;
}

void MapPolyMultiLine3DColorOverlayItem::updateClipRect(IMapView* view, bool allow3D) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  // Without a posture the build mode stays as it was.
  if (posture == nullptr) return;
  updateBuildMode(posture, allow3D && !m_segments.empty());
}

bool MapPolyMultiLine3DColorOverlayItem::recalculate(IMapView* view, bool allow3D) {
  ITEM_LOCKED();
  // The second callback reads m_mode3D when it runs, not when it is created, because
  // updateClipRect may have changed the mode by then. Thinning goes before the 2D build, which
  // reads the marks; the 3D build does not use them.
  return PolylineLineSteps::rebuildStale(
      *this, view, !m_segments.empty(), [&] { updateClipRect(view, allow3D); },
      [&] {
        if (m_mode3D) {
          buildLine3D(view);
        } else {
          thinSegments(view);
          buildSegments2D(view);
        }
      });
}

// Marks the points a segment can do without at the current zoom. The tolerance is a fraction of
// the line width in world units: with 2.0 units per pixel, width 16 and shift 2 it is 2.0 * (16 >>
// 2) = 8. A width that shifts down to 0 gives tolerance 0, and then no further point is marked.
void MapPolyMultiLine3DColorOverlayItem::thinSegments(IMapView* view) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return;
  const float zoom = posture->getZoomLevel();
  const double units = LineWorldUnitsPerPixel(view);
  vitrel::StateMachine* states = view->getStateMachine();
  // In this mode a point dropped earlier stays dropped when the tolerance changes, and it never
  // serves as the reference.
  const bool keepDrops = states != nullptr && states->GetFloat(kMultiKeepDropsParam) < 0.0f;
  for (size_t s = 0; s < m_segments.size(); ++s) {
    const std::vector<vitrel::Vector3d>& p = m_segments[s];
    std::vector<uint8_t>& marks = m_segmentMarks[s];
    int32_t tolerance = 0;
    const int32_t n = static_cast<int32_t>(p.size());
    if (n >= kMultiThinMinPoints) {
      // The near shift is also the fallback for a zoom below the middle limit, unless the zoom is
      // at or under the far limit and the segment has enough points for the far shift.
      int32_t shift = kMultiThinShiftNear;
      if (zoom >= kMultiThinZoomNear) {
        shift = kMultiThinShiftNear;
      } else if (zoom >= kMultiThinZoomMiddle) {
        shift = kMultiThinShiftMiddle;
      } else if (zoom <= kMultiThinZoomFar && n >= kMultiThinFarMinPoints) {
        shift = kMultiThinShiftFar;
      }
      tolerance = static_cast<int32_t>(units * static_cast<double>(m_lineWidth >> shift));
    }
    // The tolerance is a whole number, so small zoom changes often give the same value and the
    // marks can be reused.
    if (tolerance == m_segmentTolerances[s]) continue;
    m_segmentTolerances[s] = tolerance;
    if (n < 1) continue;
    // The end points are kept in any case, so thinning never shortens a segment.
    marks[0] = 0;
    marks[static_cast<size_t>(n - 1)] = 0;
    size_t reference = 0;
    for (int32_t i = 1; i < n - 1; ++i) {
      uint8_t& mark = marks[static_cast<size_t>(i)];
      if (keepDrops && mark == kPolylinePointSkipped) continue;
      // The test is per axis and against the last kept point, not the neighbour, so a chain of
      // tiny steps cannot vanish as a whole. With tolerance 8 and x at 0, 5, 9 and 20 on one y,
      // the point at 5 is dropped and the one at 9 becomes the new reference.
      if (fabs(p[i].x - p[reference].x) < tolerance && fabs(p[i].y - p[reference].y) < tolerance) {
        mark = kPolylinePointSkipped;
      } else {
        mark = 0;
        reference = static_cast<size_t>(i);
      }
    }
  }
}

void MapPolyMultiLine3DColorOverlayItem::buildSegments2D(IMapView* view) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || m_segments.empty() || !hasLineWidth()) return;
  // Not in 3D mode: the flow style plays no part, the 2D colour builder is
  // made (or kept).
  const PolylineFlowStyle flow = m_flowStyle;
  m_flowStyle.textureId = kFlowNoTexture;
  OverlayLineBuilder* builder = PolylineLineSteps::startBuild(*this, view, posture);
  // Restored before the null test, so that the early return cannot leave the item without its flow
  // texture.
  m_flowStyle = flow;
  if (builder == nullptr) return;
  // The map centre is the origin of this build: the same pair goes to the emitter and into
  // m_buildOrigin.
  double cx = 0.0, cy = 0.0;
  posture->getMapCenter(cx, cy);
  if (!PolylineApplyCoordMode(*this, view, cx, cy)) return;
  PolylineLineSteps::setBuilderWidths(*this, builder, 1.0);
  builder->setTextureLayout(Textures().layout().uA, Textures().layout().vA, Textures().layout().uB,
                            Textures().layout().vB, Textures().layout().repeatLength * m_worldScale);
  if (Textures().borderEnabled()) {
    builder->setBorderTextureLayout(Textures().borderLayout()[0], Textures().borderLayout()[1],
                                    Textures().borderLayout()[2], Textures().borderLayout()[3]);
    builder->enableBorderTexture(kPolylineEndCapsOn);
  }
  for (size_t s = 0; s < m_segments.size(); ++s) {
    const std::vector<vitrel::Vector3d>& p = m_segments[s];
    if (p.empty()) continue;
    // The segments share the builder but are emitted one by one, so no line joins the end of one
    // to the start of the next. The marks tell the emitter which points were thinned out.
    emitClipped(p.data(), static_cast<int32_t>(p.size()), m_segmentMarks[s].data(), cx, cy, false, true);
  }
  builder->finish();
  m_meshValid.store(true);
  m_buildOrigin = vitrel::Vector3d{cx, cy, 0.0};
  registerSegments(view);
}

void MapPolyMultiLine3DColorOverlayItem::buildLine3D(IMapView* view) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || m_segments.empty() || !hasLineWidth()) return;
  OverlayLineBuilder* builder = PolylineLineSteps::startBuild(*this, view, posture);
  if (builder == nullptr) return;
  configure3DBuilder(builder);
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  // In 3D the origin is the x and y of the map bound instead of the centre; w and h are needed
  // only for the call.
  if (!posture->getMapBound(x, y, w, h, true)) return;
  if (!PolylineApplyCoordMode(*this, view, x, y)) return;
  for (const std::vector<vitrel::Vector3d>& p : m_segments) {
    // No marks are passed: 3D segments are emitted without the thinning done for 2D.
    if (!p.empty()) emitClipped(p.data(), static_cast<int32_t>(p.size()), nullptr, x, y, true, false);
  }
  builder->finish();
  m_meshValid.store(true);
  m_buildOrigin = vitrel::Vector3d{x, y, 0.0};
  registerSegments(view);
}

void MapPolyMultiLine3DColorOverlayItem::registerSegments(IMapView* view) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || Avoidance().isAvoidanceOff()) return;
  // The line width in world units. Half of it is both the simplification tolerance and the half
  // width of each area.
  const double w = static_cast<double>(m_lineWidth) * LineWorldUnitsPerPixel(view);
  const maco::BoundsD region{m_buildRegion.minX, m_buildRegion.minY, m_buildRegion.maxX, m_buildRegion.maxY};
  int32_t counter = 0;
  for (size_t s = 0; s < m_segments.size(); ++s) {
    const std::vector<vitrel::Vector3d>& p = m_segments[s];
    if (p.size() < 2) continue;
    // The pieces that meet the clip rectangle, from the start of the first.
    std::vector<vitrel::Vector3d> run;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      // With allSegments set, the rectangle test is bypassed and the whole segment is registered.
      if (Avoidance().allSegments() ||
          maco::SegmentIntersectsRect(region, maco::Point2d{p[i].x, p[i].y}, maco::Point2d{p[i + 1].x, p[i + 1].y})) {
        if (run.empty()) run.push_back(p[i]);
        run.push_back(p[i + 1]);
      }
    }
    if (run.size() < 2) continue;
    std::vector<vitrel::Vector3d> simplified = run;
    maco::PolylineSimplify(run, &simplified, w / 2.0);
    for (size_t k = 0; k + 1 < simplified.size(); ++k) {
      const vitrel::Vector3d& a = simplified[k];
      vitrel::Vector3d b = simplified[k + 1];
      // The last piece is lengthened by one line width along its direction: from (0, 0) to (30,
      // 40) with w at 10, the end moves to (36, 48). The length includes the height difference, so
      // a sloping piece grows less in x and y. A piece of zero length has no direction and stays
      // as it is.
      if (Avoidance().extendsLastSegment() && k + 2 == simplified.size()) {
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double length = sqrt(dx * dx + dy * dy + dz * dz);
        if (length > 0.0) {
          b.x += dx / length * w;
          b.y += dy / length * w;
        }
      }
      Avoidance().addAvoidanceArea(counter, a.x, a.y, b.x, b.y, static_cast<float>(w / 2.0));
    }
  }
}

}  // namespace veld
