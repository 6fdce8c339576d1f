/*
 * Draws a polyline from one of two point lists: the 3D points while 3D is allowed and at least two
 * exist, otherwise the base polyline's 2D points. Setters store points, textures and patterns
 * under the item lock; recalculate then settles the mode and region and builds the matching line,
 * and LayoutLine runs the base line pass with the 3D texture swapped in when it applies. The
 * navigation line on top adds a tapering builder, its own draw order and a record of the values
 * handed to it. 3D points become world units on entry, and their strips are stored relative to
 * m_buildOrigin.
 */
#include "overlay/navi/map_navi_line_overlay_item.h"

#include <math.h>
#include <string.h>

#include "map_base/geometry/contour/polyline_routines.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/overlay_texture_types.h"
#include "overlay/core/overlay_view_3d.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/polyline_layout_constants.h"
#include "overlay/navi/navi_taper_line_builder.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

constexpr char kPolyline3DTag[] = "overlay.polyline3d";

// The lock object lives to the end of the enclosing scope, so a method that starts with the macro
// holds the item for its whole body. The variable name is fixed, so one scope can hold only one
// use.
#define LINE3D_LOCKED() ItemLock itemLock_(this, __LINE__)
#define LINE3D_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

// Only x and y go into the test. Height is ignored, so a segment is never left out of the build
// for being too high or too low.
bool SegmentMeetsRegion(const PolylineWorldRegion& r, const vitrel::Vector3d& a, const vitrel::Vector3d& b) {
  return maco::SegmentIntersectsRect(maco::BoundsD{r.minX, r.minY, r.maxX, r.maxY}, maco::Point2d{a.x, a.y},
                                     maco::Point2d{b.x, b.y});
}

}  // namespace

MapPolyline3DOverlayItem::MapPolyline3DOverlayItem(int32_t priority, bool threadSafe)
    : MapPolylineOverlayItem(priority, threadSafe) {
  addItemType(kMapPolyline3DItemBit);
}

MapPolyline3DOverlayItem::~MapPolyline3DOverlayItem() {
  _points3D.reset();
  _points3DCount = 0;
}

// Hits follow the list that updateClipRect last selected through m_mode3D. Setting 3D points does
// not switch the test by itself; the mode moves at the next recalculate.
bool MapPolyline3DOverlayItem::isIntersectCircle(double x, double y, int32_t radius) const {
  if (m_mode3D) return hitTestPoints(radius, _points3D.get(), _points3DCount, x, y);
  return MapPolylineOverlayItem::isIntersectCircle(x, y, radius);
}

bool MapPolyline3DOverlayItem::isIntersectRect(double left, double top, double right, double bottom) const {
  if (m_mode3D) return hitTestRectPoints(left, right, top, bottom, _points3D.get(), _points3DCount);
  return MapPolylineOverlayItem::isIntersectRect(left, top, right, bottom);
}

void MapPolyline3DOverlayItem::setPoints3D(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType type) {
  LINE3D_LOCKED();
  if (numPoint < 0) {
    VELD_LOGI(kPolyline3DTag, "[this=%p]setPoints3D refused: numPoint = %d", static_cast<void*>(this), numPoint);
    return;
  }
  if (points == nullptr || numPoint == 0) return;
  // Points are converted into a fresh array that replaces the old list only once it is complete.
  // The source array is not kept, so the caller may free it after the call.
  std::unique_ptr<vitrel::Vector3d[]> converted(new vitrel::Vector3d[static_cast<size_t>(numPoint)]());
  for (int32_t i = 0; i < numPoint; ++i) {
    const Coord3D<double>& src = points[i];
    vitrel::Vector3d& dest = converted[i];
    if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
      LonLatToPixel20(src.x, src.y, dest.x, dest.y);
      // Example: a height of 1000 given as kOverlayCoordLonLat becomes 1000 * 0.01 * 4.219 = 42.19
      // world units, while the same number as kOverlayCoordLonLatAlt becomes 4219.
      const double scale = type == kOverlayCoordLonLat ? kPolyline3DLonLatHeightScale : 1.0;
      dest.z = src.z * scale * kPolyline3DWorldUnitsPerMetre;
    } else {
      dest.x = src.x;
      dest.y = src.y;
      dest.z = src.z;
    }
  }
  _points3D = std::move(converted);
  _points3DCount = numPoint;
  // The flag array is shared with the 2D polyline, so an existing one is kept. A new one is all
  // zeros, which skips no point. A kept array may be shorter than the new 3D list, which is why
  // buildLine3D checks the flag count before reading.
  if (!m_pointStore->flags()) {
    m_pointStore->flags().reset(new uint8_t[static_cast<size_t>(numPoint)]());
    m_pointStore->flagCount() = numPoint;
  }
  m_meshValid.store(false);
}

void MapPolyline3DOverlayItem::setTexture3D(const Polyline3DTexture& texture) {
  LINE3D_LOCKED();
  m_texture3D = texture;
  // The cached texture belongs to the previous id. Without this, LayoutLine would pass it to the
  // base pass together with the new id.
  m_cachedTexture3D = nullptr;
  LineQueues().setQueuesDirty(false, true);
}

void MapPolyline3DOverlayItem::getTexture3D(Polyline3DTexture& texture) const {
  LINE3D_LOCKED_READ();
  texture = m_texture3D;
}

// Takes effect when buildLine3D next runs with a 3D texture id of 0 or more. It reads values[0] to
// values[3] in the order uA, vA, uB, vB.
void MapPolyline3DOverlayItem::setLinePattern3D(const Polyline3DLinePattern& pattern) {
  LINE3D_LOCKED();
  m_linePattern3D = pattern;
}

void MapPolyline3DOverlayItem::setSidePattern3D(const Polyline3DSidePattern& pattern) {
  LINE3D_LOCKED();
  m_sidePattern3D = pattern;
}

void MapPolyline3DOverlayItem::updateClipRect(IMapView* view, bool allow3D) {
  // One point makes no segment, so a list of one keeps the 2D line even when allow3D is true; two
  // points are enough to switch.
  const bool mode3D = _points3D && allow3D && _points3DCount >= kPolyline3DMinPoints;
  if (mode3D != m_mode3D) {
    m_mode3D = mode3D;
    // The two modes build from different point lists, so a mesh built in one mode cannot stand for
    // the other.
    m_meshValid.store(false);
  }
  // The zoom step and the three-view-size region are the polyline's.
  updateBuildRegion(view);
}

// Hands rebuildStale two steps. The first settles m_mode3D and the region, and the second reads
// m_mode3D to choose the list, so the mode has to be settled before the build runs.
bool MapPolyline3DOverlayItem::recalculate(IMapView* view, bool allow3D) {
  return PolylineLineSteps::rebuildStale(
      *this, view, [&] { updateClipRect(view, allow3D); },
      [&] {
        if (m_mode3D) {
          buildLine3D(view);
        } else {
          Thinning().updateThinning(view);
          clipAndBuildLine(view, false);
        }
      });
}

void MapPolyline3DOverlayItem::buildLine3D(IMapView* view) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  // Leaves before the builder is started, so a missing view, too few points or a line without
  // width does not disturb the current build state.
  if (posture == nullptr || !_points3D || _points3DCount < kPolyline3DMinPoints || !hasLineWidth()) return;
  OverlayLineBuilder* builder = PolylineLineSteps::startBuild(*this, view, posture);
  if (builder == nullptr) return;
  PolylineLineSteps::setBuilderWidths(*this, builder, 1.0);
  // A 3D texture (id 0 or more) brings its own segment pattern and side
  // record; the pattern's repeat length is the polyline's, in world units.
  const bool own = m_texture3D.textureId >= 0;
  const float repeat = Textures().layout().repeatLength * m_worldScale;
  // Id 0 already selects the 3D patterns here, although LayoutLine swaps the texture itself in
  // only for ids above 0.
  if (own) {
    builder->setTextureLayout(m_linePattern3D.values[0], m_linePattern3D.values[1], m_linePattern3D.values[2],
                              m_linePattern3D.values[3], repeat);
  } else {
    builder->setTextureLayout(Textures().layout().uA, Textures().layout().vA, Textures().layout().uB,
                              Textures().layout().vB, repeat);
  }
  if (Textures().borderEnabled()) {
    const float* side = own ? m_sidePattern3D.values : Textures().borderLayout();
    builder->setBorderTextureLayout(side[0], side[1], side[2], side[3]);
    builder->enableBorderTexture(kPolylineEndCapsOn);
  }

  // The strips are relative to the visible region's corner, at the height
  // of the view's centre.
  double rx = 0.0, ry = 0.0, rw = 0.0, rh = 0.0;
  double cx = 0.0, cy = 0.0, rz = 0.0;
  // rx, ry and rz are subtracted from each point below and saved as m_buildOrigin for drawing, so
  // without them there is nothing to build against. Leaving here does not mark the mesh valid.
  if (!posture->getMapBound(rx, ry, rw, rh, true) || !posture->getMapCenter(cx, cy, rz)) return;
  if (!PolylineApplyCoordMode(*this, view, rx, ry)) return;
  const vitrel::Vector3d* p = _points3D.get();
  const int32_t count = _points3DCount;
  // Flags are read only where the flag array has them.
  auto skipped = [&](int32_t i) {
    // A point without a flag is kept: with 3 flags and 5 points, points 3 and 4 are never dropped.
    return m_pointStore->flags() && i < m_pointStore->flagCount() && m_pointStore->flags()[i] == kPolyline3DFlagSkipped;
  };
  auto meets = [&](int32_t a, int32_t b) { return SegmentMeetsRegion(m_buildRegion, p[a], p[b]); };
  const bool areas = m_buildZoom >= kPolyline3DAreaMinZoom;
  // The areas lie in the plane: their width is in plane world units (on
  // the globe the build's units are ground metres).
  const float halfWidth = static_cast<float>(static_cast<double>(LineWorldUnitsPerPixel(view)) * m_lineWidth);
  int32_t areaCounter = 0;
  bool inStrip = false;
  int32_t stripPoints = 0;
  m_areaCount3D = 0;
  // A point is used when the segment before it or after it meets the region. Example: of A, B, C,
  // D only B-C meets it. A has neither and is passed over, B has only the segment out and starts a
  // strip, C is joined to B, and D ends the strip. A skipped point breaks the line; its neighbours
  // are not joined across it.
  for (int32_t i = 0; i < count; ++i) {
    if (skipped(i)) {
      inStrip = false;
      continue;
    }
    const bool in = i > 0 && !skipped(i - 1) && meets(i - 1, i);
    const bool out = i + 1 < count && !skipped(i + 1) && meets(i, i + 1);
    if (!in && !out) {
      inStrip = false;
      continue;
    }
    if (!inStrip || !in) {
      moveTo(p[i].x - rx, p[i].y - ry, p[i].z - rz, false, i);
      inStrip = true;
      stripPoints = 1;
      continue;
    }
    // Reached only when point i - 1 was the last one put into the current strip, so the new
    // segment is exactly the one that was tested.
    lineTo(p[i].x - rx, p[i].y - ry, p[i].z - rz, i);
    if (areas) {
      ++m_areaCount3D;
      Avoidance().addAvoidanceArea(areaCounter, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, halfWidth);
    }
    // A full strip is closed by starting the next one at the same point. Repeating the point keeps
    // the line free of a gap at the cut.
    if (++stripPoints >= kPolylineStripMaxPoints) {
      moveTo(p[i].x - rx, p[i].y - ry, p[i].z - rz, false, i);
      stripPoints = 1;
    }
  }
  builder->finish();
  // Set only after finish(), so a build that returned early is never taken for a complete one.
  m_meshValid.store(true);
  m_buildOrigin = vitrel::Vector3d{rx, ry, rz};
}

bool MapPolyline3DOverlayItem::viewDrawsIn3D(IMapView* view) const { return ViewDrawsOverlaysIn3D(view); }

vitrel::CommandToken MapPolyline3DOverlayItem::linePassToken(bool second) const {
  return TileCoordKey(kPolyline3DOrderGroup, 0, second ? kPolyline3DSideOrder : kPolyline3DLineOrder);
}

void MapPolyline3DOverlayItem::LayoutLine(IMapView* view, vitrel::LayoutParameter* layout, bool second) {
  // Side passes, views not drawn in 3D and ids of 0 or below use the base textures unchanged.
  const bool use3DTexture = !second && m_texture3D.textureId > 0 && viewDrawsIn3D(view);
  if (!use3DTexture) {
    MapPolylineOverlayItem::LayoutLine(view, layout, second);
    return;
  }
  // The polyline's line pass, run with the 3D texture in place of the line
  // texture.
  const PolylineTexturePair saved = Textures().lines();
  // The base pass takes its texture from these shared fields, so they are swapped for one call and
  // put back afterwards. An exit between the swap and the restore would leave the 3D texture on
  // the 2D line.
  vitrel::SmartPtr<IOverlayTexture> savedCache = Textures().cachedLine();
  Textures().lines().lineTextureId = m_texture3D.textureId;
  Textures().lines().lineTextureName = m_texture3D.textureName;
  Textures().cachedLine() = m_cachedTexture3D;
  MapPolylineOverlayItem::LayoutLine(view, layout, second);
  // Whatever the pass left in the cache slot is kept for the next 3D pass; the restore below would
  // otherwise drop it.
  m_cachedTexture3D = Textures().cachedLine();
  Textures().lines() = saved;
  Textures().cachedLine() = savedCache;
}

MapNaviLineOverlayItem::MapNaviLineOverlayItem(int32_t priority, bool threadSafe)
    : MapPolyline3DOverlayItem(priority, threadSafe) {
  addItemType(kMapNaviLineItemBit);
}

MapNaviLineOverlayItem::~MapNaviLineOverlayItem() = default;

bool MapNaviLineOverlayItem::recalculate(IMapView* view, bool allow3D) {
  int32_t force3D = 0;
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = view != nullptr ? GetMapViewStatesOperator(view) : nullptr;
  // A failed read counts as not forced. With a null view there is no state to read and allow3D
  // alone decides.
  if (states && !states->get(kNaviLineForce3DState, &force3D)) force3D = 0;
  return MapPolyline3DOverlayItem::recalculate(view, allow3D || force3D != 0);
}

void MapNaviLineOverlayItem::constructLineBuilder(IMapView* /*view*/) {
  if (m_lineBuilder) {
    m_lineBuilder->reset();
  } else {
    m_lineBuilder = std::make_unique<NaviTaperLineBuilder>(Options().values().flatLineBuilder);
  }
  float ratio = 1.0f;
  {
    ItemLock lock(this, __LINE__);
    // Example: start 8 and end 4 give 0.5, and end 0 gives 0. A start width of 0 keeps the ratio
    // 1, an even line, and avoids dividing by zero.
    if (m_record.startWidth > 0.0f && m_record.endWidth >= 0.0f) ratio = m_record.endWidth / m_record.startWidth;
  }
  if (auto* taper = dynamic_cast<NaviTaperLineBuilder*>(m_lineBuilder.get())) taper->setEndRatio(ratio);
}

vitrel::CommandToken MapNaviLineOverlayItem::linePassToken(bool second) const {
  return TileCoordKey(kNaviLineOrderGroup, 0, second ? kNaviLineSideOrder : kNaviLineLineOrder);
}

void MapNaviLineOverlayItem::adjustLinePass(IMapView* /*view*/, bool /*second*/, OverlayLinePass& pass) const {
  // buildLine3D subtracted this height from the points, so the pass has to carry it for the line
  // to sit at its real height.
  pass.origin[2] = m_buildOrigin.z;
  if (is3DMode()) pass.stateFlags |= kLinePassStencilMark;
}

void MapNaviLineOverlayItem::setNaviLineIntValue(int32_t value) {
  LINE3D_LOCKED();
  m_intValue = value;
}

void MapNaviLineOverlayItem::setNaviLineDoubleValue(double value) {
  LINE3D_LOCKED();
  m_doubleValue = value;
}

int32_t MapNaviLineOverlayItem::getNaviLineIntValue() const {
  LINE3D_LOCKED_READ();
  return m_intValue;
}

double MapNaviLineOverlayItem::getNaviLineDoubleValue() const {
  LINE3D_LOCKED_READ();
  return m_doubleValue;
}

// The base width is a rounded integer while the taper uses the exact floats: start 7.5 and end 3
// give a width of 8 and a ratio of 0.4. The ratio reaches the builder only in
// constructLineBuilder, hence the stale mark at the end.
void MapNaviLineOverlayItem::setLineWidths(float start, float end) {
  {
    ItemLock lock(this, __LINE__);
    m_record.startWidth = start;
    m_record.endWidth = end;
  }
  // The line is drawn from the start width to the end width, without a
  // border; a new end width alone rebuilds it too.
  setWidths(static_cast<int32_t>(lroundf(start)), 0);
  setMeshValid(false);
}

void MapNaviLineOverlayItem::setSwitches(bool a, bool b, bool c) {
  ItemLock lock(this, __LINE__);
  m_record.switches[0] = a;
  m_record.switches[1] = b;
  m_record.switches[2] = c;
}

void MapNaviLineOverlayItem::setLineColors(int32_t first, int32_t second) {
  ItemLock lock(this, __LINE__);
  m_record.colors[0] = first;
  m_record.colors[1] = second;
}

void MapNaviLineOverlayItem::setStyleRecord(const float style[4]) {
  if (style == nullptr) return;
  ItemLock lock(this, __LINE__);
  for (int32_t i = 0; i < 4; ++i) m_record.style[i] = style[i];
}

void MapNaviLineOverlayItem::setLineTexture(int32_t res, int32_t color) {
  PolylineTexturePair textures;
  {
    ItemLock lock(this, __LINE__);
    m_record.textureRes = res;
    m_record.textureColor = color;
  }
  // Starts from the current pair, so the texture name and the other fields survive and only the
  // line's id changes. A res of 0 or below becomes kPolylineNoTexture.
  textures = Textures().getLineTextures();
  textures.lineTextureId = res > 0 ? res : kPolylineNoTexture;
  Textures().setLineTextures(textures);
}

// The array must hold two points. The count in the record grows with each call that is not null,
// even when the points are the same as before.
void MapNaviLineOverlayItem::setEndPoints(const Coord3D<double> points[2], OverlayCoordType type) {
  if (points == nullptr) return;
  {
    ItemLock lock(this, __LINE__);
    m_record.points[0] = points[0];
    m_record.points[1] = points[1];
    m_record.pointsType = type;
    ++m_record.pointsSetCount;
  }
  setPoints(points, 2, type);
}

void MapNaviLineOverlayItem::setEndPoints3D(const Coord3D<double> points[2], OverlayCoordType type) {
  if (points == nullptr) return;
  {
    ItemLock lock(this, __LINE__);
    m_record.points3D[0] = points[0];
    m_record.points3D[1] = points[1];
    m_record.points3DType = type;
    ++m_record.points3DSetCount;
  }
  setPoints3D(points, 2, type);
}

void MapNaviLineOverlayItem::setCarWidth(float width) {
  ItemLock lock(this, __LINE__);
  m_record.carWidth = width;
}

void MapNaviLineOverlayItem::setPitch(float pitch) {
  ItemLock lock(this, __LINE__);
  m_record.pitch = pitch;
}

MapNaviLineOverlayItem::Record MapNaviLineOverlayItem::getRecord() const {
  ItemLock lock(this, __LINE__);
  return m_record;
}

}  // namespace veld
