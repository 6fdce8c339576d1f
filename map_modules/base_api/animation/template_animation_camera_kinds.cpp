/*
 * Turns camera requests into attribute tracks in two steps: setup() creates the tracks and their
 * curves, then applyParameters() fills them with start and end values, delay and duration. setup()
 * has to come first, because applyParameters() works on the tracks it made. When the record does
 * not yield the layout a kind expects, the tracks keep what they had. The fly-to measures its
 * distance in screens, picks a strategy from that, and derives duration and path from the
 * strategy. The rectangle fit solves for its zoom before anything else, since its computed
 * duration depends on it. The free functions hold the arithmetic and keep no state.
 */
#include "map_modules/base_api/animation/template_animation_camera_kinds.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "map_base/core/camera/map_core_camera.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/math/math.h"

namespace {

constexpr double kAngleEpsilon = 1e-8;
constexpr double kCentreEpsilon = 1e-13;
constexpr double kAnchorEpsilon = 1e-7;
// Used by the fly-to path for distances, for a middle zoom close to 0 and for the two curve
// divisors.
constexpr double kDistanceEpsilon = 1e-8;
constexpr double kDegenerateDistance = 1e-6;
constexpr double kFullTurn = 360.0;
constexpr double kHalfTurn = 180.0;
constexpr double kDegreesToRadians = 0.017453292519943;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr int32_t kCameraPositionModeWorld = 1;

// Strategy thresholds (single-precision constants compared in double).
constexpr double kNearLimitSmall = static_cast<double>(0.6f);
constexpr double kNearLimitSame = static_cast<double>(3.6f);
constexpr double kNearLimitZoomOut = static_cast<double>(4.6f);
// Computed durations (ms).
constexpr int32_t kFlyToFarMs = 2000;
constexpr int32_t kFlyToMiddleMs = 1500;
constexpr double kFlyToNearBaseMs = 1000.0;
constexpr double kFlyToNearShortLimit = 0.5;
constexpr double kFlyToZoomFactorFrom = 10.0;
constexpr double kFlyToZoomFactorCentre = 15.0;
// Flight-path constants.
constexpr double kFarMiddleDistance = 2e8;
constexpr double kFarMiddleZoom = 3.01;
constexpr double kFarNearDistance = 3125000.0;
constexpr double kFixedNearDistance = 8700.0;
constexpr double kFixedNearZoom = 19.0;
constexpr double kFixedFarZoom = 18.1;
constexpr double kFlatRho = 1.42;
// The pitch limit's margin.
constexpr double kPitchLimitMargin = 1.02;
// Fit: level scale conversions and computed durations.
constexpr double kFitRatioToScale = 7.21357543;
// The reciprocal of kFitRatioToScale up to rounding, so a level scale multiplied by it is back in
// the unit of the world-to-screen ratio.
constexpr double kFitScaleFactor = 0.13862751;
constexpr double kFitBaseMs = 500.0;
constexpr double kFitRollFrom = 30.0;
constexpr double kFitRollCap = 90.0;
constexpr double kFitRollMsPerDegree = 8.0;
constexpr double kFitZoomFrom = 0.5;
constexpr double kFitZoomCap = 3.0;
constexpr double kFitZoomMsPerLevel = 200.0;

bool Near(double a, double b, double eps) { return fabs(a - b) <= eps; }

vitrel::SmartPtr<Animation::Interpolator> Linear() { return vitrel::MakeSmart<Animation::LinearInterpolator>(); }

// Start and end are the same point, so the pivot stays put whatever curve or duration the track
// has.
void SetPivot(Animation::ScreenPointTrack* track, const int32_t pivot[2]) {
  const float x = static_cast<float>(pivot[0]);
  const float y = static_cast<float>(pivot[1]);
  track->setValues(x, y, x, y);
}

// The roll end as the short way round, unless the two are equal.
double RollEnd(double start, double end) { return Near(start, end, kAngleEpsilon) ? end : ShortestTurnEnd(start, end); }

// Per-level scales of engine parameter 20: floor(bytes / 4) floats, read
// from the value's bytes whatever its kind (as the camera reads them); an
// entry that is not finite reads as 0 (the default scale).
std::vector<float> LevelScalesOf(const vitrel::ParameterTable* parameters) {
  std::vector<float> scales;
  if (parameters == nullptr || parameters->GetStateMachine() == nullptr) return scales;
  const vitrel::Value& value = parameters->GetStateMachine()->GetValue(vitrel::kValueStateLevelScales);
  if (value.IsEmpty()) return scales;
  const void* data = value.Data();
  // Null data or fewer than 4 bytes gives an empty table, which FitRectZoom treats like a missing
  // one.
  const size_t count = data != nullptr ? value.GetSize() / sizeof(float) : 0;
  scales.resize(count);
  if (count > 0) memcpy(scales.data(), data, count * sizeof(float));
  for (float& entry : scales) {
    if (!isfinite(entry)) entry = 0.0f;
  }
  return scales;
}

}  // namespace

// The result may leave [0, 360) so that the track runs through the short arc: 350 to 10 gives 370,
// and 10 to 350 gives -10. At most one turn is added or removed, so the arc is the short one only
// for starts from -180 to 540. A difference of exactly 180 is not moved.
double ShortestTurnEnd(double start, double end) {
  end = fmod(end, kFullTurn);
  if (end < 0.0) end += kFullTurn;
  if (end == 0.0 && start > kHalfTurn) end = kFullTurn;
  if (end - start > kHalfTurn) {
    end -= kFullTurn;
  } else if (end - start < -kHalfTurn) {
    end += kFullTurn;
  }
  return end;
}

// --- fly-to ------------------------------------------------------------------

double FlyToStrategyLimit(double z0, double z1) {
  // The more levels the flight zooms in, the shorter the distance that still counts as middle: a
  // gain of 2 levels gives 6 screens, 4 levels give 3, and 6 levels give 1.5.
  if (!(z0 > z1 - 8.0 && z0 <= z1 - 1.0)) return 0.0;
  if (z0 <= z1 - 5.0) return 1.5;
  if (z0 <= z1 - 3.0) return 3.0;
  return 6.0;
}

int32_t FlyToStrategyFor(double m, double z0, double z1) {
  // Eight or more levels of zoom-in have no middle band; past about 0.6 screens the flight is far.
  if (z0 <= z1 - 8.0) return m <= kNearLimitSmall ? kFlyToStrategyNear : kFlyToStrategyFar;
  if (z0 <= z1 - 1.0) {
    // From zoom 10 to 14 the limit is 3, so 0.5 screens is near, 2 is middle and 3 is far.
    const double limit = FlyToStrategyLimit(z0, z1);
    if (m <= kNearLimitSmall) return kFlyToStrategyNear;
    return m < limit ? kFlyToStrategyMiddle : kFlyToStrategyFar;
  }
  if (z0 <= z1 + 2.0) {
    if (m <= kNearLimitSame) return kFlyToStrategyNear;
    const double second = z0 <= z1 ? 12.0 : 16.0;
    return m < second ? kFlyToStrategyMiddle : kFlyToStrategyFar;
  }
  // Zooming out raises both limits: 4.6 and 24 screens up to three levels, 16 and 32 beyond.
  const double first = z0 <= z1 + 3.0 ? kNearLimitZoomOut : 16.0;
  const double second = z0 <= z1 + 3.0 ? 24.0 : 32.0;
  if (m <= first) return kFlyToStrategyNear;
  return m < second ? kFlyToStrategyMiddle : kFlyToStrategyFar;
}

// Far, middle and fixed flights take constant times; only the near strategy, which falls through
// the switch, depends on distance and zoom.
int32_t FlyToComputedDuration(int32_t s, double m, double z0) {
  switch (s) {
    case kFlyToStrategyFar:
      return kFlyToFarMs;
    case kFlyToStrategyMiddle:
    case kFlyToStrategyFixed:
      return kFlyToMiddleMs;
    default:
      break;
  }
  // A near flight of 0.2 screens takes 1200 ms; from 0.5 screens on it stays at 1500 ms.
  double ms = m < kFlyToNearShortLimit ? m * kFlyToNearBaseMs + kFlyToNearBaseMs : kFlyToMiddleMs;
  // The factor is lowest at zoom 15, where 1500 ms becomes 600 ms, and reaches 1 at zooms 10 and
  // 20, so there is no jump where the scaling sets in. Above 20 it lengthens the flight.
  if (z0 >= kFlyToZoomFactorFrom) ms *= 0.4 + 0.6 * fabs(z0 - kFlyToZoomFactorCentre) / 5.0;
  return static_cast<int32_t>(ms);
}

// Works in three stages: choose the middle zoom for the strategy, derive the curvature rho from
// the view width at that zoom, then solve the path for its length and the divisors that normalise
// the curves.
Animation::FlyToPathParams FlyToPathFor(int32_t s, double z0, double z1, double zmin, double zmax, double c, double w) {
  double zm = 0.0;
  switch (s) {
    case kFlyToStrategyFar:
      if (c > kFarMiddleDistance) {
        zm = kFarMiddleZoom;
      } else if (c > kFarNearDistance) {
        // Falls from 9 at 3125000 to 3 at 2e8, one level for each doubling of the distance.
        zm = log2(kFarMiddleDistance / c) + 3.0;
      } else {
        // Joins the branch above without a jump: at c = 3125000 the z1 terms cancel and leave 18 /
        // 2 = 9. Towards c = 0 it tends to (z1 + 11) / 2.
        zm = ((z1 - 7.0) * (-c / kFarNearDistance) + z1 + 11.0) / 2.0;
      }
      break;
    case kFlyToStrategyMiddle:
      // Both forms give z1 - 1 at z0 = z1 + 1. At equal zooms the dip is sqrt(2), about 1.41
      // levels; for strong zoom-in it never gets smaller than 0.125.
      zm = z0 > z1 + 1.0 ? z1 - 1.0 : z0 - std::max(pow(2.0, (z0 - z1 + 1.0) / 2.0), 0.125);
      break;
    case kFlyToStrategyNear:
      zm = z0 > z1 ? z1 : z0;
      break;
    default:
      zm = c < kFixedNearDistance ? kFixedNearZoom : kFixedFarZoom;
      break;
  }
  double rho = kFlatRho;
  if (!Near(zm, 0.0, kDistanceEpsilon)) {
    // The lowest of the three zooms, raised to zmin and then capped at zmax, so zmax wins if the
    // two bounds conflict.
    const double a = std::min(std::max(zmin, std::min(std::min(z0, zm), z1)), zmax);
    // Only a far flight passes the clamped value on as its middle zoom; the other strategies use
    // it for rho alone.
    if (s == kFlyToStrategyFar) zm = a;
    // Tested before the divisions by c below.
    if (Near(c, 0.0, kDistanceEpsilon)) {
      rho = 1.0;
    } else if (z0 > z1 && s == kFlyToStrategyNear) {
      rho = sqrt(w / pow(2.0, a - z0) / c);
    } else {
      // w / 2^(a - z0) is the view width at zoom a. With w = 1000, z0 = 12 and a = 10 it is 4000,
      // and c = 2000 gives rho = sqrt(8000 / 2000) = 2. The near zoom-out above drops the factor
      // 2.
      rho = sqrt(2.0 * w / pow(2.0, a - z0) / c);
    }
  }
  Animation::FlyToPathParams p;
  p.w0 = w;
  // Each level of zoom gained halves the width, so z1 = z0 + 1 ends at w / 2.
  p.w1 = w / pow(2.0, z1 - z0);
  p.u1 = c;
  p.rho = rho;
  p.rho2 = rho * rho;
  // Infinity stands for "not solved": with c near 0 the formulas would divide by zero, and the
  // finiteness test below then selects the pure zoom path.
  double r0 = INFINITY, r1 = INFINITY;
  if (!Near(c, 0.0, kDistanceEpsilon)) {
    const double rho4u2 = p.rho2 * p.rho2 * c * c;
    const double b0 = (p.w1 * p.w1 - p.w0 * p.w0 + rho4u2) / (2.0 * p.w0 * p.rho2 * c);
    const double b1 = (p.w1 * p.w1 - p.w0 * p.w0 - rho4u2) / (2.0 * p.w1 * p.rho2 * c);
    r0 = log(sqrt(b0 * b0 + 1.0) - b0);
    r1 = log(sqrt(b1 * b1 + 1.0) - b1);
  }
  p.r0 = r0;
  // A very large positive b also ends here: sqrt(b * b + 1) - b rounds to 0 and its logarithm is
  // not finite. r0 can therefore be infinite in the result, and sameCenter has to be checked
  // before using it.
  p.sameCenter = fabs(c) < kDegenerateDistance || !isfinite(r0) || !isfinite(r1);
  // Without travel the length comes from the change of width alone, and is 0 when the zooms are
  // equal too.
  p.S = p.sameCenter ? fabs(log(p.w1 / p.w0)) / rho : (r1 - r0) / rho;
  double endFactor = 0.0;
  // The fraction of the distance covered at the path's end, 1 up to rounding; dividing by it makes
  // the position curve finish on its target.
  if (!p.sameCenter) endFactor = (cosh(r0) * tanh(rho * p.S + r0) - sinh(r0)) * p.w0 / p.rho2 / p.u1;
  float span = 0.0f;
  if (s == kFlyToStrategyNear && !p.sameCenter) {
    // The zoom distance in levels between the widest point of the path and its end. rho * S + r0
    // equals r1, so the second term is the zoom change over the whole flight.
    span = fabsf(static_cast<float>(log2(1.0 / cosh(r0))) - static_cast<float>(log2(cosh(rho * p.S + r0) / cosh(r0))));
  }
  // The curves divide by these; a flight that has none (a degenerate path,
  // no zoom span) divides by 1.
  p.positionDivisor = fabs(endFactor) > kDistanceEpsilon ? endFactor : 1.0;
  p.zoomDivisor = fabs(span) > kDistanceEpsilon ? span : 1.0;
  p.mode = s;
  p.z0 = z0;
  p.z1 = z1;
  p.zmin = zm;
  return p;
}

// Position and zoom each need a FlyToInterpolator of their own, because applyParameters() gives
// them different channels of one path.
void FlyToAnimation::setup() {
  m_positionEasing = vitrel::MakeSmart<Animation::FlyToInterpolator>(
      Animation::createInterpolator(Animation::kInterpolatorCubicBezier).Get());
  m_zoomEasing = vitrel::MakeSmart<Animation::FlyToInterpolator>(
      Animation::createInterpolator(Animation::kInterpolatorCubicBezier).Get());
  // One linear curve serves both angle tracks, the anchor and the pivot.
  m_linear = Linear();
  m_position = vitrel::MakeSmart<Animation::TranslationTrack>();
  m_position->setCurve(m_positionEasing.Get());
  m_zoom = vitrel::MakeSmart<Animation::ZoomTrack>();
  m_zoom->setCurve(m_zoomEasing.Get());
  m_angles = vitrel::MakeSmart<Animation::RotationTrack>();
  m_angles->setCurve(m_linear.Get());
  m_linkedAngles = vitrel::MakeSmart<Animation::RotationTrack>();
  m_linkedAngles->setCurve(m_linear.Get());
  // The linked turn is reached through m_angles, so it is not added as a track itself; loops over
  // getTracks() see only the head of the chain.
  m_angles->setNext(m_linkedAngles.Get());
  m_anchor = vitrel::MakeSmart<Animation::ScreenPointTrack>(Animation::kTrackProjectionCenter);
  m_anchor->setCurve(m_linear.Get());
  m_pivot = vitrel::MakeSmart<Animation::ScreenPointTrack>(Animation::kTrackPivot);
  m_pivot->setCurve(m_linear.Get());
  addTrack(m_position.Get());
  addTrack(m_zoom.Get());
  addTrack(m_angles.Get());
  addTrack(m_anchor.Get());
  addTrack(m_pivot.Get());
}

// Order matters here: distance gives the strategy, the strategy gives the duration, and the
// remaining time is then cut down while the tracks are filled one after another.
void FlyToAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<FlyToRecord>(record, TemplateRecordLayout::kFlyTo);
  if (r == nullptr) return;
  const double screen = std::max(r->screenWidth, r->screenHeight);
  // Without a distance unit or a screen there is no flight to measure.
  if (!(r->distanceUnit > 0.0) || !(screen > 0.0)) return;
  const TemplateAnimationHeader& h = r->header;

  const double dx = r->centreEnd[0] - r->centreStart[0];
  const double dy = r->centreEnd[1] - r->centreStart[1];
  const double dz = r->centreEnd[2] - r->centreStart[2];
  // The centre counts as not given only if x and y both hold the unset value and the height is 0.
  // The distance is then 0 and the position track gets no values.
  const bool centreSet =
      !(Near(r->centreEnd[0], kFlyToUnsetCentre, kCentreEpsilon) &&
        Near(r->centreEnd[1], kFlyToUnsetCentre, kCentreEpsilon) && Near(r->centreEnd[2], 0.0, kCentreEpsilon));
  const double c = centreSet ? sqrt(dx * dx + dy * dy + dz * dz) : 0.0;
  double m = c / r->distanceUnit;
  const bool anchorSet = !Near(r->anchorEnd[0], kFlyToUnsetAnchor, kAnchorEpsilon) ||
                         !Near(r->anchorEnd[1], kFlyToUnsetAnchor, kAnchorEpsilon);
  if (anchorSet) {
    const double ax = static_cast<double>(r->anchorEnd[0]) - r->anchorStart[0];
    const double ay = static_cast<double>(r->anchorEnd[1]) - r->anchorStart[1];
    // The longer of the two movements decides: a centre shift of 0.3 screens with an anchor moving
    // 800 of 1000 pixels counts as 0.8.
    m = std::max(m, sqrt(ax * ax + ay * ay) / screen);
  }
  const double z0 = r->zoomStart;
  const double z1 = r->zoomEnd;
  m_strategy = r->fixedStrategy ? kFlyToStrategyFixed : FlyToStrategyFor(m, z0, z1);
  const int32_t d = r->computeDuration ? FlyToComputedDuration(m_strategy, m, z0) : h.duration;
  // Keeps the whole flight time; the angle, anchor and pivot tracks may be given less.
  m_duration = d;

  // Position and zoom take the full time. Later divisions add up: a far flight of 2000 ms that
  // sets roll and anchor turns in 500 ms and moves anchor and pivot in 250 ms.
  int32_t running = d;
  for (const vitrel::SmartPtr<Animation::AttributeTrack>& track : getTracks()) {
    // Reaches the chain heads only, so the linked turn gets its delay and options in the fixed
    // branch below.
    track->setDelay(h.delay);
    track->setOptions(h.trackOptionA, h.trackOptionB);
  }
  if (centreSet) m_position->setValues(r->centreStart, r->centreEnd, kCameraPositionModeWorld);
  m_position->setDuration(running);
  m_zoom->setValues(r->zoomStart, r->zoomEnd);
  m_zoom->setDuration(running);

  double start[3] = {0.0, 0.0, 0.0};
  double end[3] = {0.0, 0.0, 0.0};
  if (!Near(r->pitchEnd, kFlyToUnsetPitch, kAngleEpsilon)) {
    start[0] = r->pitchStart;
    end[0] = r->pitchEnd;
  }
  if (!Near(r->rollEnd, kFlyToUnsetRoll, kAngleEpsilon)) {
    if (m_strategy == kFlyToStrategyFixed && m_linkedAngles) {
      // Turn towards the flight, then into the final roll.
      double bearing = fmod(atan2(dx, -dy) * kRadiansToDegrees, kFullTurn);
      // The bearing is 0 for a flight towards smaller y and 90 towards larger x; atan2 gives
      // negative angles for smaller x, hence the added turn.
      if (bearing < 0.0) bearing += kFullTurn;
      start[2] = r->rollStart;
      end[2] = ShortestTurnEnd(r->rollStart, bearing);
      // Starts where the first turn ends, so the roll does not jump. From 350 with bearing 20 and
      // final roll 0, the turns are 350 to 380 and 380 to 360.
      const double linkedStart[3] = {0.0, 0.0, end[2]};
      const double linkedEnd[3] = {0.0, 0.0, ShortestTurnEnd(end[2], r->rollEnd)};
      m_linkedAngles->setValues(linkedStart, linkedEnd);
      // Read the running time before it is quartered: for 1500 ms the linked turn lasts 375 ms
      // with a delay of 750 ms, and the first turn also lasts 375 ms.
      m_linkedAngles->setDuration(running / 4);
      m_linkedAngles->setDelay(running / 2);
      m_linkedAngles->setOptions(h.trackOptionA, h.trackOptionB);
      running /= 4;
    } else {
      start[2] = r->rollStart;
      end[2] = RollEnd(r->rollStart, r->rollEnd);
      // Pitch shares this track, so setting a roll shortens the pitch change as well. Near flights
      // keep the full time.
      if (m_strategy != kFlyToStrategyNear) running /= 4;
    }
  }
  m_angles->setValues(start, end);
  m_angles->setDuration(running);
  if (anchorSet) {
    m_anchor->setValues(r->anchorStart[0], r->anchorStart[1], r->anchorEnd[0], r->anchorEnd[1]);
    if (m_strategy != kFlyToStrategyNear) running /= 2;
  }
  m_anchor->setDuration(running);
  SetPivot(m_pivot.Get(), r->pivot);
  m_pivot->setDuration(running);

  // A target zoom of 0 or below is replaced by the minimum zoom for the path.
  const double z1Path = z1 > 0.0 ? z1 : r->minZoom;
  Animation::FlyToPathParams path = FlyToPathFor(m_strategy, z0, z1Path, r->minZoom, r->maxZoom, c, screen);
  path.channel = Animation::kFlyToChannelPosition;
  m_positionEasing->setPathParams(path);
  path.channel = Animation::kFlyToChannelZoom;
  m_zoomEasing->setPathParams(path);
}

// --- fit rectangle -------------------------------------------------------------

int32_t FitRectComputedDuration(double rollChange, double zoomChange) {
  // Signs are dropped, so direction does not matter. Each part starts at 500 ms and is capped, at
  // 980 ms for roll and 1000 ms for zoom, and the longer one wins: a roll of 60 gives 740, a zoom
  // change of 2 gives 800, so 800 ms.
  rollChange = fabs(rollChange);
  zoomChange = fabs(zoomChange);
  const double roll = rollChange < kFitRollFrom
                          ? kFitBaseMs
                          : kFitBaseMs + kFitRollMsPerDegree * (std::min(rollChange, kFitRollCap) - kFitRollFrom);
  const double zoom = zoomChange < kFitZoomFrom
                          ? kFitBaseMs
                          : kFitBaseMs + kFitZoomMsPerLevel * (std::min(zoomChange, kFitZoomCap) - kFitZoomFrom);
  return static_cast<int32_t>(std::max(roll, zoom));
}

// Turns the world rectangle into the camera's frame, takes its bounding box, and looks for the
// fractional level whose scale matches the box's ratio to the screen.
bool FitRectZoom(const FitRectRecord& r, float* zoom) {
  const double screenW = fabs(static_cast<double>(r.screenRect[2]) - r.screenRect[0]);
  const double screenH = fabs(static_cast<double>(r.screenRect[3]) - r.screenRect[1]);
  if (!(screenW > 0.0) || !(screenH > 0.0) || !(r.pixelScale > 0.0f)) return false;
  const vitrel::Matrix4x4f turn = vitrel::Matrix4x4f::RotationZ(static_cast<float>(r.rollStart * kDegreesToRadians));
  double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
  const int32_t xs[2] = {r.worldRect[0], r.worldRect[2]};
  const int32_t ys[2] = {r.worldRect[1], r.worldRect[3]};
  for (int32_t x : xs) {
    for (int32_t y : ys) {
      // The centre is subtracted before the cast, so the float holds only an offset and not a full
      // world coordinate.
      const vitrel::Vector3f local(static_cast<float>(x - r.centreStart[0]), static_cast<float>(y - r.centreStart[1]),
                                   0.0f);
      const vitrel::Vector3f turned = vitrel::Vector3f::TransformAffine(local, turn);
      minX = std::min(minX, static_cast<double>(turned.x));
      maxX = std::max(maxX, static_cast<double>(turned.x));
      minY = std::min(minY, static_cast<double>(turned.y));
      maxY = std::max(maxY, static_cast<double>(turned.y));
    }
  }
  const double extentX = fabs(round(maxX - minX));
  const double extentY = fabs(round(maxY - minY));
  // The larger axis ratio decides, so the other axis fits too: 4000 by 1000 on 1000 by 500 pixels
  // at pixel scale 1 gives 4.
  const double ratio = std::max(extentX / screenW, extentY / screenH) / r.pixelScale;

  const std::vector<float> scales = LevelScalesOf(r.parameters);
  const double wanted = ratio * kFitRatioToScale;
  int32_t v = 0;
  if (scales.empty()) {
    v = maco::LevelForScaleValue(wanted);
  } else {
    // Searches from the highest level down for the first scale above the wanted one. If none is
    // larger, v stays 0.
    for (size_t i = scales.size(); i-- > 0;) {
      if (scales[i] > wanted) {
        v = static_cast<int32_t>(i);
        break;
      }
    }
  }
  auto scaleAt = [&scales](int32_t level) {
    double entry = 0.0;
    if (!scales.empty()) {
      // The clamp lets v + 1 be asked for at the last level; it then returns the same entry, and
      // the fit stays at v.
      const int32_t at = std::min(std::max(level, 0), static_cast<int32_t>(scales.size()) - 1);
      entry = scales[static_cast<size_t>(at)];
    }
    if (fabs(entry) <= kAngleEpsilon) entry = maco::ScaleValueOfLevel(level);
    return entry * kFitScaleFactor;
  };
  const double upper = scaleAt(v);
  const double lower = scaleAt(v + 1);
  double fit = static_cast<double>(v);
  // Linear between the two levels: with v = 10, scales 8 and 4 and a ratio of 5, the fit is 11 - 1
  // / 4 = 10.75. Equal scales would divide by zero.
  if (!Near(upper, lower, kAngleEpsilon)) fit = v + 1 - (ratio - lower) / (upper - lower);
  fit = std::min(std::max(fit, static_cast<double>(r.minZoom)), static_cast<double>(r.maxZoom));
  *zoom = static_cast<float>(fit);
  return true;
}

void FitRectAnimation::setup() {
  m_easing = Animation::createInterpolator(Animation::kInterpolatorCubicBezier);
  m_angles = vitrel::MakeSmart<Animation::RotationTrack>();
  m_zoom = vitrel::MakeSmart<Animation::ZoomTrack>();
  m_position = vitrel::MakeSmart<Animation::TranslationTrack>();
  m_anchor = vitrel::MakeSmart<Animation::ScreenPointTrack>(Animation::kTrackProjectionCenter);
  for (Animation::AttributeTrack* track : std::initializer_list<Animation::AttributeTrack*>{
           m_angles.Get(), m_zoom.Get(), m_position.Get(), m_anchor.Get()}) {
    track->setCurve(m_easing.Get());
    addTrack(track);
  }
}

// The fitted zoom is computed before any track is touched, so a record that cannot be fitted
// leaves values and timing as they were.
void FitRectAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<FitRectRecord>(record, TemplateRecordLayout::kFitRect);
  if (r == nullptr) return;
  float fit = 0.0f;
  if (!FitRectZoom(*r, &fit)) return;
  const bool pitchSet = r->pitchEnd != kCameraRecordUnset;
  const bool rollSet = r->rollEnd != kCameraRecordUnset;
  // Without a requested roll the change is 0 and adds nothing to the computed duration.
  const double rollEnd = rollSet ? ShortestTurnEnd(r->rollStart, r->rollEnd) : r->rollStart;
  TemplateAnimationHeader header = r->header;
  // A negative duration asks for a computed one. It goes into a local copy, as the record is
  // read-only here.
  if (header.duration < 0) header.duration = FitRectComputedDuration(rollEnd - r->rollStart, fit - r->zoomStart);

  // The midpoint is summed in double, so large int32 corners cannot overflow, and then truncated
  // towards zero: 3 and 6 give 4, -3 and -6 give -4.
  const double centreEnd[3] = {
      static_cast<double>(static_cast<int32_t>((static_cast<double>(r->worldRect[0]) + r->worldRect[2]) / 2.0)),
      static_cast<double>(static_cast<int32_t>((static_cast<double>(r->worldRect[1]) + r->worldRect[3]) / 2.0)), 0.0};
  m_position->setValues(r->centreStart, centreEnd, kCameraPositionModeWorld);
  double start[3] = {0.0, 0.0, 0.0};
  double end[3] = {0.0, 0.0, 0.0};
  if (pitchSet) {
    start[0] = r->pitchStart;
    end[0] = r->pitchEnd;
  }
  if (rollSet) {
    start[2] = r->rollStart;
    end[2] = rollEnd;
  }
  m_angles->setValues(start, end);
  m_zoom->setValues(r->zoomStart, fit);
  const float anchorX =
      static_cast<float>(static_cast<int32_t>((static_cast<double>(r->screenRect[0]) + r->screenRect[2]) / 2.0));
  const float anchorY =
      static_cast<float>(static_cast<int32_t>((static_cast<double>(r->screenRect[1]) + r->screenRect[3]) / 2.0));
  m_anchor->setValues(r->anchorStart[0], r->anchorStart[1], anchorX, anchorY);
  // Uses the local header, so a computed duration reaches the tracks.
  TimeTemplateTracks(this, header);
}

// --- single attributes -----------------------------------------------------------

void PitchLimitAnimation::setup() {
  m_angles = vitrel::MakeSmart<Animation::RotationTrack>();
  // The temporary pointer from Linear() ends with this statement, so this relies on the track
  // holding its own reference to the curve.
  m_angles->setCurve(Linear().Get());
  addTrack(m_angles.Get());
}

void PitchLimitAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<PitchLimitRecord>(record, TemplateRecordLayout::kPitchLimit);
  if (r == nullptr) return;
  const double limit = r->limitMargin ? r->pitchLimit / kPitchLimitMargin : r->pitchLimit;
  const double start[3] = {r->pitchStart, 0.0, 0.0};
  // The minimum means the pitch is never raised. With a limit of 51 and the margin, the target is
  // 50: a pitch of 60 drops to 50, while 40 stays at 40.
  const double end[3] = {std::min(r->pitchStart, limit), 0.0, 0.0};
  m_angles->setValues(start, end);
  TimeTemplateTracks(this, r->header);
}

void ZoomTemplateAnimation::setup() {
  m_zoom = vitrel::MakeSmart<Animation::ZoomTrack>();
  m_zoom->setCurve(Animation::createInterpolator(Animation::kInterpolatorTableBezier).Get());
  m_pivot = vitrel::MakeSmart<Animation::ScreenPointTrack>(Animation::kTrackPivot);
  m_pivot->setCurve(Linear().Get());
  addTrack(m_zoom.Get());
  addTrack(m_pivot.Get());
}

void ZoomTemplateAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<ZoomRecord>(record, TemplateRecordLayout::kZoom);
  if (r == nullptr) return;
  m_zoom->setValues(r->zoomStart, r->zoomEnd);
  SetPivot(m_pivot.Get(), r->pivot);
  TimeTemplateTracks(this, r->header);
}

void RotateTemplateAnimation::setup() {
  m_angles = vitrel::MakeSmart<Animation::RotationTrack>();
  m_angles->setCurve(Animation::createInterpolator(Animation::kInterpolatorTableBezier).Get());
  m_pivot = vitrel::MakeSmart<Animation::ScreenPointTrack>(Animation::kTrackPivot);
  m_pivot->setCurve(Linear().Get());
  addTrack(m_angles.Get());
  addTrack(m_pivot.Get());
}

void RotateTemplateAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<RollRecord>(record, TemplateRecordLayout::kRoll);
  if (r == nullptr) return;
  const double start[3] = {0.0, 0.0, r->rollStart};
  // The target can lie outside [0, 360): a roll from 350 to 10 runs up to 370.
  const double end[3] = {0.0, 0.0, RollEnd(r->rollStart, r->rollEnd)};
  m_angles->setValues(start, end);
  SetPivot(m_pivot.Get(), r->pivot);
  TimeTemplateTracks(this, r->header);
}

void PitchTemplateAnimation::setup() {
  m_angles = vitrel::MakeSmart<Animation::RotationTrack>();
  m_angles->setCurve(Linear().Get());
  addTrack(m_angles.Get());
}

void PitchTemplateAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<PitchRecord>(record, TemplateRecordLayout::kPitch);
  if (r == nullptr) return;
  const double start[3] = {r->pitchStart, 0.0, 0.0};
  // The requested pitch is taken as it is, with no limit applied here.
  const double end[3] = {r->pitchEnd, 0.0, 0.0};
  m_angles->setValues(start, end);
  TimeTemplateTracks(this, r->header);
}

void PanTemplateAnimation::setup() {
  m_position = vitrel::MakeSmart<Animation::TranslationTrack>();
  m_position->setCurve(Animation::createInterpolator(Animation::kInterpolatorUnitBezier).Get());
  addTrack(m_position.Get());
}

void PanTemplateAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<PanRecord>(record, TemplateRecordLayout::kPan);
  if (r == nullptr) return;
  m_position->setValues(r->start, r->end, kCameraPositionModeWorld);
  TimeTemplateTracks(this, r->header);
}
