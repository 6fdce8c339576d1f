/*
 * Moves the junction view's camera between the key poses of a junction. SetData takes over a
 * junction and measures its guide route, and Update, called repeatedly, runs a state machine:
 * start places the camera on a key, hold waits for an advance request, and animate glides along
 * the route to the last key. Each step changes the current pose (centre, bounds, angle, field of
 * view, pitch, height), ApplyCamera hands it to the view service, and Update copies the resulting
 * matrices to the caller's parameters. Progress is a fraction of the route length from 0 to 1,
 * shared by the samples, the key positions and the glide.
 */
#include "junction/vector_cross_posture.h"

#include <math.h>
#include <string.h>

#include <chrono>

#include "app/scoped_statistics_event.h"
#include "app/statistics_service.h"
#include "junction/cross_log.h"
#include "junction/cross_view_service.h"

namespace {

constexpr float kSingleEpsilon = 1e-8f;
constexpr float kProjectNoScore = 9999900.0f;
// A later segment must beat the best score by more than this, so near ties stay with the earlier
// segment.
constexpr double kBetterBy = 0.1;
// Distance units charged per degree of heading difference: a segment turned by 90 degrees scores
// as if it lay 45 units farther away.
constexpr double kHeadingWeight = 0.5;
// Share of the glide over which the centre moves from its start onto the
// route.
constexpr float kCentreBlendSpeed = 5.0f;

// Direction in degrees from 0 up to 360, measured on coordinates cut to whole units. From (0, 0)
// to (0, -5) atan2 gives -90, returned as 270. Points that fall on the same whole unit give 0.
double Heading(double x0, double y0, double x1, double y1) {
  const double dx = trunc(x1) - trunc(x0);
  const double dy = trunc(y1) - trunc(y0);
  double h = atan2(dy, dx) * 180.0 / M_PI;
  if (h < 0) h += 360.0;
  if (h >= 360.0) h -= 360.0;
  return h;
}

// Side of the square world in pixels, 256 doubled once per level: level 1 gives 512, level 20
// gives 268435456.
double PostureWorldSize(int32_t level) { return ldexp(1.0, 8 + level); }

}  // namespace

// Uses the steady clock, so a change of the system time cannot make a glide jump or run backwards.
// Only differences between two readings mean anything.
int64_t CrossSteadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void VectorCrossLinearAnimation::Restart() {
  start_ = clock_();
  running_ = true;
  value_ = 0.0f;
}

float VectorCrossLinearAnimation::Step() {
  if (!running_) return value_;
  const int64_t elapsed = clock_() - start_;
  // Progress comes from elapsed time, not from the number of calls, so a slow frame rate gives
  // fewer steps but the same duration. A duration of 0 or less is complete at once.
  value_ = duration_ > 0 ? static_cast<float>(elapsed) / static_cast<float>(duration_) : 1.0f;
  if (value_ < 0.0f) value_ = 0.0f;
  if (value_ > 1.0f) value_ = 1.0f;
  return value_;
}

// An animation that is not running counts as finished, even if it was never started.
bool VectorCrossLinearAnimation::IsFinished() const { return !running_ || clock_() - start_ >= duration_; }

// ---- VectorCrossPostureImpl --------------------------------------------------

VectorCrossPostureImpl::VectorCrossPostureImpl(CrossViewService* service) : service_(service) {}

VectorCrossPostureImpl::~VectorCrossPostureImpl() {}

// With both pointers null Update returns at once, so the caller's records are no longer touched
// until the next SetData.
void VectorCrossPostureImpl::Reset() {
  refreshRequested_ = false;
  overlay_ = nullptr;
  params_ = nullptr;
  showType_ = kPostureShowNone;
  stateEntered_ = false;
}

void VectorCrossPostureImpl::Track(const char* key1, int64_t value1, const char* key2, int64_t value2) {
  orvo_app::IStatisticsService* stats = orvo_app::GetStatisticsService();
  if (stats == nullptr || !stats->isEnabled(kCrossStatisticsMainType, kCrossStatisticsSubType)) return;
  orvo_app::ScopedStatisticsEvent event(stats, kCrossStatisticsMainType, kCrossStatisticsSubType);
  event.addInt(key1, value1);
  if (key2 != nullptr) event.addInt(key2, value2);
}

void VectorCrossPostureImpl::SetActionState(int32_t state) {
  // The mutex is recursive, so a thread that already holds the service's lock can change the state
  // as well.
  std::lock_guard<std::recursive_mutex> lock(service_->GetMutex());
  CROSS_LOGI(kCrossLogTagService, "[this=%p]curState : %d, newState : %d", static_cast<void*>(this), state_, state);
  // Only a real change marks the state as entered. Setting the current state again does not repeat
  // the entry work of the animate state.
  if (state != state_) {
    state_ = state;
    stateEntered_ = true;
  }
}

// Both records are kept by pointer and written by later updates, so they must stay valid until
// Reset or the next SetData. The pose and its start values are first filled from the service's
// camera record and `params`, which gives a junction without keys something to draw.
void VectorCrossPostureImpl::SetData(VectorCrossOverlayData* overlay, CrossViewParams* params) {
  // Cleared first, so that an overlay without keys does not keep samples from an earlier junction.
  if (overlay != nullptr) overlay->routeSamples = nullptr;
  const size_t keys = service_->GetCameraKeys().size();
  // No key means no posture, one key a fixed view, and two or more a view that can glide.
  showType_ = keys == 0 ? kPostureShowNone : keys == 1 ? kPostureShowStatic : kPostureShowDynamic;
  SetActionState(kCrossStateStart);
  const CrossCameraRecord& record = service_->GetCameraRecord();
  fov_ = startFov_ = record.fov;
  pitch_ = startPitch_ = record.pitch;
  cameraHeight_ = startCameraHeight_ = record.height;
  if (params != nullptr) {
    for (int i = 0; i < 2; ++i) centre_[i] = startCentre_[i] = params->centre[i];
    for (int i = 0; i < 4; ++i) bounds_[i] = startBounds_[i] = params->bounds[i];
    angle_ = startAngle_ = params->mapAngle;
  }
  overlay_ = overlay;
  params_ = params;
  if (showType_ != kPostureShowNone) {
    CalculateGuideRouteInfo();
    // The overlay borrows this object's own vector, so its samples change with the next
    // calculation.
    if (overlay != nullptr) overlay->routeSamples = &routeSamples;
  }
}

// Builds one sample per route point: distance from the start, that distance as a fraction of the
// whole, and the heading of the segment leading to the point. For (0, 0), (3, 4), (3, 10) the
// distances are 0, 5, 11 and the fractions 0, 0.4545, 1. With fewer than two points all lists stay
// empty, which later rules out a glide.
void VectorCrossPostureImpl::CalculateGuideRouteInfo() {
  routeSamples.clear();
  routePoints_.clear();
  keyPositions_.clear();
  if (overlay_ == nullptr || overlay_->routePoints.size() < 2) return;
  const int32_t* origin = service_->GetOrigin();
  for (const VectorCrossPoint& p : overlay_->routePoints) {
    // The route points are offsets from the service's origin. Adding them as unsigned makes an
    // overflow wrap, where signed addition would be undefined.
    routePoints_.push_back(
        {static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(p.x) + static_cast<uint32_t>(origin[0]))),
         static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(p.y) + static_cast<uint32_t>(origin[1]))),
         static_cast<double>(p.z)});
  }
  const size_t n = routePoints_.size();
  routeSamples.assign(n, {0.0, 0.0, 0.0});
  for (size_t i = 1; i < n; ++i) {
    const double dx = routePoints_[i][0] - routePoints_[i - 1][0];
    const double dy = routePoints_[i][1] - routePoints_[i - 1][1];
    routeSamples[i][0] = routeSamples[i - 1][0] + sqrt(dx * dx + dy * dy);
  }
  const double total = routeSamples[n - 1][0];
  // A route whose points all coincide has no length; dividing by 1 keeps its fractions at 0
  // instead of NaN.
  const double divisor = fabsf(static_cast<float>(total)) <= kSingleEpsilon ? 1.0 : total;
  for (size_t i = 1; i < n; ++i) {
    routeSamples[i][1] = routeSamples[i][0] / divisor;
    routeSamples[i][2] =
        Heading(routePoints_[i - 1][0], routePoints_[i - 1][1], routePoints_[i][0], routePoints_[i][1]);
  }
  // No segment leads to the first point, so it borrows the heading of the segment that leaves it.
  routeSamples[0][2] = routeSamples[1][2];
  // Set exactly, so a search for progress 1.0 finds the last segment despite rounding, and also on
  // a route of zero length.
  routeSamples[n - 1][1] = 1.0;
  std::vector<svc::CrossViewKey>& keys = service_->GetCameraKeys();
  if (keys.empty()) return;
  for (size_t k = 0; k < keys.size(); ++k) {
    svc::CrossViewKey& key = keys[k];
    // Changes the key in the service's own list, for example -30 to 330, so the later pose steps
    // read the adjusted angle.
    if (key.angle < 0) key.angle += 360.0f;
    CROSS_LOGI(kCrossLogTagService,
               "[this=%p]index : %d, arrowIndex : %d, crossIndex : %d, fov = %f, pitch = %f, cameraHeight = %f, "
               "angle = %f",
               static_cast<void*>(this), static_cast<int32_t>(k), key.arrowIndex, key.crossIndex, key.fov, key.pitch,
               key.cameraHeight, key.angle);
  }
  // The service's scale as a fraction of the route; the glide uses it as a small step ahead when
  // its end would lie behind its start.
  unitProgress_ = total != 0.0 ? static_cast<float>(service_->GetScale() / total) : 0.0f;
  // A key past the route's samples is held to the last one.
  for (const svc::CrossViewKey& key : keys) {
    const size_t index = key.crossIndex < n ? key.crossIndex : n - 1;
    keyPositions_.push_back(static_cast<float>(routeSamples[index][1]));
  }
}

// Finds the segment nearest to (x, y), scoring distance plus a penalty for turning away from the
// first segment's heading. A segment 10 away but turned by 90 degrees scores 55 and loses to a
// parallel one 40 away. `segment` and `fraction` are written only when a segment is taken, so read
// them only after true.
bool VectorCrossPostureImpl::ProjectOntoRoute(double x, double y, int32_t* segment, double* fraction) const {
  const size_t n = routePoints_.size();
  if (n < 2) return false;
  double ref = Heading(routePoints_[0][0], routePoints_[0][1], routePoints_[1][0], routePoints_[1][1]);
  float best = kProjectNoScore;
  bool found = false;
  for (size_t i = 0; i + 1 < n; ++i) {
    const auto& a = routePoints_[i];
    const auto& b = routePoints_[i + 1];
    const double abx = b[0] - a[0], aby = b[1] - a[1];
    // The dot product tells where the foot of the perpendicular falls: at or before a, at or past
    // b (when it reaches the squared length), or between them. A zero-length segment always takes
    // the first branch, so the division by m never sees 0.
    const double s = (x - a[0]) * abx + (y - a[1]) * aby;
    double t, d;
    if (s <= 0) {
      t = 0;
      d = hypot(x - a[0], y - a[1]);
    } else {
      const double m = abx * abx + aby * aby;
      if (s >= m) {
        t = 1;
        d = hypot(x - b[0], y - b[1]);
      } else {
        t = static_cast<float>(s) / m;
        d = hypot(x - (a[0] + t * abx), y - (a[1] + t * aby));
      }
    }
    double delta = fabs(ref - Heading(a[0], a[1], b[0], b[1]));
    // Takes the shorter way round the circle: headings 350 and 10 differ by 20, not 340.
    if (delta > 180) delta = 360 - delta;
    const double score = d + kHeadingWeight * delta;
    if (score < best - kBetterBy) {
      best = static_cast<float>(score);
      *segment = static_cast<int32_t>(i);
      *fraction = t;
      found = true;
    }
  }
  return found;
}

// Distance covered along the route by the overlay's position, in the units of the route points. It
// also records the segment and fraction found. 0 stands for the start of the route and for a
// position that could not be projected.
float VectorCrossPostureImpl::GetRouteDistance() {
  if (overlay_ == nullptr || routePoints_.size() < 2) return 0.0f;
  double x = overlay_->positionX, y = overlay_->positionY;
  const float dataScale = service_->GetCommon().dataScale;
  // The position is scaled about the origin to match scaled data: origin 100, position 110 and
  // scale 2 give 120.
  if (fabsf(dataScale - 1.0f) > kSingleEpsilon) {
    const int32_t* origin = service_->GetOrigin();
    x = origin[0] + (x - origin[0]) * dataScale;
    y = origin[1] + (y - origin[1]) * dataScale;
  }
  int32_t segment = 0;
  double t = 0.0;
  if (!ProjectOntoRoute(x, y, &segment, &t)) return 0.0f;
  routeSegment_ = segment;
  routeFraction_ = t;
  return static_cast<float>((1 - t) * routeSamples[segment][0] + t * routeSamples[segment + 1][0]);
}

// The point `distance` ahead of sample `start`, measured along the route. `index` receives the
// sample that ends the segment holding the point. False when the route ends before that distance.
bool VectorCrossPostureImpl::PointAtDistance(int32_t start, double distance, double out[3], int32_t* index) const {
  if (start < 0 || static_cast<size_t>(start) >= routeSamples.size()) return false;
  const double length = routeSamples.back()[0];
  if (distance > length || length <= 0) return false;
  // Works in fractions: on a route of length 200, 50 units ahead of a sample at 0.25 is the target
  // 0.5.
  const double target = distance / length + routeSamples[start][1];
  for (size_t k = start + 1; k < routeSamples.size(); ++k) {
    if (target <= routeSamples[k][1]) {
      const double span = routeSamples[k][1] - routeSamples[k - 1][1];
      const double f = span != 0 ? (target - routeSamples[k - 1][1]) / span : 0.0;
      for (int c = 0; c < 3; ++c) out[c] = routePoints_[k - 1][c] + f * (routePoints_[k][c] - routePoints_[k - 1][c]);
      *index = static_cast<int32_t>(k);
      return true;
    }
  }
  return false;
}

// Hands the current pose to the service, which fits the view and projection to it. The service's
// camera record is updated before the fit, because the pitched fit works on that same record.
void VectorCrossPostureImpl::ApplyCamera() {
  if (params_ == nullptr || overlay_ == nullptr) return;
  for (int i = 0; i < 4; ++i) params_->bounds[i] = bounds_[i];
  CrossCameraRecord& record = service_->GetCameraRecord();
  record.height = cameraHeight_;
  record.fov = fov_;
  record.pitch = pitch_;
  double rect[4];
  params_->FittedRect(rect);
  const int32_t w = params_->areaRect.xmax - params_->areaRect.xmin;
  const int32_t h = params_->areaRect.ymax - params_->areaRect.ymin;
  // The fit gets a copy carrying the moving centre, so the caller's own centre keeps its value.
  CrossViewParams at = *params_;
  at.centre[0] = centre_[0];
  at.centre[1] = centre_[1];
  if (showType_ != kPostureShowNone || params_->pitched != 0) {
    service_->FitPitchedCamera(at, rect, w, h, &record, angle_, nullptr, nullptr);
  } else {
    service_->FitTopDownCamera(at, rect, w, h, fov_, angle_);
    // The flat view also gets an orthographic matrix for the overlay, spanned by two opposite
    // corners of the fitted rectangle in local coordinates. Its far plane is read from the
    // projection after the fit.
    int32_t p1[3], p2[3];
    service_->ToLocal(rect[0], rect[3], 0.0, -1, p1);
    service_->ToLocal(rect[2], rect[1], 0.0, -1, p2);
    MakeCrossOrthoMatrix(static_cast<float>(p1[0]), static_cast<float>(p2[0]), static_cast<float>(p1[1]),
                         static_cast<float>(p2[1]), 0.0f, ProjectionFarPlane(service_->GetProjectionMatrix()),
                         overlay_->orthoMatrix);
  }
}

// ---- VectorCrossPostureImplOpt -----------------------------------------------

VectorCrossPostureImplOpt::VectorCrossPostureImplOpt(CrossViewService* service, CrossClock clock)
    : VectorCrossPostureImpl(service), clock_(clock ? std::move(clock) : CrossClock(CrossSteadyMillis)) {}

VectorCrossPostureImplOpt::~VectorCrossPostureImplOpt() {}

void VectorCrossPostureImplOpt::SetData(VectorCrossOverlayData* overlay, CrossViewParams* params) {
  // Key index and pending request belong to the previous junction; a leftover request would make
  // the new one start on its last key.
  crossIndex_ = 0;
  advanceRequested_ = false;
  // A junction taken over mid-glide has not started its own glide.
  animating_ = false;
  VectorCrossPostureImpl::SetData(overlay, params);
}

// Runs one step of the state machine and publishes the camera when the step changed it or a
// refresh was requested. Without keys only a refresh gets through.
void VectorCrossPostureImplOpt::Update() {
  if ((showType_ == kPostureShowNone && !refreshRequested_) || params_ == nullptr || overlay_ == nullptr) return;
  bool changed = false;
  switch (state_) {
    case kCrossStateStart:
      changed = OnStartState();
      break;
    case kCrossStateAnimate:
      changed = OnAnimateState();
      break;
    case kCrossStateHold:
      OnHoldState();
      break;
    default:
      break;
  }
  // Checked again because the step above calls into the service before the records are used here.
  if (params_ == nullptr || overlay_ == nullptr) return;
  if (refreshRequested_) {
    ApplyCamera();
    refreshRequested_ = false;
  } else if (!changed) {
    // Nothing moved, so the caller's matrices keep the values of the last published camera.
    return;
  }
  params_->unitsPerPixel = service_->GetUnitsPerPixel();
  memcpy(params_->viewMatrix, service_->GetViewMatrix(), sizeof(params_->viewMatrix));
  memcpy(params_->projectionMatrix, service_->GetProjectionMatrix(), sizeof(params_->projectionMatrix));
  service_->ApplyViewToLabels(overlay_, params_);
}

bool VectorCrossPostureImplOpt::OnStartState() {
  const std::vector<svc::CrossViewKey>& keys = service_->GetCameraKeys();
  if (keys.empty()) return false;
  crossIndex_ = 0;
  // A request that arrives before the first step skips the glide: with three keys the view opens
  // on index 2 instead of 0.
  if (advanceRequested_) {
    advanceRequested_ = false;
    crossIndex_ = static_cast<int32_t>(keys.size()) - 1;
  }
  const svc::CrossViewKey& key = keys[crossIndex_];
  angle_ = key.angle;
  fov_ = key.fov;
  pitch_ = key.pitch;
  cameraHeight_ = key.cameraHeight;
  bounds_[0] = key.boundMin[0];
  bounds_[1] = key.boundMin[1];
  bounds_[2] = key.boundMax[0];
  bounds_[3] = key.boundMax[1];
  centre_[0] = (key.boundMin[0] + key.boundMax[0]) * 0.5;
  centre_[1] = (key.boundMin[1] + key.boundMax[1]) * 0.5;
  // Leaves the start state, so the key is placed once and later updates only wait.
  SetActionState(kCrossStateHold);
  ApplyCamera();
  Track("crossSize", static_cast<int64_t>(keys.size()), "crossIndex", crossIndex_);
  return true;
}

// Reports no change, so the camera stays put in this update and the glide begins with the next
// one.
void VectorCrossPostureImplOpt::OnHoldState() {
  if (advanceRequested_) {
    advanceRequested_ = false;
    SetActionState(kCrossStateAnimate);
  }
}

// On entry this prepares a glide from the current centre to the last key, then each update moves
// the pose by elapsed time. Whatever key the view stood on, the keys between are passed over.
bool VectorCrossPostureImplOpt::OnAnimateState() {
  const std::vector<svc::CrossViewKey>& keys = service_->GetCameraKeys();
  const int32_t n = static_cast<int32_t>(keys.size());
  if (stateEntered_) {
    // A glide needs the positions of the last two keys on the route.
    if (crossIndex_ + 1 == n || n < 2 || keyPositions_.size() < 2) {
      SetActionState(kCrossStateHold);
      // Cleared after SetActionState, since that call has just set it.
      stateEntered_ = false;
      return false;
    }
    const int32_t level = params_->level;
    const double size = PostureWorldSize(level);
    // Turns the centre from metres into pixels of the world at this level, the units of the route
    // points. The vertical axis is flipped, because metres grow upwards and pixels downwards.
    const double wx = (centre_[0] + kCrossHalfCircumference) * size / kCrossPostureCircumference + 0.5;
    const double wy = size - (centre_[1] + kCrossHalfCircumference) * size / kCrossPostureCircumference + 0.5;
    int32_t segment = 0;
    double t = 0.0;
    if (ProjectOntoRoute(wx, wy, &segment, &t)) {
      startProgress_ = static_cast<float>((1 - t) * routeSamples[segment][1] + t * routeSamples[segment + 1][1]);
    } else {
      // If the centre cannot be projected, the glide starts from the position of the last key but
      // one.
      startProgress_ = keyPositions_[n - 2];
    }
    endProgress_ = keyPositions_[n - 1];
    // Keeps the glide from running backwards: start 0.8, end 0.7 and a unit of 0.05 give a new end
    // of 0.85.
    if (endProgress_ < startProgress_) endProgress_ = startProgress_ + unitProgress_;
    crossIndex_ = n - 1;
    animating_ = true;
    midProgress_ = (startProgress_ + endProgress_) * 0.5f;
    if (!routeAnimation_) routeAnimation_ = std::make_unique<VectorCrossLinearAnimation>(kCrossGlideMillis, clock_);
    routeAnimation_->Restart();
    // The pose is frozen here because every step blends from these start values. Blending from the
    // current pose, which each step overwrites, would compound the movement.
    for (int i = 0; i < 2; ++i) startCentre_[i] = centre_[i];
    for (int i = 0; i < 4; ++i) startBounds_[i] = bounds_[i];
    startAngle_ = angle_;
    startFov_ = fov_;
    startPitch_ = pitch_;
    startCameraHeight_ = cameraHeight_;
    stateEntered_ = false;
    Track("aniBeg-crossIdx", crossIndex_);
  }
  // After a model switch this update skips its glide step but still reports a change, so the
  // service's matrices are published. The clock runs on, and the next step catches up.
  if (service_->SwitchToNextModel(overlay_, params_)) return true;
  if (routeAnimation_) {
    // A further request during the glide ends it at once. The flag stays set and the hold state
    // consumes it: animate is entered again, finds the last key already reached and returns to
    // hold.
    if (routeAnimation_->IsFinished() || advanceRequested_) {
      animating_ = false;
      // Step may last have stopped short of the end, so the pose is set with full progress before
      // holding.
      MoveAlongRoute(crossIndex_, 1.0);
      SetActionState(kCrossStateHold);
      routeAnimation_->Stop();
      Track("aniEnd-crossIdx", crossIndex_);
    } else {
      MoveAlongRoute(crossIndex_, routeAnimation_->Step());
    }
  }
  ApplyCamera();
  return true;
}

// Only notes the request; the next Update acts on it. Views with fewer than two keys ignore the
// event, though it is still reported to the statistics.
void VectorCrossPostureImplOpt::SetViewPostureEvent(int32_t event) {
  Track("posEvent", event, "type", showType_);
  if (showType_ == kPostureShowDynamic) {
    CROSS_LOGI(kCrossLogTagService, "[this=%p]trigger posture event  : %d, curState : %d", static_cast<void*>(this),
               event, state_);
    if (event == kCrossPostureEventAdvance) advanceRequested_ = true;
  } else {
    CROSS_LOGI(kCrossLogTagService, "[this=%p]the showType is non dynamicShow, set invalid", static_cast<void*>(this));
  }
}

// Sets the pose for share `t` of the glide to key `k`. The centre follows the route, while angle,
// field of view, pitch, height and bounds are blended between the frozen start and the key.
void VectorCrossPostureImplOpt::MoveAlongRoute(int32_t k, double t) {
  const std::vector<svc::CrossViewKey>& keys = service_->GetCameraKeys();
  if (k < 0 || static_cast<size_t>(k) >= keys.size() || params_ == nullptr) return;
  // With a glide from 0.2 to 0.8, t = 0.5 gives progress 0.5; between samples at 0.4 and 0.6 that
  // is halfway through the segment, so o is 0.5.
  const double p = startProgress_ + (endProgress_ - startProgress_) * t;
  size_t i = 0;
  bool found = false;
  for (; i + 1 < routeSamples.size(); ++i) {
    if (p <= routeSamples[i + 1][1]) {
      found = true;
      break;
    }
  }
  if (!found) return;
  const double span = routeSamples[i + 1][1] - routeSamples[i][1];
  // A segment without length counts as passed completely, which avoids dividing by zero.
  const double o = fabsf(static_cast<float>(span)) <= kSingleEpsilon ? 1.0 : (p - routeSamples[i][1]) / span;
  const double a = (1 - o) * routeSamples[i][1] + o * routeSamples[i + 1][1];
  const svc::CrossViewKey& key = keys[k];
  double delta = key.angle - startAngle_;
  // Turns the shorter way. From 10 to 350 the raw 340 becomes -20 and the angle ends at -10; from
  // 350 to 10 it becomes 20 and ends at 370. The result is not brought back into 0 to 360.
  if (fabs(delta) > 180) delta = startAngle_ < key.angle ? -(360 - fabs(delta)) : 360 - fabs(delta);
  const double range = endProgress_ - startProgress_;
  double share = range != 0 ? (a - startProgress_) / range : 1.0;
  share = share < 0 ? 0 : share > 1 ? 1 : share;
  angle_ = static_cast<float>(startAngle_ + delta * share);
  const int32_t level = params_->level;
  const double size = PostureWorldSize(level);
  const double qx = routePoints_[i][0] + o * (routePoints_[i + 1][0] - routePoints_[i][0]);
  const double qy = routePoints_[i][1] + o * (routePoints_[i + 1][1] - routePoints_[i][1]);
  // Back from world pixels to metres, again with the vertical axis flipped.
  const double mx = qx * kCrossPostureCircumference / size - kCrossHalfCircumference;
  const double my = (size - qy) * kCrossPostureCircumference / size - kCrossHalfCircumference;
  // The start centre may lie off the route, so the first fifth of the glide blends it in: t = 0.1
  // gives half start and half route. From t = 0.2 on the centre is on the route.
  const float b = kCentreBlendSpeed * static_cast<float>(t);
  if (b <= 1.0f) {
    centre_[0] = (1 - b) * startCentre_[0] + b * mx;
    centre_[1] = (1 - b) * startCentre_[1] + b * my;
  } else {
    centre_[0] = mx;
    centre_[1] = my;
  }
  const double h = range > 0 ? (a - startProgress_) / range : 1.0;
  fov_ = static_cast<float>(startFov_ * (1 - h) + key.fov * h);
  pitch_ = static_cast<float>(startPitch_ * (1 - h) + key.pitch * h);
  cameraHeight_ = static_cast<float>(startCameraHeight_ * (1 - h) + key.cameraHeight * h);
  const double keyBounds[4] = {key.boundMin[0], key.boundMin[1], key.boundMax[0], key.boundMax[1]};
  for (int c = 0; c < 4; ++c) bounds_[c] = startBounds_[c] * (1 - h) + keyBounds[c] * h;
}
