/*
 * Draws an arrow overlay from either flat points or 3D points, optionally cut to a share of its
 * length. setPoints3D stores the full line and a drawn copy, setDrawRatio shortens the drawn one,
 * and Layout picks the normal, solid or fine path for the current view. Fine-arrow styles arrive
 * as text, wait as a pending table and are taken over during layout, where zoom or eye distance
 * selects the entry. Points, ratio and styles are guarded by the item lock; the host value is
 * atomic, and colours and properties are read under a separate mutex.
 */
#include "map_modules/business/overlay/arrow/map_arrow3d_overlay_item.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/map_business_data_operator_impl.h"
#include "map_modules/business/map_view_facets.h"
#include "map_modules/business/overlay/arrow/arrow_path.h"
#include "map_modules/business/overlay/map_overlay_type_codes.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "qtk/geo_converter.h"
#include "render/base/log.h"

namespace veld {

namespace {

// The camera distance of a style level is this times the eye distance.
constexpr double kFineArrowDistanceScale = 1.0;
constexpr double kArrow3DDegreesToRadians = 0.017453292519943;

// Points of these types are longitude and latitude and need converting before they can be used as
// world coordinates.
bool IsArrow3DGeographic(OverlayCoordType type) {
  return type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt;
}

}  // namespace

// Holds the item lock to the end of the enclosing scope. Layout keeps it while preLayout and
// applyDrawRatio run, and the latter locks again, so ItemLock has to allow nesting on one thread.
// The fixed variable name permits one use per scope.
#define ARROW3D_LOCKED() ItemLock arrow3dLock_(this, __LINE__)

// ---------------------------------------------------------------------------
// Free helpers

const ArrowStyleEntry* findFineArrowStyle(const FineArrowStyleTable& table, double x) {
  // Picks the level at or below x and clamps outside the listed range. With levels 10, 14 and 18,
  // x = 12 gives 10, 14 gives 14, 8 gives 10 and 20 gives 18. The levels must be in ascending
  // order for this to hold.
  const std::vector<float>& levels = table.levels();
  if (levels.empty() || table.levelMap().empty()) return nullptr;
  double level = levels.front();
  if (x < levels.front()) {
    level = levels.front();
  } else if (x > levels.back()) {
    level = levels.back();
  } else {
    bool found = false;
    for (size_t i = 0; i + 1 < levels.size() && !found; ++i) {
      const double low = levels[i];
      const double high = levels[i + 1];
      if ((low < x && x < high) || fabs(x - low) <= kArrow3DLengthTolerance) {
        level = low;
        found = true;
      } else if (fabs(x - high) <= kArrow3DLengthTolerance) {
        // The last level is never the low end of a pair, so an x equal to it is matched here.
        level = high;
        found = true;
      }
    }
    // A single listed level (or no match) falls back to the lowest key.
    if (!found) return table.firstKeyEntry();
  }
  const auto& map = table.levelMap();
  auto it = map.find(ArrowStyleLevelKey(level));
  // A level without an entry in the map takes that of the highest key; the map is known to be
  // non-empty from the check at the top.
  const size_t index = it != map.end() ? it->second : map.rbegin()->second;
  return table.entryAt(index);
}

bool TruncateArrowPoints(const std::vector<vitrel::Vector3d>& source, std::vector<double>& cumulative, double ratio,
                         std::vector<vitrel::Vector3d>& out) {
  // Cuts a line at a share of its planar length and writes the kept part to out, which must be a
  // different vector from source. For (0,0), (3,4), (3,9) the shares are 0, 0.5 and 1, so ratio
  // 0.75 keeps the first two points and adds (3,6.5). Height does not count towards the length but
  // is interpolated as well.
  const size_t n = source.size();
  if (n < 2) return false;
  // The shares are reused as long as their number matches the points. A caller that changes the
  // points must clear them, since another line with the same count would pass this test.
  if (cumulative.size() != n) {
    cumulative.assign(n, 0.0);
    for (size_t i = 1; i < n; ++i) {
      cumulative[i] = cumulative[i - 1] + hypot(source[i].x - source[i - 1].x, source[i].y - source[i - 1].y);
    }
    const double total = cumulative[n - 1];
    // A line without planar length has no shares to divide into. Clearing the zeros keeps the next
    // call from taking them for finished shares.
    if (fabs(static_cast<float>(total)) <= kArrow3DLengthTolerance) {
      cumulative.clear();
      return false;
    }
    for (size_t i = 1; i < n; ++i) cumulative[i] /= total;
    cumulative[n - 1] = 1.0;
  }
  size_t i = 1;
  while (i < n && !(ratio <= cumulative[i])) ++i;
  // Reached for a ratio above 1, and for NaN because the loop condition is negated; out is left
  // alone.
  if (i >= n) return false;
  const size_t k = i - 1;
  const double share = cumulative[i] - cumulative[k];
  // A segment of almost no length would make the division unstable, so its end point is taken.
  // Ratio 0 on an ordinary first segment gives t = 0, and the start point then appears twice.
  const double t = fabs(share) <= kArrow3DLengthTolerance ? 1.0 : (ratio - cumulative[k]) / share;
  // Copies points 0 to k whole; the cut point follows as the last one.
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
  std::vector<Coord3D<double>> kept;
  if (numPoint > 0 && points != nullptr) CopyArrowPoints(points, numPoint, type, kept);
  // The points are checked before anything is changed, so a rejected call leaves the earlier line
  // in place. Besides the two geographic types, kOverlayCoordWorld20 is the one accepted.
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
  // m_points3D is what gets drawn and may be cut, while m_sourcePoints3D keeps the full line for
  // later cuts. The copy has to come before the move empties converted.
  m_points3D = converted;
  m_sourcePoints3D = std::move(converted);
  // TruncateArrowPoints compares just the number of shares, so those of the old line must go even
  // when the new one has as many points.
  m_cumulative3D.clear();
  forceRecalculate();
  m_simplified3D = false;
}

std::vector<vitrel::Vector3d> MapArrow3DOverlayItem::getPoints3D() const {
  ARROW3D_LOCKED();
  return m_points3D;
}

void MapArrow3DOverlayItem::setDrawRatio(double ratio) {
  // The negated test also catches NaN; -0.2, 1.5 and NaN all become 1, the whole line.
  if (!(ratio >= 0.0 && ratio <= 1.0)) ratio = 1.0;
  IMapView* view = ownerView();
  applyDrawRatio(ratio, view != nullptr && viewDrawsIn3D(view));
}

void MapArrow3DOverlayItem::applyDrawRatio(double ratio, bool in3D) {
  ARROW3D_LOCKED();
  // An unchanged ratio returns early, which avoids forcing a new mesh for nothing.
  if (fabsf(static_cast<float>(ratio) - static_cast<float>(m_drawRatio)) <= kArrow3DRatioTolerance) return;
  if (in3D) {
    std::vector<vitrel::Vector3d> cut;
    // The cut starts from the full source line, so going from 0.3 back to 0.8 makes the arrow
    // longer again.
    if (!TruncateArrowPoints(m_sourcePoints3D, m_cumulative3D, ratio, cut) || cut.size() < 2) return;
    m_points3D = std::move(cut);
  } else {
    if (!getPointsUntilRatio(m_ratioScratch, ratio) || m_ratioScratch.size() < 2) return;
    const int32_t count = static_cast<int32_t>(m_ratioScratch.size());
    // The flat points are overwritten in place, so a result beyond the capacity is refused before
    // any point is written.
    if (count > pointCapacity()) return;
    for (int32_t i = 0; i < count; ++i) {
      const Coord3D<double>& p = m_ratioScratch[static_cast<size_t>(i)];
      _points[static_cast<size_t>(i)] = vitrel::Vector3d(p.x, p.y, p.z);
    }
    _pointsCount = count;
  }
  // Stored after the cut has succeeded; after a failure the old ratio stays and the same request
  // can be tried again.
  m_drawRatio = ratio;
  forceRecalculate();
  m_simplified3D = false;
}

double MapArrow3DOverlayItem::getDrawRatio() const {
  ARROW3D_LOCKED();
  return m_drawRatio;
}

// Brings the drawn share up to date before a layout. A running animation steps the item, or shows
// the whole line once it has ended. Without a running animation the whole line is restored, so a
// ratio given to setDrawRatio lasts only until the next layout that gets this far.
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
  // Geographic x and y are converted so that distanceLevel can subtract them from the eye
  // position; other types are stored as given, and z is never converted.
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
  // Parsing works on a local table and needs no lock; a failure leaves the styles in use
  // unchanged.
  vitrel::SmartPtr<FineArrowStyleTable> table = ParseArrowStyleText(kArrowStyleKind3D, buffer, length);
  if (!table) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]styleParam parse failure!!!", static_cast<void*>(this));
    return;
  }
  const auto& map = table->levelMap();
  VITREL_LOGI(kArrowItemTag, "[this=%p]parseRecord success: size = %d, level = [%d,%d]", static_cast<void*>(this),
              static_cast<int32_t>(map.size()), map.begin()->first, map.rbegin()->first);
  ARROW3D_LOCKED();
  // Taken over by the next selectFineArrowStyle. A second table set before then replaces this one.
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
  // With distance 1000, pitch 30 and heading 0, the eye is 500 behind the centre along y and about
  // 866 above it. At pitch 0 it is straight above, and for a reference point at the centre the
  // result is the camera distance.
  const double back = distance * sin(pitch);
  const double ex = cx - back * sin(heading);
  const double ey = cy + back * cos(heading);
  const double ez = cz + distance * cos(pitch);
  const double dx = ex - m_referencePosition.x;
  const double dy = ey - m_referencePosition.y;
  const double dz = ez - m_referencePosition.z;
  return sqrt(dx * dx + dy * dy + dz * dz) * kFineArrowDistanceScale;
}

// Chooses the style entry for the current view and keeps it while the view changes little. The
// caller holds the item lock, as Layout does.
void MapArrow3DOverlayItem::selectFineArrowStyle(IMapViewPosture* posture) {
  if (m_pendingStyles) {
    m_activeStyles = m_pendingStyles;
    m_pendingStyles = nullptr;
    IMapView* view = ownerView();
    const float scale = view != nullptr ? view->getScreenScale() : 0.0f;
    // scaleWidths leaves distance styles and factors <= 0 alone.
    if (scale > 0.0f) m_activeStyles->scaleWidths(scale);
    // The old pointer refers to an entry of the previous table, which may be gone now. Clearing it
    // also forces a fresh choice below.
    m_currentStyle = nullptr;
  }
  if (!m_activeStyles || m_activeStyles->levelMap().empty()) {
    m_currentStyle = nullptr;
    return;
  }
  const ArrowStyleEntry* lowest = m_activeStyles->firstKeyEntry();
  // The entry in use decides whether the level is a distance or a zoom; before a first choice the
  // lowest key decides.
  const ArrowStyleEntry* probe = m_currentStyle != nullptr ? m_currentStyle : lowest;
  double level = 0.0;
  if (probe != nullptr && probe->type == kFineArrowDistanceType) {
    level = distanceLevel(posture);
    // The comparison is with the level at the last choice, not at the last layout, so a slow drift
    // adds up and finally changes the style.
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

bool MapArrow3DOverlayItem::viewDrawsIn3D(IMapView* /*view*/) const {
  // Placeholder: the map view has no switch telling that overlay items use
  // their 3D geometry yet; this answers 2D, so the 3D layouts are reached
  // only through a view that says so.
  return false;
}

int32_t MapArrow3DOverlayItem::mapModeValue(IMapView* view) const { return ReadArrowMapMode(view); }

void MapArrow3DOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  ARROW3D_LOCKED();
  if (!isItemVisible()) return;
  IMapView* view = ownerView();
  if (view == nullptr) return;
  // May cut or restore the points, so it has to run before they are counted and a mesh is chosen.
  preLayout(view);
  // Either set of points is enough to go on; the 3D layouts check their own count again.
  if (_pointsCount == 0 && m_points3D.empty()) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, item _pointsCount == 0 return", static_cast<void*>(this),
                static_cast<void*>(this));
    return;
  }
  applyPropertyChanges();
  // Refreshes the flag that isInZoomRange reads on the next line.
  updateInZoomRange(view);
  if (!isInZoomRange()) return;
  IMapViewPosture* posture = view->getPosture();
  if (posture == nullptr) return;
  const bool use3D = viewDrawsIn3D(view);
  const int32_t mode = mapModeValue(view);
  m_specialMapMode = std::find(std::begin(kArrowSpecialMapModes), std::end(kArrowSpecialMapModes), mode) !=
                     std::end(kArrowSpecialMapModes);
  setBuiltInFlowTexture(m_specialMapMode);
  const bool solid = usesSolid(view);
  // The fine arrow takes precedence over solid and normal drawing, and gets the negated 3D flag
  // because its parameter means flat.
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
  updateInZoomRange(view);
  // Fewer than two points make no segment, so the mesh is left as it is.
  if (m_points3D.size() < 2 || !isInZoomRange()) return;
  buildNormalMesh(view, m_points3D.data(), static_cast<int32_t>(m_points3D.size()), true);
}

void MapArrow3DOverlayItem::recalculateSolid3D(IMapView* view, bool /*unused*/) {
  updateInZoomRange(view);
  // Same conditions as recalculateNormal3D, with the solid mesh built instead.
  if (m_points3D.size() < 2 || !isInZoomRange()) return;
  buildSolidMesh(view, m_points3D.data(), static_cast<int32_t>(m_points3D.size()), true);
}

void MapArrow3DOverlayItem::LayoutNormal3D(IMapView* view, vitrel::LayoutParameter* layout) {
  if (view == nullptr || m_points3D.size() < 2) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, _points3D=%p, _points3DCount=%d return", static_cast<void*>(this),
                static_cast<void*>(this), static_cast<void*>(m_points3D.data()),
                static_cast<int32_t>(m_points3D.size()));
    return;
  }
  // The facet is only tested for presence here; without it neither the build nor the draw is
  // started.
  if (!GetMapBusinessMessageFacet(view)) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, textureCache==NULL return", static_cast<void*>(this),
                static_cast<void*>(this));
    return;
  }
  recalculateNormal3D(view, false);
  // Passes the 3D mesh code, the same one queryHitParts looks for in the recalculate status.
  drawNormalMesh(view, layout, kArrowMeshNormal3D);
}

void MapArrow3DOverlayItem::LayoutSolid3D(IMapView* view, vitrel::LayoutParameter* layout) {
  if (view == nullptr || m_points3D.size() < 2) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, _points3D=%p, _points3DCount=%d return", static_cast<void*>(this),
                static_cast<void*>(this), static_cast<void*>(m_points3D.data()),
                static_cast<int32_t>(m_points3D.size()));
    return;
  }
  if (!GetMapBusinessMessageFacet(view)) {
    VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, textureCache==NULL return", static_cast<void*>(this),
                static_cast<void*>(this));
    return;
  }
  // The mesh is brought up to date before it is drawn in the same call.
  recalculateSolid3D(view, false);
  drawSolidMesh(view, layout, kArrowMeshSolid3D);
}

void MapArrow3DOverlayItem::LayoutFineArrow(IMapView* view, vitrel::LayoutParameter* /*layout*/, bool flat) {
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return;
  // Has to come first, since it sets the m_currentStyle passed on below, which is null when no
  // style table is usable.
  selectFineArrowStyle(posture);
  recalculateFineArrow(view, flat, m_currentStyle);
  // Nothing is drawn until the fine mesh is built (see recalculateFineArrow).
}

void MapArrow3DOverlayItem::recalculateFineArrow(IMapView* view, bool flat, const ArrowStyleEntry* record) {
  if (record == nullptr || view == nullptr) return;
  // The signed count is raised to 0 before the cast; -1 would turn into a huge size and pass the
  // test for two points.
  const size_t count = flat ? static_cast<size_t>(std::max(_pointsCount, 0)) : m_points3D.size();
  if (count < 2) return;
  // Placeholder: the fine-arrow mesh builder is not in the engine yet; the
  // build fails, the status stays 0 and the fine arrow is not drawn.
  forceRecalculate();
  VITREL_LOGI(kArrowItemTag, "[this=%p]this=%p, fine arrow mesh unavailable, flat=%d return", static_cast<void*>(this),
              static_cast<void*>(this), flat ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Area query

bool MapArrow3DOverlayItem::intersectRect(double left, double right, double top, double bottom,
                                          std::vector<Rect<double>>* out) const {
  return queryHitParts(left, right, top, bottom, out);
}

bool MapArrow3DOverlayItem::queryHitParts(double left, double right, double top, double bottom,
                                          std::vector<Rect<double>>* out) const {
  if (out == nullptr) return false;
  // Cleared before the other checks, so every refusal leaves an empty list and not the parts of an
  // earlier query.
  out->clear();
  ARROW3D_LOCKED();
  IMapView* view = ownerView();
  // The negated comparisons refuse NaN as well as empty or reversed rectangles. Top must be the
  // smaller y value.
  if (view == nullptr || !(left < right) || !(top < bottom) || !isItemVisible()) return false;
  const int32_t status = getRecalculateStatus();
  if (status == kArrowMeshNone) return false;
  // The fine arrow has no mesh to ask yet (see recalculateFineArrow).
  if (m_drawFineArrow) return false;
  if (!viewDrawsIn3D(view)) return intersectRectKeptPoints(left, right, top, bottom, out);
  // The 3D points match only a mesh built from them, so any other status is refused.
  if (status != kArrowMeshNormal3D && status != kArrowMeshSolid3D) return false;
  return meshPiecesInRect(left, right, top, bottom, m_points3D.data(), static_cast<int32_t>(m_points3D.size()),
                          status == kArrowMeshSolid3D, out);
}

// ---------------------------------------------------------------------------
// Host values

void MapArrow3DOverlayItem::setArrowValue(int32_t value) { m_arrowValue.store(value); }
int32_t MapArrow3DOverlayItem::getArrowValue() const { return m_arrowValue.load(); }

void MapArrow3DOverlayItem::setArrowColors(int32_t first, int32_t second, int32_t third) {
  // The mutex keeps a reader from seeing colours of two different calls mixed. It is separate from
  // the item lock, so setting colours does not wait for a layout.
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
  // This and the following setters edit the properties through updateProperties, and Layout calls
  // applyPropertyChanges before it picks a mesh. The lambda captures by reference, so it has to
  // run before the setter returns.
  updateProperties([&](ArrowItemProperties& p) { p.arrowRegion = region; });
}
void MapArrow3DOverlayItem::setFillMode(int32_t mode) {
  updateProperties([&](ArrowItemProperties& p) { p.fillMode = mode; });
}
void MapArrow3DOverlayItem::setBlendFactors(int32_t source, int32_t destination) {
  // Source and destination go into one update because they belong together as a pair.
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
  // Replaces all three parts of the offset; a caller that wants to change one must pass the other
  // two again.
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
  // The region, its value and its flag travel in a single update, so one edit covers the whole
  // head.
  updateProperties([&](ArrowItemProperties& p) {
    p.headRegion = region;
    p.headValue = value;
    p.headFlag = flag;
  });
}
ArrowItemProperties MapArrow3DOverlayItem::getArrowProperties() const {
  std::lock_guard<std::mutex> lock(m_hostMutex);
  // The copy is made while the lock is held, so the caller gets a snapshot that later setters do
  // not change.
  return m_properties;
}

}  // namespace veld
