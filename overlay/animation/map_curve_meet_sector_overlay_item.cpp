/*
 * Builds and draws a ring-band sector that points from the own car to an oncoming vehicle, with a
 * marker picture that can cross-fade into another. Setters store their input under the item lock
 * and, where the geometry or textures depend on it, clear m_built. recalculate then steps the
 * animation, loads both marker textures, derives the angles and builds one arc in the component.
 * Layout draws that arc only while m_built holds: once for the current marker and, during a fade,
 * once before it for the previous one. Fade time advances in Layout, from the start that
 * selectMarker stamped.
 */
#include "overlay/animation/map_curve_meet_sector_overlay_item.h"

#include <math.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/map_base_overlay.h"
#include "qtk/clock.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr char kCurveMeetTag[] = "overlay.curvemeet.sector";
constexpr double kCurveMeetEps = 1e-8;
constexpr double kCmSamePointEps = 1e-7;
constexpr double kCmFullTurn = 360.0;
constexpr double kCmHalfTurn = 180.0;
constexpr double kCmRadToDeg = 180.0 / 3.14159265358979323846;
// At a ratio of 1 the band would be as wide as the sector's radius, so accepted ratios stay below
// it.
constexpr double kCmWidthRatioLimit = 1.0;
// Halves the width ratio into the band's edge ratio.
constexpr double kCmEdgeRatioShare = 0.5;

// Declares a named local, so the lock is held to the end of the enclosing scope and the macro fits
// only once in each scope.
#define CURVE_MEET_LOCKED() ItemLock itemLock_(this, __LINE__)
#define CURVE_MEET_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

bool CmNearZero(double v) { return fabs(v) <= kCurveMeetEps; }

}  // namespace

// The result is not wrapped again, so it can lie outside [0, 360). A reference equal to
// kNoRefAngle switches the limit off.
double MapCurveMeetSectorOverlayItem::LimitBearing(double angle, double refAngle, double maxAngleStep) {
  if (fabs(refAngle - kNoRefAngle) <= kCurveMeetEps) return angle;
  const double d = angle - refAngle;
  if (fabs(d) <= maxAngleStep) return angle;
  // A raw difference of 180 or more means that the shorter turn crosses 0 degrees, so the sign
  // flips. With angle 300, reference 10 and step 40, d is 290, the turn goes backwards and the
  // result is -30. With angle 200 and reference 100 it goes forwards to 140.
  const bool backwards = (fabs(d) >= kCmHalfTurn && d > 0.0) || (fabs(d) < kCmHalfTurn && d <= 0.0);
  return refAngle + (backwards ? -maxAngleStep : maxAngleStep);
}

MapCurveMeetSectorOverlayItem::MapCurveMeetSectorOverlayItem(int32_t itemCode, bool threadSafe)
    : MapSectorOverlayItem(itemCode, threadSafe) {
  addItemType(kItemTypeBit);
  VELD_LOGI(kCurveMeetTag, "[this=%p]create new cm-sector obj: %p\n", this, this);
}

MapCurveMeetSectorOverlayItem::~MapCurveMeetSectorOverlayItem() {
  CURVE_MEET_LOCKED();
  // The component goes before the markers because it was handed raw texture pointers that the
  // markers' source references keep alive.
  m_component.reset();
  m_currentMarker = MarkerTexture();
  m_previousMarker = MarkerTexture();
  VELD_LOGI(kCurveMeetTag, "[this=%p]release sector obj: %p\n", this, this);
  m_markerIds.clear();
}

int64_t MapCurveMeetSectorOverlayItem::now() const { return m_clock != nullptr ? m_clock() : qtk::WallClockMillis(); }

bool MapCurveMeetSectorOverlayItem::worldPosition(const Coord3D<double>& pos, int32_t coordType,
                                                  Coord3D<double>* out) const {
  // Refusing here leaves *out untouched, so the callers keep their last accepted position. Only
  // the world-20 type is checked for zero coordinates.
  if (coordType == kOverlayCoordWorld20 && (CmNearZero(pos.x) || CmNearZero(pos.y))) return false;
  if (coordType == kOverlayCoordLonLat || coordType == kOverlayCoordLonLatAlt) {
    double x = 0.0;
    double y = 0.0;
    LonLatToPixel20(pos.x, pos.y, x, y);
    *out = {x, y, convertLength(pos.z, coordType)};
  } else {
    *out = pos;
  }
  return true;
}

void MapCurveMeetSectorOverlayItem::setSelfCarPos(const Coord3D<double>& pos, int32_t coordType) {
  CURVE_MEET_LOCKED();
  if (!worldPosition(pos, coordType, &m_selfCar)) return;
  // The sector is centred on the own car (radius conversions read it).
  m_center = m_selfCar;
  // Layout draws nothing from here until recalculate has built the arc for the new position.
  m_built = false;
}

void MapCurveMeetSectorOverlayItem::setOncomingPos(const Coord3D<double>& pos, int32_t coordType) {
  CURVE_MEET_LOCKED();
  if (!worldPosition(pos, coordType, &m_oncoming)) return;
  m_built = false;
}

void MapCurveMeetSectorOverlayItem::setSpanAndStep(double span, double step) {
  CURVE_MEET_LOCKED();
  m_span = span;
  m_stepAngle = step;
  m_built = false;
}

double MapCurveMeetSectorOverlayItem::getSpan() const {
  CURVE_MEET_LOCKED_READ();
  // Uses the angles of the last calculation, not m_span, so a span just set shows up here only
  // after the next recalculate.
  return fabs(m_endAngle - m_startAngle);
}

bool MapCurveMeetSectorOverlayItem::setWidthRatio(double ratio) {
  CURVE_MEET_LOCKED();
  // Written as a negated comparison so that NaN is refused too.
  if (!(ratio < kCmWidthRatioLimit)) return false;
  // Rounds through float, as the default ratio is, so getWidthRatio can differ slightly from the
  // input: 0.1 comes back as about 0.1000000015.
  m_widthRatio = static_cast<double>(static_cast<float>(ratio));
  m_built = false;
  return true;
}

double MapCurveMeetSectorOverlayItem::getWidthRatio() const {
  CURVE_MEET_LOCKED_READ();
  return m_widthRatio;
}

void MapCurveMeetSectorOverlayItem::setColor(int32_t color) {
  CURVE_MEET_LOCKED();
  // m_built stays as it is, because Layout hands the colours to the component on each draw.
  m_bandColor = color;
}

int32_t MapCurveMeetSectorOverlayItem::getColor() const {
  CURVE_MEET_LOCKED_READ();
  return m_bandColor;
}

void MapCurveMeetSectorOverlayItem::setMarkerIds(const std::vector<int32_t>& ids) {
  CURVE_MEET_LOCKED();
  m_markerIds = ids;
  // Only while nothing is selected does a list pick its first entry. Both indices become 0, since
  // loadMarkers needs a current and a previous picture even when no fade runs.
  if (m_currentIndex < 0 && !m_markerIds.empty()) {
    m_currentIndex = 0;
    m_previousIndex = 0;
    m_currentMarker = MarkerTexture();
    m_previousMarker = MarkerTexture();
    m_built = false;
  }
}

void MapCurveMeetSectorOverlayItem::selectMarker(int32_t index, int32_t fadeMs) {
  CURVE_MEET_LOCKED();
  if (index < 0 || static_cast<size_t>(index) >= m_markerIds.size()) return;
  // Repeating the same choice with the same duration must not restart a running fade.
  if (index == m_currentIndex && fadeMs == m_fadeDuration) return;
  // The old choice moves to the previous slot before it is overwritten. If its texture was not
  // loaded yet, loadMarkers can still fetch it through m_previousIndex.
  m_previousIndex = m_currentIndex;
  m_previousMarker = m_currentMarker;
  m_currentMarker = MarkerTexture();
  m_currentIndex = index;
  m_fadeDuration = fadeMs;
  // A positive start marks a running fade. Without a duration the new picture replaces the old one
  // at once.
  m_fadeStart = fadeMs > 0 ? now() : kNoFade;
  m_fadeProgress = 1.0f;
  m_built = false;
}

void MapCurveMeetSectorOverlayItem::setUseColors(bool use) {
  CURVE_MEET_LOCKED();
  m_useColors = use;
}

void MapCurveMeetSectorOverlayItem::setSpan(double span) {
  CURVE_MEET_LOCKED();
  // The nested setter takes the item lock again, so this relies on the lock being re-entrant.
  // Changes within the epsilon are dropped to avoid a needless rebuild.
  if (fabs(span - m_span) > kCurveMeetEps) setSpanAndStep(span, m_stepAngle);
}

void MapCurveMeetSectorOverlayItem::setRadius(double radius) {
  CURVE_MEET_LOCKED();
  if (fabs(radius - m_radius) > kCurveMeetEps) setRadius(m_radiusUnit, radius);
}

void MapCurveMeetSectorOverlayItem::setDirectionLimit(double refAngle, double maxAngleStep) {
  CURVE_MEET_LOCKED();
  m_refAngle = refAngle;
  m_maxAngleStep = maxAngleStep;
  m_built = false;
}

void MapCurveMeetSectorOverlayItem::setRadiusScale(double scale) {
  CURVE_MEET_LOCKED();
  m_radiusScale = scale;
  m_built = false;
}

void MapCurveMeetSectorOverlayItem::getSectorAngles(double& start, double& end) const {
  CURVE_MEET_LOCKED_READ();
  start = m_startAngle;
  end = m_endAngle;
}

int32_t MapCurveMeetSectorOverlayItem::getCurrentMarkerIndex() const {
  CURVE_MEET_LOCKED_READ();
  return m_currentIndex;
}

int32_t MapCurveMeetSectorOverlayItem::getPreviousMarkerIndex() const {
  CURVE_MEET_LOCKED_READ();
  return m_previousIndex;
}

float MapCurveMeetSectorOverlayItem::getFadeProgress() const {
  CURVE_MEET_LOCKED_READ();
  return m_fadeProgress;
}

bool MapCurveMeetSectorOverlayItem::isFading() const {
  CURVE_MEET_LOCKED_READ();
  // Stays true after the fade time has run out, until a Layout call notices and clears the start.
  return m_fadeStart > 0;
}

MapCurveMeetSectorOverlayItem::MarkerTexture MapCurveMeetSectorOverlayItem::loadMarkerByMarkerId(IMapView* view,
                                                                                                 int32_t markerId) {
  MarkerTexture marker;
  vitrel::SmartPtr<OverlayTextureHandler> handler =
      view != nullptr ? GetMapBusinessMessageFacet(view) : vitrel::SmartPtr<OverlayTextureHandler>();
  vitrel::SmartPtr<IOverlayTexture> texture = handler ? handler->findTexture(markerId) : nullptr;
  if (!texture || !texture->uploadTexture(view)) {
    VELD_LOGE(kCurveMeetTag, "[this=%p]load texture failed. markerId:%d\n", this, markerId);
    return marker;
  }
  // The source reference must be kept with the marker, as the raw render texture pointer below is
  // borrowed from it.
  marker.source = texture;
  marker.texture = texture->GetTexture().Get();
  texture->getTextureSize(marker.width, marker.height);
  return marker;
}

void MapCurveMeetSectorOverlayItem::ensureComponent() {
  if (m_component) return;
  m_component = std::make_unique<CMapArcComponent>(arc::kBuilderBand);
  // Ask for every listed marker once, so that their pictures load.
  IMapView* view = ownerView();
  // The returned markers are dropped here; loadMarkers fetches the two it needs again. Ids listed
  // after the component exists are not requested early.
  for (int32_t id : m_markerIds) loadMarkerByMarkerId(view, id);
}

bool MapCurveMeetSectorOverlayItem::loadMarkers(IMapView* view) {
  // A slot that failed to load stays invalid and is tried again on the next recalculate.
  if (!m_currentMarker.valid() && m_currentIndex >= 0 && static_cast<size_t>(m_currentIndex) < m_markerIds.size()) {
    m_currentMarker = loadMarkerByMarkerId(view, m_markerIds[static_cast<size_t>(m_currentIndex)]);
  }
  if (!m_previousMarker.valid() && m_previousIndex >= 0 && static_cast<size_t>(m_previousIndex) < m_markerIds.size()) {
    m_previousMarker = loadMarkerByMarkerId(view, m_markerIds[static_cast<size_t>(m_previousIndex)]);
  }
  return m_currentMarker.valid() && m_previousMarker.valid();
}

void MapCurveMeetSectorOverlayItem::calcSectorAngles() {
  if (m_span < 0.0 || std::isnan(m_span)) return;
  if (fabs(m_oncoming.x - m_selfCar.x) <= kCmSamePointEps && fabs(m_oncoming.y - m_selfCar.y) <= kCmSamePointEps) {
    VELD_LOGI(kCurveMeetTag, "[this=%p]same carPos occur. oncomingPt:[%f,%f], selfCar:[%f,%f]\n", this, m_oncoming.x,
              m_oncoming.y, m_selfCar.x, m_selfCar.y);
  }
  double a = atan2(m_oncoming.y - m_selfCar.y, m_oncoming.x - m_selfCar.x) * kCmRadToDeg;
  if (a < 0.0) a += kCmFullTurn;
  // Adding a full turn to a tiny negative angle can round to exactly 360, which this brings back
  // to 0.
  if (a >= kCmFullTurn) a -= kCmFullTurn;
  a = LimitBearing(a, m_refAngle, m_maxAngleStep);
  // The span is split evenly around the bearing: with the other car straight along negative y, the
  // bearing is 270 and a span of 60 gives 240 to 300.
  m_startAngle = a - m_span / 2.0;
  m_endAngle = a + m_span / 2.0;
}

int32_t MapCurveMeetSectorOverlayItem::MarkerTextureKind(const MarkerTexture& marker) {
  return marker.width == marker.height ? arc::kTextureRadial : arc::kTextureLinear;
}

void MapCurveMeetSectorOverlayItem::stepAnimation(IMapView* view) { StepItemAnimation(this, view); }

bool MapCurveMeetSectorOverlayItem::recalculate(IMapView* view, bool /*force*/) {
  if (!frameCheck(view)) return false;
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return false;
  CURVE_MEET_LOCKED();
  // Catches the initial position of 0, 0, when no own car position has been accepted yet.
  if (CmNearZero(m_selfCar.x) || CmNearZero(m_selfCar.y)) {
    VELD_LOGI(kCurveMeetTag, "[this=%p] invalid centerPos[%f,%f].\n", this, m_selfCar.x, m_selfCar.y);
    return false;
  }
  ensureComponent();
  if (!m_component) {
    VELD_LOGE(kCurveMeetTag, "[this=%p] create arcComponent failed.\n", this);
    return false;
  }
  // Runs before the angles and radius are read, so a span or radius changed by an animation step
  // already counts in this build.
  stepAnimation(view);
  if (!loadMarkers(view)) return false;
  calcSectorAngles();
  // Cut to whole degrees, so a span of 0.9 gives 0 and is refused below.
  const int32_t sweep = static_cast<int32_t>(m_endAngle - m_startAngle);
  if (sweep <= 0 || m_radius <= 0.0) {
    VELD_LOGI(kCurveMeetTag, "[this=%p] invalid arcAngle:%d. radius:%f\n", this, static_cast<int>(sweep), m_radius);
    return false;
  }
  m_component->reset();
  const double scaled = m_radius * m_radiusScale;
  const double radius = toWorld20(view, m_radiusUnit, scaled);
  // The width follows the scaled radius: radius 100, scale 1.5 and ratio 0.05 give a radius of 150
  // and a width of 7.5, both before conversion to world units.
  const double width = toWorld20(view, m_radiusUnit, scaled * m_widthRatio);
  double cx = 0.0;
  double cy = 0.0;
  posture->getMapCenter(cx, cy);
  // Subtracted in double before narrowing, because float holds whole numbers exactly only up to
  // 16777216 and large world coordinates would lose precision.
  const float rx = static_cast<float>(m_selfCar.x - cx);
  const float ry = static_cast<float>(m_selfCar.y - cy);
  m_component->setTexture(MarkerTextureKind(m_currentMarker), m_currentMarker.texture,
                          static_cast<int16_t>(m_currentMarker.width), static_cast<int16_t>(m_currentMarker.height),
                          static_cast<float>(m_widthRatio * kCmEdgeRatioShare));
  m_component->addArc(MakeArcDesc(rx, ry, 0.0, static_cast<float>(radius), static_cast<float>(m_startAngle),
                                  static_cast<float>(sweep), static_cast<float>(m_stepAngle), static_cast<float>(width),
                                  1, 1));
  m_built = m_component->build();
  if (!m_built) VELD_LOGE(kCurveMeetTag, "[this=%p] arcComponent doBuild fialed.\n", this);
  return m_built;
}

void MapCurveMeetSectorOverlayItem::drawPass(vitrel::LayoutParameter* layout, const MarkerTexture& marker,
                                             float alpha) {
  // Both passes of a fade share one built arc, so each must set its own texture and alpha. The
  // component must exist, which Layout checks first.
  m_component->setTexture(MarkerTextureKind(marker), marker.texture, static_cast<int16_t>(marker.width),
                          static_cast<int16_t>(marker.height), static_cast<float>(m_widthRatio * kCmEdgeRatioShare));
  m_component->setAlpha(alpha);
  m_component->layout(layout);
}

void MapCurveMeetSectorOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  IMapView* view = ownerView();
  if (!frameCheck(view)) return;
  CURVE_MEET_LOCKED();
  if (!m_component || !m_built) return;
  if (m_fadeStart > 0 && m_fadeDuration > 0) {
    const int64_t elapsed = now() - m_fadeStart;
    // Progress depends on the clock, not on the number of frames. At 100 ms of a 400 ms fade it is
    // 0.25, so the previous marker is drawn at 0.75 and the current one at 0.25 of the item's
    // alpha.
    double p = static_cast<double>(elapsed) / static_cast<double>(m_fadeDuration);
    // The lower bound covers a clock that steps backwards.
    p = p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
    m_fadeProgress = static_cast<float>(p);
    if (elapsed > m_fadeDuration) {
      m_fadeProgress = 1.0f;
      m_fadeStart = kNoFade;
    }
  }
  if (!m_currentMarker.valid() || !m_previousMarker.valid()) return;
  m_component->setColor(m_useColors ? m_bandColor : arc::kColorUnset);
  m_component->setSecondColor(m_useColors ? m_color : arc::kColorUnset);
  m_component->setCamera(ArcCameraOf(view->getPosture()));
  const float alpha = static_cast<float>(getAlpha());
  if (m_fadeStart > 0) drawPass(layout, m_previousMarker, (1.0f - m_fadeProgress) * alpha);
  drawPass(layout, m_currentMarker, m_fadeProgress * alpha);
}

bool MapCurveMeetSectorOverlayItem::setAnimationForce(const OverlayAnimationWrap& animation) {
  // The walk over the chain only logs the sector growths; the base class receives the whole
  // animation unchanged.
  for (vitrel::SmartPtr<AnimationBase> a(animation.Get()); a; a = a->getNext()) {
    const auto* grow = a->getKind() == kSectorGrowKind ? dynamic_cast<const AnimationSectorGrown*>(a.Get()) : nullptr;
    if (grow == nullptr) continue;
    VELD_LOGI(kCurveMeetTag, "[this=%p]setAnimation growType:%d from:%f to:%f dur:%dms delay:%dms\n", this,
              static_cast<int>(grow->getGrowType()), grow->getFrom(), grow->getTo(),
              static_cast<int>(grow->getDuration()), static_cast<int>(grow->getDelay()));
  }
  return MapSectorOverlayItem::setAnimationForce(animation);
}

}  // namespace veld
