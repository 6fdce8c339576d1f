/*
 * Draws an arrow head at a movable position along a route as a short two-point mesh with a top
 * surface and a side wall. Setters store their input under the item lock, and those for points,
 * range and ratio also mark the mesh stale. A layout pass holds the same lock while it steps the
 * animation, selects a style entry by zoom or camera distance, rebuilds the mesh if needed and
 * passes both parts to the painter. Selection must come before the build, which reads the selected
 * entry, and the build before the painted width, which uses the mesh scale. The recalculate status
 * records whether the mesh came from the 2D or the 3D points; resetting it to none forces a
 * rebuild.
 */
#include "overlay/arrow/map_wing_arrow_overlay_item.h"

#include <cjson/cJSON.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "overlay/arrow/arrow_item_transform.h"
#include "overlay/arrow/arrow_path.h"
#include "overlay/arrow/arrow_textures.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/line/overlay_line_renderer.h"
#include "qtk/geo_converter.h"
#include "render/base/log.h"
#include "render/system/texture.h"

namespace veld {

namespace {

// Holds the item lock to the end of the enclosing scope. The variable name is fixed, so use it
// once per scope.
#define WING_LOCKED() ItemLock wingLock_(this, __LINE__)
#define WING_LOCKED_READ() ItemLock wingLock_(this, __LINE__, ItemLock::kRead)

// The coordinate types whose x and y are degrees and need converting to world units.
bool IsGeographic(OverlayCoordType type) { return type == 0 || type == 4; }

// Height counts in full: 3 and 4 across with 12 up gives 13, so a climbing route is longer than
// its ground track.
double Distance3D(const vitrel::Vector3d& a, const vitrel::Vector3d& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double dz = b.z - a.z;
  return sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// The mesh builder exists from construction until the destructor, which is why the other methods
// use it without a null check.
MapWingArrowOverlayItem::MapWingArrowOverlayItem(int32_t itemCode, bool threadSafe)
    : MapArrowOverlayItem(itemCode, threadSafe), m_mesh(std::make_unique<WingArrowBuilderWrap>()) {
  addItemType(kMapOverlayItemTypeWingArrow);
  // The optional thinning stays off unless switched on again.
  solidStyle().setCutAtSharpTurn(false);
}

MapWingArrowOverlayItem::~MapWingArrowOverlayItem() {
  // The builder goes first because it was handed a pointer to an entry inside the active style
  // record released below.
  m_mesh.reset();
  m_points3D.reset();
  m_pendingStyle.Reset();
  m_activeStyle.Reset();
  m_overlayStyle.Reset();
  m_cumulativeLengths.clear();
}

// Replaces the 3D line. The host's points are copied before the lock is taken, so the lock covers
// only the conversion and the swap. Input that leaves fewer than two points returns early, and the
// previous line and mesh stay in use.
void MapWingArrowOverlayItem::setPoints3D(const Coord3D<double>* points, uint32_t count, OverlayCoordType type) {
  std::vector<Coord3D<double>> kept;
  // Counts are signed 32-bit from here on; a larger unsigned count is capped instead of turning
  // negative.
  const int32_t n = count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(count);
  CopyArrowPoints(points, n, type, kept);
  if (kept.size() < 2) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]points=%p, numPoint=%d, szPoint =%d, return", static_cast<void*>(this),
                static_cast<const void*>(points), n, static_cast<int32_t>(kept.size()));
    return;
  }
  WING_LOCKED();
  const int32_t keptCount = static_cast<int32_t>(kept.size());
  m_points3D = std::make_unique<vitrel::Vector3d[]>(kept.size());
  // Degrees to level-20 world coordinates for the geographic types, heights
  // by the type, as the polyline points are converted.
  updatePointsAndItemBound(kept.data(), keptCount, type, m_points3D.get(), 0, keptCount);
  m_points3DCount = keptCount;
  setRecalculateStatus(kArrowMeshNone);
  clearPathOffsetApplied();
  // Makes the next build decide afresh whether to thin the line; the stale status alone would
  // reuse the earlier decision.
  m_pointsChanged = true;
}

// Parses outside the lock and only swaps the finished record in under it. The record waits in
// m_pendingStyle until selectStyleEntry takes it, so of two styles set between layouts only the
// later one is used.
void MapWingArrowOverlayItem::setArrowStyleParam(const uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || length == 0) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]parameter intput error. pStyleBuffer = %p, uBufferLen = %d",
                static_cast<void*>(this), static_cast<const void*>(buffer), static_cast<int32_t>(length));
    return;
  }
  // The copy supplies the terminating zero that cJSON_Parse needs; the host's buffer need not have
  // one.
  const std::string text(reinterpret_cast<const char*>(buffer), length);
  std::unique_ptr<cJSON, ArrowStyleJsonDeleter> root(cJSON_Parse(text.c_str()));
  if (root == nullptr) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]styleParam parse failure!!!", static_cast<void*>(this));
    return;
  }
  // A style without levels changes nothing, and says nothing.
  vitrel::SmartPtr<ArrowStyleRecord> parsed = vitrel::MakeSmart<ArrowStyleRecord>();
  if (!parseWingArrowStyle(root.get(), parsed.Get())) return;
  WING_LOCKED();
  m_pendingStyle = parsed;
}

// Stores the point that distance-based styles measure the camera from. The mesh is not marked
// stale, since the anchor serves style selection and the painted width, not the position of the
// tip.
void MapWingArrowOverlayItem::setAnchor(OverlayCoordType type, double x, double y, double z) {
  WING_LOCKED();
  const Coord3D<double> point{x, y, z};
  vitrel::Vector3d converted;
  // One point through the polyline conversion (degrees for types 0 and 4,
  // the height by the type); the item bound is not grown by it.
  const PolylineWorldRegion bound = m_itemBound;
  updatePointsAndItemBound(&point, 1, type, &converted, 0, 1);
  m_itemBound = bound;
  // Types that are not in degrees keep the caller's x and y unchanged; only the height comes from
  // the conversion.
  if (!IsGeographic(type)) {
    converted.x = x;
    converted.y = y;
  }
  m_anchor = converted;
}

// Limits the stretch of the line the tip travels, as shares of its length. The start is raised to
// at least 0 and the end lowered to at most 1; the two are not compared with each other.
void MapWingArrowOverlayItem::setRange(float start, float end) {
  WING_LOCKED();
  m_rangeStart = std::max(start, 0.0f);
  m_rangeEnd = std::min(end, 1.0f);
  setRecalculateStatus(kArrowMeshNone);
}

void MapWingArrowOverlayItem::setPositionRatio(double ratio) {
  WING_LOCKED();
  // Written as a negated range test so that NaN fails it too. Anything outside the range becomes
  // 1, the end of the range, and that includes negative values: -0.1 gives 1, not 0.
  if (!(ratio >= 0.0 && ratio <= 1.0)) ratio = 1.0;
  // Compared with the last stored ratio, so steps too small to count add up until they pass the
  // tolerance, and repeating a value costs no rebuild.
  if (fabs(ratio - m_positionRatio) > kWingRatioTolerance) {
    m_positionRatio = ratio;
    setRecalculateStatus(kArrowMeshNone);
  }
}

// Keeps a reference to the shared record; selectStyleEntry makes the item's own copy before
// scaling any widths.
void MapWingArrowOverlayItem::setOverlayArrowStyle(vitrel::SmartPtr<ArrowStyleRecord> record) {
  WING_LOCKED();
  m_overlayStyle = record;
}

double MapWingArrowOverlayItem::getPositionRatio() const {
  WING_LOCKED_READ();
  return m_positionRatio;
}

void MapWingArrowOverlayItem::getRange(float& start, float& end) const {
  WING_LOCKED_READ();
  start = m_rangeStart;
  end = m_rangeEnd;
}

void MapWingArrowOverlayItem::getAnchor(double& x, double& y, double& z) const {
  WING_LOCKED_READ();
  x = m_anchor.x;
  y = m_anchor.y;
  z = m_anchor.z;
}

// Clearing the animation puts the tip back at the start of its range. The base call runs first,
// outside the lock taken here.
bool MapWingArrowOverlayItem::setAnimation(const OverlayAnimationWrap& animation) {
  const bool result = MapArrowOverlayItem::setAnimation(animation);
  if (!animation) {
    WING_LOCKED();
    m_positionRatio = 0.0;
    setRecalculateStatus(kArrowMeshNone);
  }
  return result;
}

// Runs inside Layout, which already holds the item lock, and setPositionRatio takes it again. The
// lock must therefore stay re-entrant for the same thread.
void MapWingArrowOverlayItem::updateAnimation(IMapView* view) {
  OverlayAnimationWrap animation = getAnimation();
  if (animation) {
    m_hadAnimation = true;
    // A finished animation pins the tip to the end of its range. This repeats at each layout, but
    // after the first time the ratio is within tolerance and no rebuild follows.
    if (animation->hasEnded()) {
      setPositionRatio(1.0);
    } else {
      animation->stepItem(view != nullptr ? view->getEngineId() : 0, getProxy());
    }
    return;
  }
  // Only the end of an animation resets the ratio: resetting it at every
  // layout without one would undo every setPositionRatio of the host.
  if (m_hadAnimation && fabs(m_positionRatio) > kWingRatioTolerance) {
    WING_LOCKED();
    m_positionRatio = 0.0;
    setRecalculateStatus(kArrowMeshNone);
  }
  m_hadAnimation = false;
}

// Gives the number that style levels are compared with: camera distance to the anchor, or zoom
// level, 0 without a posture.
double MapWingArrowOverlayItem::selectionValue(IMapView* view, bool distanceBased) {
  if (distanceBased) {
    const bool unset = fabs(m_anchor.x) <= kWingAnchorUnsetTolerance && fabs(m_anchor.y) <= kWingAnchorUnsetTolerance &&
                       fabs(m_anchor.z) <= kWingAnchorUnsetTolerance;
    // An anchor still at the origin counts as unset and is replaced by the middle point, index 2
    // of 5. It is stored because entryWidthAtSelection measures from m_anchor directly.
    if (unset && m_points3D && m_points3DCount > 0) m_anchor = m_points3D[static_cast<size_t>(m_points3DCount / 2)];
    return ArrowDistanceFromCamera(this, m_anchor);
  }
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  return posture != nullptr ? posture->getZoomLevel() : 0.0;
}

// Takes over a waiting style, then picks the entry for the current zoom or distance. Returns false
// when there is no usable entry, and Layout then draws nothing.
bool MapWingArrowOverlayItem::selectStyleEntry(IMapView* view) {
  // These pointers lead into the style record, so they must be dropped, in the builder as well,
  // whenever the record is replaced.
  auto clearEntries = [this] {
    m_currentEntry = m_firstEntry = m_lastEntry = nullptr;
    m_mesh->forgetStyleEntry();
  };
  const float screenScale = view != nullptr ? view->getScreenScale() : 1.0f;
  if (m_pendingStyle) {
    m_activeStyle = m_pendingStyle;
    m_pendingStyle.Reset();
    // The parsed record is the item's own: scaled in place.
    m_activeStyle->scaleWidths(screenScale);
    clearEntries();
  } else if (m_overlayStyle) {
    // The overlay's record is shared with the overlay and its other items:
    // the item scales a copy of its own.
    vitrel::SmartPtr<ArrowStyleRecord> copy = vitrel::MakeSmart<ArrowStyleRecord>();
    copy->copyFrom(*m_overlayStyle);
    copy->scaleWidths(screenScale);
    m_activeStyle = copy;
    m_overlayStyle.Reset();
    clearEntries();
  }
  if (!m_activeStyle || m_activeStyle->levels().empty() || m_activeStyle->levelMap().empty()) return false;
  const ArrowStyleRecord& style = *m_activeStyle;
  if (m_firstEntry == nullptr || m_lastEntry == nullptr) {
    m_firstEntry = static_cast<const WingArrowStyleEntry*>(style.entryAt(style.levelMap().begin()->second));
    m_lastEntry = static_cast<const WingArrowStyleEntry*>(style.entryAt(style.levelMap().rbegin()->second));
  }
  // Whether levels mean distance or zoom is read from the current entry, or from the first one
  // before any selection; type 1 means distance.
  const ArrowStyleEntry* kindEntry = m_currentEntry != nullptr ? m_currentEntry : style.entryAt(0);
  const bool distanceBased = kindEntry == nullptr || kindEntry->type == 1;
  const double value = selectionValue(view, distanceBased);
  if (m_currentEntry != nullptr) {
    const double delta = fabs(value - m_lastSelectionValue);
    // Small camera movements keep the current entry, which stops it flickering between two
    // neighbours at a level boundary.
    if (delta <= (distanceBased ? kWingReselectDistanceDelta : kWingReselectZoomDelta)) return true;
  }
  const ArrowStyleEntry* picked = style.selectEntry(ArrowIntLevel(value));
  // The kind check guards the cast below. With no match, an entry selected earlier stays in use.
  if (picked == nullptr || picked->kind != kArrowStyleKindWing) return m_currentEntry != nullptr;
  m_currentEntry = static_cast<const WingArrowStyleEntry*>(picked);
  m_lastSelectionValue = static_cast<float>(value);
  return true;
}

// Blends the width between the first and last entries, so it changes smoothly with the camera
// instead of jumping at each level. With levels 10 to 20 and widths 8 and 18, zoom 15 gives t =
// 0.5 and width 13.
float MapWingArrowOverlayItem::entryWidthAtSelection(IMapView* view) const {
  if (m_currentEntry == nullptr) return 0.0f;
  float width = m_currentEntry->width;
  if (m_firstEntry == nullptr || m_lastEntry == nullptr || !m_activeStyle || m_activeStyle->levels().empty()) {
    return width;
  }
  double x = 0.0;
  if (m_currentEntry->type == 1) {
    x = ArrowDistanceFromCamera(this, m_anchor);
  } else {
    IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
    x = posture != nullptr ? posture->getZoomLevel() : 0.0;
  }
  const double smallest = m_activeStyle->levels().front();
  const double largest = m_activeStyle->levels().back();
  if (largest - smallest > kWingLevelTolerance) {
    // Outside the levels the width stays at that of the nearer end: zoom 22 counts as 20 in that
    // example.
    x = std::min(std::max(x, smallest), largest);
    const double t = (x - smallest) / (largest - smallest);
    width = static_cast<float>(t * m_lastEntry->width + (1.0 - t) * m_firstEntry->width);
  }
  return width;
}

// Reuses the mesh while it still fits, otherwise rebuilds it around the current tip. Returns false
// when nothing can be drawn.
bool MapWingArrowOverlayItem::buildMesh(IMapView* view, bool use3D) {
  const int32_t expected = use3D ? kWingMeshFrom3D : kWingMeshFrom2D;
  const vitrel::Vector3d* points = use3D ? m_points3D.get() : m_pointStore->array().get();
  int32_t count = use3D ? m_points3DCount : m_pointStore->count();
  IMapViewPosture* posture = view->getPosture();
  if (points == nullptr || count < 2 || m_currentEntry == nullptr || posture == nullptr) return false;
  const double zoom = posture->getZoomLevel();
  const bool globe = LineViewOnGlobe(view);
  const double globeUnits = globe ? BuildUnitsPerPixel(view, true) : 0.0;
  // Reuse needs both the same point source and a zoom, globe mode and globe scale close to those
  // of the last build.
  if (!(getRecalculateStatus() == expected &&
        ArrowFineMeshHolds(m_lastBuildZoom, m_builtOnGlobe, m_globeUnits, zoom, globe, globeUnits,
                           kWingRebuildZoomDelta, kWingGlobeUnitsTolerance))) {
    // Cleared before any early return below, so a failed build is tried again at the next layout.
    setRecalculateStatus(kArrowMeshNone);
    m_mesh->reset();
    if (globe && !(globeUnits > 0.0)) return false;
    const WingArrowStyleEntry& entry = *m_currentEntry;
    // Factor from style widths to world units. Type 1 widths are used as world units directly; the
    // others are pixels and need the units per pixel of the plane or globe.
    m_meshScale = entry.type == 1 ? 1.0f : static_cast<float>(globe ? globeUnits : posture->getPixelUnit());
    m_mesh->applyStyleEntry(&entry, m_meshScale);
    if (m_pointsChanged) {
      m_useThinned = false;
      if (solidStyle().getCutAtSharpTurn() && !IsArrowPathReversed(points, count, kWingReversalDegrees)) {
        const int32_t distance = static_cast<int32_t>(m_meshScale * entry.width * 0.5f);
        ThinArrowPoints(distance, points, count, m_thinnedPoints, std::vector<vitrel::Vector3d>());
        m_useThinned = m_thinnedPoints.size() >= 2;
        m_thinnedSource = expected;
      }
      m_pointsChanged = false;
    }
    // Thinned points are used only for the source they were made from; after a switch between 2D
    // and 3D the full line is used.
    if (m_useThinned && m_thinnedSource == expected) {
      points = m_thinnedPoints.data();
      count = static_cast<int32_t>(m_thinnedPoints.size());
    }
    // Running 3D lengths; the tip at its share of the range.
    m_cumulativeLengths.assign(static_cast<size_t>(count), 0.0);
    for (int32_t i = 1; i < count; ++i) {
      m_cumulativeLengths[static_cast<size_t>(i)] =
          m_cumulativeLengths[static_cast<size_t>(i - 1)] + Distance3D(points[i - 1], points[i]);
    }
    const double total = m_cumulativeLengths.back();
    const double head = static_cast<double>(m_meshScale) * entry.width * 0.5 * entry.headWidthRate;
    // Distance of the tip along the line. A total of 200, a range of 0.2 to 0.8 and a ratio of 0.5
    // give 200 * (0.2 + 0.3) = 100.
    double c = total * (m_rangeStart + m_positionRatio * (m_rangeEnd - m_rangeStart));
    c = std::min(std::max(c, 0.0), total);
    // Finds the segment containing a distance. The limit of count - 2 keeps s + 1 a valid index.
    // For lengths 0, 10, 30, 60 a distance of 30 gives segment 1, and t below becomes 1, the end
    // of that segment.
    auto segmentOf = [&](double distance) {
      int32_t s = 0;
      while (s < count - 2 && m_cumulativeLengths[static_cast<size_t>(s + 1)] < distance) ++s;
      return s;
    };
    const int32_t tipSegment = segmentOf(c);
    const double segStart = m_cumulativeLengths[static_cast<size_t>(tipSegment)];
    const double segLength = m_cumulativeLengths[static_cast<size_t>(tipSegment + 1)] - segStart;
    const double t = segLength > 0.0 ? (c - segStart) / segLength : 0.0;
    const vitrel::Vector3d& a = points[tipSegment];
    const vitrel::Vector3d& b = points[tipSegment + 1];
    const vitrel::Vector3d tip(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    // Starting at the segment one head length behind the tip lets the direction average out bends
    // under the head; near the start of the line it begins at segment 0.
    const int32_t tailSegment = c - head < 0.0 ? 0 : segmentOf(c - head);
    // The mean direction back along the route from the tip's segment end.
    vitrel::Vector3d back(0.0, 0.0, 0.0);
    for (int32_t i = tailSegment; i <= tipSegment; ++i) {
      back.x += points[i].x - b.x;
      back.y += points[i].y - b.y;
      back.z += points[i].z - b.z;
    }
    const double backLength = sqrt(back.x * back.x + back.y * back.y + back.z * back.z);
    // Points that coincide or cancel out give no direction, and dividing by zero would spoil the
    // tail.
    if (backLength <= 0.0) return false;
    // The tail lies exactly one head length from the tip in a straight line, so the head keeps its
    // size on bends. With the tip at the first point, the tail falls before the line's start.
    const vitrel::Vector3d tail(tip.x + head * back.x / backLength, tip.y + head * back.y / backLength,
                                tip.z + head * back.z / backLength);
    // On the globe around the tail.
    vitrel::Vector3d origin;
    double centre[2];
    if (!ArrowFineMeshOrigin(posture, globe, tail, &origin, centre)) return false;
    // Vertices are floats, too coarse for large world coordinates, so they are stored relative to
    // an origin that the draw matrix or the globe transform accounts for later.
    m_mesh->beginPath(static_cast<float>(tail.x - origin.x), static_cast<float>(tail.y - origin.y),
                      static_cast<float>(tail.z - origin.z));
    m_mesh->lineTo(static_cast<float>(tip.x - origin.x), static_cast<float>(tip.y - origin.y),
                   static_cast<float>(tip.z - origin.z));
    if (!m_mesh->build()) return false;
    m_lastTip = tip;
    m_lastTail = tail;
    m_lastBuildZoom = zoom;
    m_buildOrigin = origin;
    setRecalculateStatus(expected);
    m_builtOnGlobe = globe;
    m_globeUnits = globeUnits;
    if (globe) m_globe.setPlaneOrigin(origin);
    Avoidance().updateAvoidanceAreas(view, points, count, centre[0], centre[1]);
  }
  // Applied on reused meshes too, so a change of alpha needs no rebuild.
  m_mesh->applyAlpha(static_cast<float>(getAlpha()));
  return true;
}

// Runs one frame under the item lock. An invisible item returns before the animation is stepped.
void MapWingArrowOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  IMapView* view = ownerView();
  if (layout == nullptr || view == nullptr || !isItemVisible()) return;
  WING_LOCKED();
  updateAnimation(view);
  if (m_pointStore->count() == 0 && m_points3DCount == 0) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, item _pointsCount == 0 return", static_cast<void*>(this),
                static_cast<void*>(this));
    return;
  }
  int32_t state = 0;
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = GetMapViewStatesOperator(view);
  const bool use3D = states && states->get(kWingViewState3D, &state) && state != 0;
  // The map-mode record is read whole (it is larger than a word).
  const int32_t mode = ReadArrowMapMode(view);
  if (mode < kWingFlowValueLimit && std::find(std::begin(kArrowSpecialMapModes), std::end(kArrowSpecialMapModes),
                                              mode) != std::end(kArrowSpecialMapModes)) {
    setBuiltInFlowTexture(true);
  }
  if (!selectStyleEntry(view) || m_currentEntry == nullptr) return;
  const int32_t expected = use3D ? kWingMeshFrom3D : kWingMeshFrom2D;
  if (!buildMesh(view, use3D) || getRecalculateStatus() != expected) return;

  vitrel::Framework* env = view->GetMapEnv();
  // These references keep both textures alive until drawWinged returns, as it receives plain
  // pointers.
  vitrel::SmartPtr<vitrel::Texture> surfaceTexture = arrowSurfaceImage(env);
  vitrel::SmartPtr<vitrel::Texture> wallTexture = arrowWallImage(env);
  IMapViewPosture* posture = view->getPosture();
  if (posture == nullptr) return;
  float matrix[16];
  LineGlobeCamera camera;
  if (m_builtOnGlobe) {
    // Nothing behind the globe's horizon.
    if (!LineGlobeCameraOf(view, &camera) || !m_globe.facesEye(camera)) return;
    m_globe.modelViewProjection(camera, 0.0, matrix);
  } else {
    ArrowModelViewProjection(posture, m_buildOrigin, matrix);
  }
  // Combines the scale of the last build with the width for the current camera, so the painted
  // width follows the zoom between rebuilds.
  const float halfWidth = m_meshScale * 0.5f * entryWidthAtSelection(view);
  // On the globe the vertices carried as they are now (with this frame's
  // alpha); the buffers are reused.
  auto carried = [this](std::vector<ArrowFineVertex>& out, const void* plane, int32_t* bytes) {
    // On the plane the builder's own vertices and byte count pass through unchanged. On the globe
    // both are replaced, so sizes and counts must be read from bytes after this call.
    if (!m_builtOnGlobe) return plane;
    m_globe.carryFine(plane, *bytes, &out);
    *bytes = static_cast<int32_t>(out.size() * sizeof(ArrowFineVertex));
    return static_cast<const void*>(out.data());
  };

  FineArrowRenderAttr surface;
  int32_t bytes = 0;
  surface.vertexData = m_mesh->getMainVertices(&bytes);
  surface.vertexData = carried(m_globeSurface, surface.vertexData, &bytes);
  surface.vertexBytes = static_cast<uint32_t>(std::max(bytes, 0));
  surface.indexData = m_mesh->getMainIndexData(&bytes);
  surface.indexBytes = static_cast<uint32_t>(std::max(bytes, 0));
  surface.primitiveCount = static_cast<uint32_t>(std::max(m_mesh->getMainTriangleCount(), 0));
  surface.width = halfWidth;
  memcpy(surface.matrix, matrix, sizeof matrix);

  FineArrowRenderAttr wall;
  wall.vertexData = m_mesh->getStripVertices(&bytes);
  // Needs a buffer separate from the surface's, because both vertex pointers are in use when the
  // painter is called.
  wall.vertexData = carried(m_globeWall, wall.vertexData, &bytes);
  wall.vertexBytes = static_cast<uint32_t>(std::max(bytes, 0));
  // A strip of n vertices has n - 2 triangles; fewer than three vertices
  // have none (not a negative count).
  const int32_t wallVertices = bytes / static_cast<int32_t>(kFineArrowVertexBytes);
  wall.primitiveCount = wallVertices > 2 ? static_cast<uint32_t>(wallVertices - 2) : 0u;
  wall.depthTested = true;
  wall.width = halfWidth;
  memcpy(wall.matrix, matrix, sizeof matrix);
  drawWinged(view, layout, &surface, &wall, surfaceTexture.Get(), wallTexture.Get());
}

// Both attribute blocks are locals of Layout and point into buffers of the item or its builder,
// which the next build or globe transform may overwrite.
void MapWingArrowOverlayItem::drawWinged(IMapView* view, vitrel::LayoutParameter* layout, FineArrowRenderAttr* surface,
                                         FineArrowRenderAttr* wall, vitrel::Texture* surfaceTexture,
                                         vitrel::Texture* wallTexture) {
  ArrowPainter::LayoutFineArrow(view, layout, surface, wall, surfaceTexture, wallTexture);
}

}  // namespace veld
