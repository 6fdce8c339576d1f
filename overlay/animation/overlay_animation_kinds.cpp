/*
 * Turns animation progress into writes on map overlays: scales, angles, positions, alpha, line
 * sizes and effect starts. A step enters through onDoAnimation, which resolves the target from the
 * user data and leaves quietly when it is missing or of the wrong type. The first usable step
 * fixes the start and end values, later steps ease between them, so whatever clears a started flag
 * makes the next step set the values up afresh. Drop-in and hop share the position helpers at the
 * top, which keep 2D and 3D coordinates apart. Effect play differs in that it acts only on its
 * first and its end step.
 */
#include "overlay/animation/overlay_animation_kinds.h"

#include <math.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/map_particle_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kAnimationKindsTag[] = "animation";

// The tolerance is inclusive. It serves both to spot a change too small to animate and to
// recognise marker values such as kAnimationScreenAuto.
bool NearAnimated(double a, double b) { return fabs(a - b) <= kAnimationValueEpsilon; }

// Item types are bit masks, so the test is a bitwise and, not an equality. The static_cast relies
// on that bit, which is why callers go through this helper and check for null instead of casting
// themselves.
MapPointOverlayItem* PointItemOf(MapBaseOverlayItem* item) {
  if (item == nullptr || (item->getItemType() & kMapOverlayItemTypePoint) == 0) return nullptr;
  return static_cast<MapPointOverlayItem*>(item);
}

MapPoint3DOverlayItem* Point3DItemOf(MapBaseOverlayItem* item) {
  if (item == nullptr || (item->getItemType() & kMapOverlayItemTypePoint3D) == 0) return nullptr;
  return static_cast<MapPoint3DOverlayItem*>(item);
}

MapSkeletonOverlayItem* SkeletonItemOf(MapBaseOverlayItem* item) {
  if (item == nullptr || (item->getItemType() & kMapOverlayItemTypeSkeleton) == 0) return nullptr;
  return static_cast<MapSkeletonOverlayItem*>(item);
}

// Whether the view draws overlay items with 3D geometry.
bool Uses3DPlacement(IMapView* view) {
  // A null view, a missing state machine or an id the state table does not know all count as 2D
  // placement. The id is checked before GetBool reads it.
  vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateHdModeShow) &&
         states->GetBool(vitrel::kBoolStateHdModeShow);
}

// The position a drop-in or a hop moves: the 3D position of a 3D point item
// when the view places in 3D and that position is set, else the 2D one
// (world units). False for an item without position.
bool ChoosePosition(MapBaseOverlayItem* item, IMapView* view, Coord3D<double>& out, bool& use3D) {
  // Set before any return, so the caller has a defined flag even when the result is false.
  use3D = false;
  if (MapPoint3DOverlayItem* point3D = Point3DItemOf(item)) {
    if (Uses3DPlacement(view)) {
      Coord3D<double> p;
      point3D->getPosition3D(p, kOverlayCoordWorld20);
      // A 3D position counts as set when x or y alone exceeds the minimum span; z is not
      // consulted. With both near zero the code falls through to the 2D position.
      if (fabsf(static_cast<float>(p.x)) > kAnimatedValueMinSpan ||
          fabsf(static_cast<float>(p.y)) > kAnimatedValueMinSpan) {
        out = p;
        use3D = true;
        return true;
      }
    }
  }
  MapPointOverlayItem* point = PointItemOf(item);
  if (point == nullptr) return false;
  point->getPosition(out, kOverlayCoordWorld20);
  return true;
}

// `use3D` must be the flag ChoosePosition returned together with the position, so that the value
// goes back to the same store it was read from. With the flag set on an item that is not 3D
// nothing is written; there is no fallback to 2D.
void WritePosition(MapBaseOverlayItem* item, const Coord3D<double>& p, bool use3D) {
  if (use3D) {
    if (MapPoint3DOverlayItem* point3D = Point3DItemOf(item)) point3D->setPosition3D(p, kOverlayCoordWorld20, false);
    return;
  }
  if (MapPointOverlayItem* point = PointItemOf(item)) point->setPosition(p, kOverlayCoordWorld20, false);
}

// The view, its posture and the owner overlay of an item; null when any is
// missing.
IMapViewPosture* PostureOf(MapBaseOverlayItem* item, IMapView** viewOut) {
  MapBaseOverlay* owner = item != nullptr ? item->getOwnerUnlocked() : nullptr;
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  // Written before the posture is looked up, so the caller may receive a view although the
  // returned posture is null. Callers therefore test the returned posture, not the view.
  if (viewOut != nullptr) *viewOut = view;
  return view != nullptr ? view->getPosture() : nullptr;
}

// One more frame when the owner's layer priority allows it (no logs).
void RequestFrameQuietly(MapBaseOverlayItem* item) {
  MapBaseOverlay* owner = item != nullptr ? item->getOwnerUnlocked() : nullptr;
  if (owner == nullptr) return;
  int32_t layer = 0;
  int32_t sub = 0;
  owner->Attributes().getOverlayPriority(layer, sub);
  IMapView* view = owner->getMapView();
  // The sub-priority plays no part; it is fetched only because the call delivers both numbers. An
  // owner on a layer above the limit gets its values written but no frame requested from here.
  if (view != nullptr && layer <= kAnimationFrameLayerPriorityMax) view->RequireMapRender(kRenderReasonOverlayChanged);
}

}  // namespace

// ---------------------------------------------------------------------------
// AnimationOverlayZoomScale

AnimationOverlayZoomScale::AnimationOverlayZoomScale(const AnimationParam& param, int32_t scaleType, double from)
    : OverlayAnimation(0, param.duration, param.interpolator), m_param(param), m_scaleType(scaleType), m_from(from) {}

void AnimationOverlayZoomScale::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* item = ItemOf(userData);
  if (item == nullptr) return;
  if (!m_started) {
    m_started = true;
    double start = m_from;
    double target = m_param.to;
    // Only the local copies are swapped, so m_from and m_param.to keep the ends as given. Given 1
    // to 2, a swapped run goes from 2 to 1.
    if (m_swapped) std::swap(start, target);
    // With no distance to cover the target is written once and the value is switched off. Later
    // steps then write no scale, though they still ask for a refresh.
    if (NearAnimated(start, target)) {
      item->setAnimatedValue(static_cast<uint32_t>(m_scaleType), target);
      m_value.active = false;
    } else {
      m_value.set(getInterpolator(), start, target);
    }
  }
  if (m_value.active) item->setAnimatedValue(static_cast<uint32_t>(m_scaleType), m_value.value(isReversedNow(), t));
  requestRefresh(item, true);
}

// Clearing m_started is what makes the swap take effect, because the ends are only read on a first
// step. The flag is set, not toggled: a second call leaves the ends swapped, and resetValues is
// what restores them.
void AnimationOverlayZoomScale::reverseValues() {
  m_swapped = true;
  m_started = false;
}

void AnimationOverlayZoomScale::resetValues() {
  m_swapped = false;
  m_started = false;
}

// ---------------------------------------------------------------------------
// AnimationCompassMarkerZoomScale

AnimationCompassMarkerZoomScale::AnimationCompassMarkerZoomScale(int32_t duration, const AnimationParam& param,
                                                                 int32_t scaleType, double markerTo)
    : OverlayAnimation(0, duration, param.interpolator), m_param(param), m_markerTo(markerTo), m_scaleType(scaleType) {}

void AnimationCompassMarkerZoomScale::splitTime(double t, double& tc, double& tm) const {
  const double split = m_split;
  // The two extreme splits are taken first because the general branches divide by `split` and by
  // `1 - split`. Here the marker gets the whole time and the compass counts as finished.
  if (fabs(split) <= kAnimationValueEpsilon) {
    tc = 1.0;
    tm = t;
  } else if (fabs(1.0 - split) <= kAnimationValueEpsilon) {
    tm = 1.0;
    tc = t / split;
  } else if (!m_shrinking) {
    // Compass first.
    if (t > split) {
      tc = 1.0;
      tm = (t - split) / (1.0 - split);
    } else {
      tm = 0.0;
      tc = t / split;
    }
  } else if (t > 1.0 - split) {
    // Marker first.
    tm = 1.0;
    tc = (t - (1.0 - split)) / split;
  } else {
    tc = 0.0;
    tm = t / (1.0 - split);
  }
}

void AnimationCompassMarkerZoomScale::onDoAnimation(void* userData, double t) {
  MapPointOverlayItem* point = PointItemOf(ItemOf(userData));
  if (point == nullptr) return;
  if (!m_started) {
    m_started = true;
    double sx = 1.0, sy = 1.0, sz = 1.0;
    point->getScale(sx, sy, sz);
    double ma = 1.0, mb = 1.0;
    point->getAnimScale(ma, mb);
    // Only the first component of each scale is used as the start, so the item is expected to be
    // scaled uniformly.
    const double compassFrom = sx;
    const double compassTo = m_param.to;
    const double markerFrom = ma;
    // The order matters when neither scale changes: this test wins with a split of 0, and the
    // division further down is not reached with both terms at zero.
    if (fabs(compassTo - compassFrom) <= kAnimationValueEpsilon) {
      m_split = 0.0;
    } else if (fabs(m_markerTo - markerFrom) <= kAnimationValueEpsilon) {
      m_split = 1.0;
    } else {
      // The time is shared in proportion to the weighted distance each scale has to travel.
      // Weighted distances of 1 for the compass and 3 for the marker give a split of 0.25.
      const float c = kCompassSplitCompassWeight * static_cast<float>(fabs(compassFrom - compassTo));
      const float m = kCompassSplitMarkerWeight * static_cast<float>(fabs(markerFrom - m_markerTo));
      m_split = c / (m + c);
    }
    if (AnimationLogEnabled(kMapLogInfo)) {
      VELD_LOGI(kAnimationKindsTag,
                "[this=%p]AnimationCompassMarkerZoomScale compassScale = [%f,%f], markerScale = [%f,%f], "
                "splittime = %f\n",
                static_cast<void*>(this), compassFrom, compassTo, markerFrom, m_markerTo, m_split);
    }
    // One falling scale is enough to count as shrinking. A compass going from 1 to 2 with a marker
    // going from 1 to 0.5 therefore runs marker first.
    m_shrinking = !(compassFrom <= compassTo && markerFrom <= m_markerTo);
    if (NearAnimated(compassFrom, compassTo)) {
      point->setAnimatedValue(static_cast<uint32_t>(m_scaleType), compassTo);
      m_compass.active = false;
    } else {
      m_compass.set(getInterpolator(), compassFrom, compassTo);
    }
    // Each scale is switched off on its own, so one may rest at its target while the other still
    // animates.
    if (NearAnimated(markerFrom, m_markerTo)) {
      point->setAnimScale(m_markerTo, m_markerTo);
      m_marker.active = false;
    } else {
      m_marker.set(getInterpolator(), markerFrom, m_markerTo);
    }
  }
  double tc = 0.0;
  double tm = 0.0;
  splitTime(t, tc, tm);
  const bool reversed = isReversedNow();
  if (m_compass.active) point->setAnimatedValue(static_cast<uint32_t>(m_scaleType), m_compass.value(reversed, tc));
  if (m_marker.active) {
    const double v = m_marker.value(reversed, tm);
    point->setAnimScale(v, v);
  }
  // With both scales already at their targets no frame is requested.
  if (m_compass.active || m_marker.active) requestRefresh(point, true);
}

// ---------------------------------------------------------------------------
// AnimationOverlayAttibuteChange

AnimationOverlayAttibuteChange::AnimationOverlayAttibuteChange(const AnimationParam& param, double from, bool angleMode,
                                                               int32_t attribute)
    : OverlayAnimation(0, param.duration, param.interpolator),
      m_param(param),
      m_from(from),
      m_angleMode(angleMode),
      m_attribute(attribute) {}

// Fractions are cut toward zero, so 359.9 becomes 359. For 350 to 10 the candidates are -350, 10
// and 370; 370 is only 20 away from the start, so the turn runs from 350 to 370. The target may
// thus lie outside the usual range while naming the same direction.
void AnimationOverlayAttibuteChange::AngleEnds(double from, double to, double& start, double& target) {
  // Whole degrees, reduced modulo a turn (the remainder keeps its sign).
  start = static_cast<double>(static_cast<int64_t>(from) % kAnimationFullTurnDeg);
  target = static_cast<double>(static_cast<int64_t>(to) % kAnimationFullTurnDeg);
  // The target into (-180, 180], compared in radians.
  double radians = target * kAnimationDegToRad;
  // After the modulo the target lies strictly between -360 and 360, so a single correction is
  // enough: 190 becomes -170. The tolerance in the next test sends -180 to 180, so that half a
  // turn has one form.
  if (radians > kAnimationPi + kAnimationValueEpsilon) radians -= 2.0 * kAnimationPi;
  if (radians <= -kAnimationPi + kAnimationValueEpsilon) radians += 2.0 * kAnimationPi;
  target = radians * kAnimationRadToDeg;
  // The nearest of target - 360, target and target + 360 (a tie keeps the
  // unshifted one).
  double best = target;
  // One shift either way suffices: the start is within a turn of zero and the target within half a
  // turn, so they are at most 540 degrees apart, and 360 less leaves no more than 180.
  for (double candidate : {target - kAnimationFullTurnDeg, target + kAnimationFullTurnDeg}) {
    if (fabs(candidate - start) < fabs(best - start)) best = candidate;
  }
  target = best;
}

void AnimationOverlayAttibuteChange::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* item = ItemOf(userData);
  if (item == nullptr) return;
  MapSkeletonOverlayItem* skeleton = SkeletonItemOf(item);
  auto write = [&](double value) {
    if (skeleton == nullptr) {
      item->setRotateAngle(value);
      return;
    }
    float pitch = 0.0f, roll = 0.0f, yaw = 0.0f;
    // The pose setter takes all three angles at once, so the other two are read back and passed
    // through. Reading them on every write keeps changes made to them between steps.
    skeleton->pose().getRotateAngles(pitch, roll, yaw);
    if (m_attribute == kAttributeChangeRoll) {
      skeleton->pose().setRotateAngles(pitch, static_cast<float>(value), yaw);
    } else if (m_attribute == kAttributeChangeSecondAngle) {
      // The item base's second angle value is its rotation angle here.
      skeleton->setRotateAngle(value);
    } else {
      skeleton->pose().setRotateAngles(pitch, roll, static_cast<float>(value));
    }
  };
  if (!m_started) {
    m_started = true;
    double start = m_from;
    double target = m_param.to;
    // Without angle mode the ends are used as given, so 350 to 10 sweeps back through 340 degrees.
    if (m_angleMode) AngleEnds(m_from, m_param.to, start, target);
    // In angle mode a full turn ends up here: 0 to 360 reduces to 0 and 0, which writes 0 once and
    // does not spin the item.
    if (NearAnimated(start, target)) {
      write(target);
      m_value.active = false;
    } else {
      m_value.set(getInterpolator(), start, target);
    }
  }
  if (m_value.active) write(m_value.value(isReversedNow(), t));
  requestRefresh(item, true);
}

// ---------------------------------------------------------------------------
// AnimationOverlayDropIn

void AnimationOverlayDropIn::InterpolatorRelease::operator()(::Animation::Interpolator* curve) const {
  DestroyInterpolator(curve);
}

// The x block sets the duration for both axes. The base holds the x curve, while the y curve is
// created here and owned by m_yCurve, whose deleter hands it to DestroyInterpolator.
AnimationOverlayDropIn::AnimationOverlayDropIn(const AnimationParam& xParam, const AnimationParam& yParam,
                                               double screenX, double screenY)
    : OverlayAnimation(0, xParam.duration, xParam.interpolator),
      m_param(xParam),
      m_yParam(yParam),
      m_yCurve(CreateInterpolator(yParam.interpolator)),
      m_screenX(screenX),
      m_screenY(screenY) {}

void AnimationOverlayDropIn::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* item = ItemOf(userData);
  IMapView* view = nullptr;
  IMapViewPosture* posture = PostureOf(item, &view);
  if (posture == nullptr) return;
  Coord3D<double> position;
  bool use3D = false;
  // The position is read anew on every step, but after the first one only its z and the 2D or 3D
  // choice still matter; x and y come from the values fixed at the start.
  if (!ChoosePosition(item, view, position, use3D)) return;
  if (!m_started) {
    float sx = 0.0f;
    float sy = 0.0f;
    // A failed projection returns before m_started is set, so the next step tries again to set up
    // the fall.
    if (!posture->worldToScreen(position.x, position.y, position.z, sx, sy)) return;
    m_started = true;
    // Each axis can be automatic by itself and then takes the item's own screen coordinate. With
    // only x automatic the item drops straight down on the screen.
    double startX = NearAnimated(m_screenX, kAnimationScreenAuto) ? sx : m_screenX;
    double startY = NearAnimated(m_screenY, kAnimationScreenAuto) ? sy : m_screenY;
    // Screen y grows downward, so this keeps the start out of the sky strip, where no ground point
    // lies under the pixel. With a sky height of 120, a start y of 0 becomes 120.
    startY = std::max(startY, static_cast<double>(posture->getSkyHeight()));
    double wx = 0.0;
    double wy = 0.0;
    posture->screenToWorld(startX, startY, wx, wy);
    // The end points are the item's x and y as they stood on this first step. They must be taken
    // before WritePosition below overwrites them.
    m_x.set(getInterpolator(), wx, position.x);
    m_y.set(m_yCurve.get(), wy, position.y);
  }
  if (!m_x.active && !m_y.active) return;
  Coord3D<double> p;
  p.x = m_x.value(false, t);
  p.y = m_y.value(false, t);
  p.z = position.z;
  WritePosition(item, p, use3D);
  RequestFrameQuietly(item);
}

// ---------------------------------------------------------------------------
// AnimationOverlayWaterWave

AnimationOverlayWaterWave::AnimationOverlayWaterWave(const AnimationParam& param, int32_t waveDelay, int32_t period)
    : OverlayAnimation(0, param.duration, param.interpolator),
      m_param(param),
      m_waveDelay(waveDelay),
      m_period(period) {
  setDelay(waveDelay);
}

void AnimationOverlayWaterWave::onDoAnimation(void* userData, double t) {
  // Other item types are skipped, yet the timing below still goes round for them.
  if (MapPoint3DOverlayItem* item = Point3DItemOf(ItemOf(userData))) doAnimationReal(item, t);
  // The wave never ends: at its period it restarts at once (before the
  // step could report an end), with its delay again.
  if (isEnd() || isAllInvalid()) restart();
}

void AnimationOverlayWaterWave::doAnimationReal(MapBaseOverlayItem* item, double t) {
  MapBaseOverlay* owner = item->getOwnerUnlocked();
  if (owner == nullptr || owner->getMapView() == nullptr) return;
  if (!m_started) {
    m_started = true;
    m_value.set(getInterpolator(), 0.0, 1.0);
  }
  if (!m_value.active) return;
  const double g = m_value.value(false, t);
  // The wave fades as it spreads: progress 0.25 gives alpha 0.75. The clamp is needed because an
  // easing curve can overshoot, and progress 1.1 would otherwise give a negative alpha.
  item->setAlpha(std::min(1.0, std::max(0.0, 1.0 - g)));
  double size = g;
  // The user value is the full width of the wave in pixels, cut to a whole number. Below 1 the
  // progress itself serves as the scale.
  const int32_t pixels = static_cast<int32_t>(getUserValue());
  if (pixels >= 1) {
    MapPoint3DOverlayItem* point = static_cast<MapPoint3DOverlayItem*>(item);
    PointIconParam icon;
    point->iconLayers().getIconParam(icon);
    int32_t w = 0;
    int32_t h = 0;
    // Converts the width wanted into a scale of the first icon layer's texture: 200 pixels at
    // progress 0.5 on a texture 50 wide gives 2. If the size cannot be had or the width is 0, the
    // scale stays the plain progress, which also avoids dividing by zero.
    if (point->getTextureSize(w, h, icon.layers[0].textureId) && w != 0) {
      size = g * pixels / w;
    }
  }
  static_cast<MapPointOverlayItem*>(item)->setScale(size, size, size);
  requestRefresh(item, true);
  // Switched off only after the final values were written. The time stays at 1 during the rest
  // until the period ends, and those steps then return early without writing or requesting frames.
  if (fabs(t - 1.0) <= kAnimationValueEpsilon) m_value.active = false;
}

// Replaces the plain time line by delay, wave and rest within one period. With delay 200, duration
// 1000 and period 3000, an elapsed time of 100 gives 0, 700 gives 0.5, 2000 gives 1 at rest, and
// 3000 ends the round.
double AnimationOverlayWaterWave::normalizedTime() {
  if (m_isEnd) return 1.0;
  const int64_t now = AnimationNow();
  if (m_cancelled) {
    m_isEnd = true;
    return 1.0;
  }
  const int64_t elapsed = now - m_startTime;
  // Tested before the rest and the wave, so a period shorter than delay plus duration cuts the
  // wave off.
  if (elapsed >= m_period) {
    m_isEnd = true;
    return 1.0;
  }
  // The sum is formed in 64 bits so that it cannot overflow. Together with the next test this also
  // keeps a zero duration away from the division below.
  if (elapsed >= static_cast<int64_t>(m_waveDelay) + m_duration) return 1.0;  // resting
  if (elapsed < m_waveDelay) return 0.0;
  if (m_effectiveStart == kAnimationUnset) m_effectiveStart = m_startTime + m_waveDelay;
  const double t = static_cast<double>(now - m_effectiveStart) / m_duration;
  if (t < 0.0) {
    m_isEnd = true;
    return 0.0;
  }
  return t;
}

void AnimationOverlayWaterWave::restart() {
  AnimationBase::restart();
  // Without this m_value would stay switched off after the first wave, and later rounds would
  // write nothing.
  m_started = false;
  setDelay(m_waveDelay);
}

// ---------------------------------------------------------------------------
// AnimationOverlaySizeGrow

AnimationOverlaySizeGrow::AnimationOverlaySizeGrow(const AnimationParam& param)
    : TargetValueAnimation(param.duration, param) {}

// The user data here is an overlay's outer object, not an item's, so ItemOf must not be used on
// it.
void AnimationOverlaySizeGrow::onDoAnimation(void* userData, double t) {
  if (userData == nullptr) return;
  MapBaseOverlay* overlay = static_cast<MapOverlayProxy*>(userData)->getImpl();
  if (overlay == nullptr || overlay->getMapView() == nullptr) return;
  // The cast to the polyline overlay rests on this check of the two overlay types.
  if (overlay->getType() != kMapOverlayTypeRoute && overlay->getType() != kMapOverlayTypePolyline) return;
  auto* lines = static_cast<MapPolylineOverlay*>(overlay);
  double v = 0.0;
  if (!valueAt(0.0, false, t, &v)) return;
  double a = 0.0;
  double b = 0.0;
  // The factor applies to the stored sizes on each step: 10 and 6 at 0.5 give 5 and 3. This
  // depends on getLineSizes not returning the sizes applied by the step before, or the factors
  // would multiply up.
  lines->getLineSizes(a, b);
  lines->applyLineSizes(v * a, v * b);
}

// ---------------------------------------------------------------------------
// AnimationOverlayJump

void AnimationOverlayJump::InterpolatorRelease::operator()(::Animation::Interpolator* curve) const {
  DestroyInterpolator(curve);
}

// The base runs one time line over the sum of the three durations, and onDoAnimation cuts it up
// again. The phases ease with their own curves in m_curves, not with the interpolator given to the
// base.
AnimationOverlayJump::AnimationOverlayJump(const Phase& phase1, const Phase& phase2, const AnimationParam& phase3)
    : OverlayAnimation(0, phase1.param.duration + phase2.param.duration + phase3.duration, phase1.param.interpolator),
      m_phase1(phase1),
      m_phase2(phase2),
      m_phase3(phase3) {
  m_curves[0].reset(CreateInterpolator(phase1.param.interpolator));
  m_curves[1].reset(CreateInterpolator(phase2.param.interpolator));
  m_curves[2].reset(CreateInterpolator(phase3.interpolator));
}

// Moves the saved position by `offset` pixels down the screen, or up when negative, by going to
// screen coordinates and back. Starting from the saved position and not the current one keeps
// offsets from adding up, and projecting anew on each step follows a moving camera. The posture is
// not checked because onDoAnimation has already done so.
void AnimationOverlayJump::writeOffset(MapBaseOverlayItem* item, IMapView* view, const PhaseState& state,
                                       double offset) {
  IMapViewPosture* posture = view->getPosture();
  float sx = 0.0f;
  float sy = 0.0f;
  if (!posture->worldToScreen(state.saved.x, state.saved.y, state.saved.z, sx, sy)) return;
  double wx = 0.0;
  double wy = 0.0;
  posture->screenToWorld(sx, sy + offset, wx, wy);
  Coord3D<double> p;
  p.x = wx;
  p.y = wy;
  p.z = state.saved.z;
  WritePosition(item, p, state.use3D);
}

// Also called with t = 1 by the later phases to bring this one to its end. The item must be a
// point item, which onDoAnimation checks, since `point` is used here without a test.
void AnimationOverlayJump::runPhase1(MapBaseOverlayItem* item, IMapView* view, double t) {
  MapPointOverlayItem* point = PointItemOf(item);
  PhaseState& s = m_state[0];
  if (!s.started) {
    s.started = true;
    const double to = m_phase1.param.to;
    // A target of zero leaves nothing to grow, so x and y are set once; z keeps its value as in
    // the animated case.
    if (NearAnimated(to, 0.0)) {
      double x, y, z;
      point->getScale(x, y, z);
      point->setScale(to, to, z);
      s.scale.active = false;
    } else {
      s.scale.set(m_curves[0].get(), 0.0, to);
    }
    // Taken before the first offset is written, because this is the resting place that all three
    // phases work from.
    ChoosePosition(item, view, s.saved, s.use3D);
    if (m_phase1.offsetFrom != m_phase1.offsetTo) {
      s.offset.set(m_curves[0].get(), m_phase1.offsetFrom, m_phase1.offsetTo);
    } else {
      s.offset.active = false;
      // writeOffset below reads the offset even when it is inactive, so the constant is stored in
      // `from`.
      s.offset.from = m_phase1.offsetFrom;
    }
  }
  if (s.scale.active) {
    double x, y, z;
    point->getScale(x, y, z);
    const double v = s.scale.value(false, t);
    point->setScale(v, v, z);
  }
  writeOffset(item, view, s, s.offset.value(false, t));
  RequestFrameQuietly(item);
  if (NearAnimated(t, 1.0)) {
    s.scale.active = false;
    s.offset.active = false;
  }
}

void AnimationOverlayJump::runPhase2(MapBaseOverlayItem* item, IMapView* view, double t) {
  PhaseState& s = m_state[1];
  if (!s.started) {
    // Steps may be far apart, so phase 1 may have stopped short or never run. With three equal
    // phases and steps at 0.2 and 0.5, phase 1 was last seen at 0.6 of its time; this call
    // finishes it and makes sure the saved position copied below exists.
    runPhase1(item, view, 1.0);
    s.started = true;
    s.saved = m_state[0].saved;
    s.use3D = m_state[0].use3D;
    if (m_phase2.offsetFrom != m_phase2.offsetTo) {
      s.offset.set(m_curves[1].get(), m_phase2.offsetFrom, m_phase2.offsetTo);
    } else {
      s.offset.active = false;
      s.offset.from = m_phase2.offsetFrom;
    }
  }
  writeOffset(item, view, s, s.offset.value(false, t));
  RequestFrameQuietly(item);
  if (NearAnimated(t, 1.0)) s.offset.active = false;
}

void AnimationOverlayJump::runPhase3(MapBaseOverlayItem* item, IMapView* view, double t) {
  MapPointOverlayItem* point = PointItemOf(item);
  PhaseState& s = m_state[2];
  if (!s.started) {
    runPhase1(item, view, 1.0);
    runPhase2(item, view, 1.0);
    s.started = true;
    // Must follow the two calls above, since both write offset positions. It puts the item back
    // exactly where it started, whatever offset phase 2 ends on and without rounding from the
    // screen conversion.
    WritePosition(item, m_state[1].saved, m_state[1].use3D);
    s.scale.set(m_curves[2].get(), 0.0, m_phase3.to);
  }
  if (s.scale.active) {
    double x, y, z;
    point->getScale(x, y, z);
    // Only y is animated, from 0 to the target; x and z are read back and kept.
    point->setScale(x, s.scale.value(false, t), z);
  }
  RequestFrameQuietly(item);
  if (NearAnimated(t, 1.0)) s.scale.active = false;
}

void AnimationOverlayJump::onDoAnimation(void* userData, double t) {
  const double total = static_cast<double>(m_duration);
  // A total of zero would make the phase limits below divide by zero.
  if (fabs(total) <= kAnimationValueEpsilon) return;
  MapBaseOverlayItem* item = ItemOf(userData);
  if (PointItemOf(item) == nullptr) return;
  IMapView* view = nullptr;
  if (PostureOf(item, &view) == nullptr) return;
  // The limits are fractions of the total. Durations of 200, 300 and 500 give 0.2 and 0.5, so t =
  // 0.35 is phase 2 at 0.5 and t = 0.75 is phase 3 at 0.5.
  const double s1 = m_phase1.param.duration / total;
  const double s2 = (m_phase1.param.duration + m_phase2.param.duration) / total;
  // The strict comparisons give a first or second phase of zero duration an empty range, so its
  // share is not used as a divisor. Its end state is still applied when a later phase starts.
  if (t < s1) {
    runPhase1(item, view, fabs(t / s1));
  } else if (t < s2) {
    runPhase2(item, view, fabs((t - s1) / (m_phase2.param.duration / total)));
  } else if (t <= 1.0) {
    runPhase3(item, view, fabs((t - s2) / (m_phase3.duration / total)));
  }
}

// ---------------------------------------------------------------------------
// AnimationOverlayEffectPlay

AnimationOverlayEffectPlay::AnimationOverlayEffectPlay(int32_t duration)
    : OverlayAnimation(0, duration, AnimationFactory::Curve(kAnimationCurveLinear)) {}

void AnimationOverlayEffectPlay::onDoAnimation(void* userData, double /*t*/) {
  MapBaseOverlayItem* item = ItemOf(userData);
  if (item == nullptr) return;
  const bool first = !m_started;
  m_started = true;
  // Steps between the first and the end do nothing, so an effect is not started again on every
  // frame.
  if (!first && !isEnd()) return;
  MapBaseOverlay* owner = item->getOwnerUnlocked();
  if (owner == nullptr) return;
  const uint64_t type = item->getItemType();
  // The overlay type and the item's type bit must agree before the cast.
  if (owner->getType() == kMapOverlayTypeLottie && (type & kMapOverlayItemTypeLottie) != 0) {
    static_cast<MapLottieOverlayItem*>(item)->setInDrawTime(true);
    m_triggered = true;
  } else if (owner->getType() == kMapOverlayTypeParticle && (type & kMapOverlayItemTypeParticle) != 0) {
    auto* particle = static_cast<MapParticleOverlayItem*>(item);
    // If the first step is already the end, the particle is only stopped and never started.
    if (isEnd()) {
      particle->stop();
    } else {
      particle->start();
    }
    m_triggered = !isEnd();
  }
}

// ---------------------------------------------------------------------------
// AnimationArrowProgress

AnimationArrowProgress::AnimationArrowProgress(const AnimationParam& param, double from)
    : TargetValueAnimation(param.duration, param), m_from(from) {}

void AnimationArrowProgress::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* item = ItemOf(userData);
  if (item == nullptr) return;
  const uint64_t type = item->getItemType();
  // Either bit will do. The cast to the arrow item below depends on it, so other item types are
  // left alone.
  if ((type & (kMapOverlayItemTypeTwistArrow | kMapOverlayItemTypeWingArrow)) == 0) return;
  double v = 0.0;
  if (!valueAt(m_from, false, t, &v)) return;
  // The twisted and winged arrows keep their progress as the arrow item
  // does (clamped to at most 1).
  static_cast<MapArrowOverlayItem*>(item)->setProgressRatio(static_cast<float>(v));
}

// ---------------------------------------------------------------------------
// AnimationSectorGrown

AnimationSectorGrown::AnimationSectorGrown(const AnimationParam& param, double from, int32_t growType)
    : TargetValueAnimation(param.duration, param), m_from(from), m_growType(growType) {}

void AnimationSectorGrown::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* item = ItemOf(userData);
  if (item == nullptr) {
    if (AnimationLogEnabled(kMapLogInfo))
      VELD_LOGI(kAnimationKindsTag, "[this=%p]null object.", static_cast<void*>(this));
    return;
  }
  // SectorGrowTarget is an interface unrelated to the item base, so a static_cast cannot reach it
  // and the dynamic_cast is needed. An item with the type bit but without the interface ends in
  // the same log branch as a wrong type.
  auto* sector =
      (item->getItemType() & kMapOverlayItemTypeCurveMeetSector) != 0 ? dynamic_cast<SectorGrowTarget*>(item) : nullptr;
  if (sector == nullptr) {
    if (AnimationLogEnabled(kMapLogInfo)) {
      VELD_LOGI(kAnimationKindsTag, "[this=%p]no support itemType with AnimationSectorGrown.",
                static_cast<void*>(this));
    }
    return;
  }
  double start = m_from;
  // The current value is read only until the animation has started; after that the item holds what
  // this animation wrote, which is no longer a start value.
  if (!valueStarted() && NearAnimated(m_from, kAnimationFromCurrent)) {
    // Any grow type other than radius reads the span here, but below only the two known types are
    // written.
    start = m_growType == kSectorGrowRadius ? sector->growRadius() : sector->growSpan();
  }
  double v = 0.0;
  if (!valueAt(start, isReversedNow(), t, &v)) return;
  if (m_growType == kSectorGrowRadius) {
    sector->setGrowRadius(v);
  } else if (m_growType == kSectorGrowSpan) {
    sector->setGrowSpan(v);
  }
}

}  // namespace veld
