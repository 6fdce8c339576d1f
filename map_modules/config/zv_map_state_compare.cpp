/*
 * Compares the camera of the current frame with that of the previous one and writes the outcome
 * into the view's state machine: motion, rest, zoom change and the end of the start phase.
 * CompareMapState drives this and keeps a copy of the camera for the next call, so it has to run
 * once per frame for its counters to mean frames. Two further methods work independently of that
 * copy: one advances the transition's progress, the other finds the part of the viewport left free
 * by a list of rectangles.
 */
#include "map_modules/config/zv_map_state_compare.h"

#include <math.h>

#include <algorithm>

#include "map_base/core/param/core_user_parameter.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "qtk/clock.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"

namespace {

constexpr char kCompareLogTag[] = "userparam";
// Kind of the integer rectangle written to the free-viewport state.
constexpr uint32_t kCompareValueRect = 24;
// The transition's change notice.
constexpr int32_t kCompareNotifyChanged = 28;

void CompareSetInt64(vitrel::StateMachine* states, int32_t id, int64_t v) {
  vitrel::Value value;
  value.SetInt64(v);
  states->SetValue(id, value);
}

}  // namespace

void CZvMapStateCompare::CompareMapState(CoreUserParameter& core, const CZvCameraControlSet& current) {
  // Counted before the checks, so calls that return early are included.
  ++m_mapStateCompares;
  vitrel::StateMachine* states = core.GetStateMachine();
  CZvMapCameraControl* cur = current.current();
  CZvMapCameraControl* prev = m_prevSet ? m_prevSet->current() : nullptr;
  // A non-null prev also proves that m_prevSet is set, which the code below relies on without
  // checking again.
  if (states == nullptr || cur == nullptr || prev == nullptr) return;

  const vitrel::Vector3d& c = cur->param().center;
  const vitrel::Vector3d& p = prev->param().center;
  // On a screen of another size the camera was placed anew (a host drawing
  // the map into targets of several sizes in one frame places it once for
  // each): no motion is measured across the change, and the camera counts
  // as still until it moves on this screen.
  const CamViewport& screen = cur->param().viewport;
  const CamViewport& prevScreen = prev->param().viewport;
  if (screen.width != prevScreen.width || screen.height != prevScreen.height) {
    RestartMapCenterChangeRate(core, c.x, c.y);
  } else {
    CompareMapCenterChangeRate(core, cur, c.x, c.y);
  }
  const float cpx = cur->param().nx;
  const float cpy = cur->param().ny;
  const float ppx = prev->param().nx;
  const float ppy = prev->param().ny;
  const float curZoom = cur->param().zoomLevel;
  const float prevZoom = prev->param().zoomLevel;
  // Each value has a small tolerance so that rounding noise does not count as motion. The screen
  // size is not among them: a resize alone restarts the rate above but leaves the camera at rest.
  const bool changed = fabs(c.x - p.x) > 1e-8 || fabs(c.y - p.y) > 1e-8 || fabsf(curZoom - prevZoom) > 1e-6f ||
                       fabsf(cur->param().pitch - prev->param().pitch) > 1e-6f ||
                       fabsf(cur->param().rollAngle - prev->param().rollAngle) > 1e-6f || fabsf(cpy - ppy) > 1e-8f ||
                       current.getCurrentType() != m_prevSet->getCurrentType() || fabsf(cpx - ppx) > 1e-8f;
  if (changed) {
    if (states->GetInt(vitrel::kIntStateFrameLog) == 1) {
      VELD_LOGI("frame",
                "MAP Frame checking CompareMapState DIF: [c: (%f, %f)->(%f, %f)] [z: %f->%f] [p: %f->%f] "
                "[h: %f->%f] [pc: (%f, %f)->(%f, %f)]",
                p.x, p.y, c.x, c.y, prevZoom, curZoom, prev->param().pitch, cur->param().pitch, prev->param().rollAngle,
                cur->param().rollAngle, ppx, ppy, cpx, cpy);
    }
    // Counting starts at 1 on the changed frame itself, so the first still frame after it stores
    // 2.
    states->SetInt(vitrel::kIntStateFramesSinceChange, 1);
    states->SetBool(vitrel::kBoolStateCameraAtRest, false);
    states->SetInt(vitrel::kIntStateFrameCounter, 1);
    CountChangedFrames(core);
    // Written on changed frames only; during rest the state keeps the delta of the last change.
    states->SetFloat(vitrel::kFloatStateZoomDelta, curZoom - prevZoom);
  } else {
    // The count stops at 1000, so a required number of still frames above that is never reached.
    const int32_t g = std::min(states->GetInt(vitrel::kIntStateFramesSinceChange), 999) + 1;
    states->SetInt(vitrel::kIntStateFramesSinceChange, g);
    states->SetBool(vitrel::kBoolStateCameraAtRest, true);
    const int32_t h = states->GetInt(vitrel::kIntStateSameStateFrames);
    // The notice comes one frame ahead of rest. If 10 frames are required, it is sent when the
    // count is 9, the eighth still frame, and rest is reached on the ninth.
    if (h - g == 1 && m_mapRest != nullptr) m_mapRest->onMapAboutToRest();
    // Uses "at least" rather than "equal", so the start also ends if the required number drops
    // below the count already reached. Repeated calls do nothing.
    if (g >= h) FinishStart(core);
    if (g == h) {
      VELD_LOGI("label", "[this=%p]call refreshLabelImmediately,refreshCount=%d,sameStateFrameNum=%d", m_logOwner, g,
                g);
    }
    states->SetInt(vitrel::kIntStateFrameCounter, std::min(states->GetInt(vitrel::kIntStateFrameCounter), 999) + 1);
  }
  // Only whole levels matter: 14.9 to 15.1 sets the flag, 15.1 to 15.9 clears it. It is written on
  // still frames too, so it does not stay on after a crossing.
  states->SetBool(vitrel::kBoolStateZoomLevelChanged,
                  static_cast<int32_t>(floorf(curZoom)) != static_cast<int32_t>(floorf(prevZoom)));
  // Must stay last, because everything above compares against the old values.
  m_prevSet->copyFrom(current);
}

void CZvMapStateCompare::CompareMapCenterChangeRate(CoreUserParameter& core, CZvMapCameraControl* camera, double x,
                                                    double y) {
  vitrel::StateMachine* states = core.GetStateMachine();
  if (states == nullptr || camera == nullptr) return;
  const float result =
      core.GetCameraMotion().CalcCenterChangeRate(x, y, qtk::MonotonicMicros(), camera->getPixelsPerUnit());
  // A negative result is not stored, so the previous rate stands. A rate that has hardly moved is
  // not written again either.
  if (result >= 0.0f && fabsf(result - states->GetFloat(vitrel::kFloatStateCenterRate)) > 1e-8f) {
    states->SetFloat(vitrel::kFloatStateCenterRate, result);
    VELD_LOGI(kCompareLogTag, "[this=%p]result=%f", m_logOwner, result);
  }
}

void CZvMapStateCompare::RestartMapCenterChangeRate(CoreUserParameter& core, double x, double y) {
  vitrel::StateMachine* states = core.GetStateMachine();
  if (states == nullptr) return;
  core.GetCameraMotion().RestartCenterChangeRate(x, y, qtk::MonotonicMicros());
  // The new position and time become the start for later measurements, and a rate left from the
  // old screen size is cleared; a rate already at zero is not rewritten.
  if (states->GetFloat(vitrel::kFloatStateCenterRate) != 0.0f) states->SetFloat(vitrel::kFloatStateCenterRate, 0.0f);
}

void CZvMapStateCompare::CountChangedFrames(CoreUserParameter& core) {
  vitrel::StateMachine* states = core.GetStateMachine();
  if (states == nullptr || states->GetBool(vitrel::kBoolStateStartFinished)) return;
  const int32_t count = states->GetInt(vitrel::kIntStateChangedFrames);
  // From 0, the first 32 changed frames bring the count to 32 and the next one ends the start. The
  // startup record below is touched on this path only, not when the start ends by the camera
  // coming to rest.
  if (count < 32) {
    states->SetInt(vitrel::kIntStateChangedFrames, count + 1);
    return;
  }
  core.GetRenderEffects().GetStartupRecord().ConsumeFlag(1);
  core.GetRenderEffects().GetStartupRecord().SetComplete(true);
  FinishStart(core);
}

// The view's start ends after its first 32 changed frames or when its
// camera first comes to rest; what waits for it (traffic, the card
// resources, the device's idle frame rate) follows the state.
void CZvMapStateCompare::FinishStart(CoreUserParameter& core) {
  vitrel::StateMachine* states = core.GetStateMachine();
  if (states == nullptr || states->GetBool(vitrel::kBoolStateStartFinished)) return;
  states->SetBool(vitrel::kBoolStateStartFinished, true);
  VELD_LOGI(kCompareLogTag, "[this=%p]start finished", m_logOwner);
}

void CZvMapStateCompare::UpdateTransitionProgress(CoreUserParameter& core) {
  vitrel::StateMachine* states = core.GetStateMachine();
  if (states == nullptr) return;
  // Without a running transition the progress reads as complete, and the start time is cleared so
  // that the next transition takes its own.
  if (!states->GetBool(vitrel::kBoolStateTransitionRuns)) {
    states->SetFloat(vitrel::kFloatStateTransition, 1.0f);
    CompareSetInt64(states, vitrel::kValueStateTransitionStart, 0);
    return;
  }
  const vitrel::Value& stored = states->GetValue(vitrel::kValueStateTransitionStart);
  const int64_t start = stored.GetKind() == vitrel::kValueInt64 ? stored.AsInt64() : 0;
  const int64_t now = qtk::MonotonicMicros() / 1000;
  const float duration = states->GetFloat(vitrel::kFloatStateTransitionDuration);
  // A start below 1 means that none is stored yet: the first running call takes the current time,
  // giving progress 0, and stores it below. With a duration of 500, a start at 10000 gives 0.5 at
  // 10250 and is over at 10500.
  int64_t base = start < 1 ? now : start;
  // A zero duration makes the first call 0 / 0, which is NaN. The test below is written in negated
  // form so that NaN also lands in the finished branch.
  double x = static_cast<double>(now - base) / static_cast<double>(duration);
  // A zero or negative duration gives no fraction: the transition is over.
  if (!(x >= 0.0 && x < 1.0)) {
    states->SetBool(vitrel::kBoolStateTransitionDone, true);
    base = 0;
    x = 1.0;
  }
  if (vitrel::Framework* framework = core.GetFramework()) {
    // Sent on every running call, the finishing one included, and before the two states below
    // receive their new values.
    for (int32_t target : {30, 2, 20, 1}) framework->NotifyChange(target, kCompareNotifyChanged, nullptr);
  }
  CompareSetInt64(states, vitrel::kValueStateTransitionStart, base);
  states->SetFloat(vitrel::kFloatStateTransition, static_cast<float>(std::min(x, 1.0)));
}

// Shrinks the viewport one rectangle at a time, keeping the largest full-width or full-height band
// beside each. Every step works on the result of the one before, so the order of the rectangles
// can change the outcome. With an empty list the whole viewport is stored.
void CZvMapStateCompare::UpdateFreeViewport(CoreUserParameter& core, CZvMapCameraControl* mapCamera,
                                            const std::vector<ViewportRect>& rectangles) {
  vitrel::StateMachine* states = core.GetStateMachine();
  if (states == nullptr || mapCamera == nullptr) return;
  const CamWorldRect view = mapCamera->GetViewportRect();
  ViewportRect r;
  r.left = static_cast<int32_t>(view.left);
  r.top = static_cast<int32_t>(view.top);
  r.right = static_cast<int32_t>(view.right);
  r.bottom = static_cast<int32_t>(view.bottom);
  auto area = [](const ViewportRect& v) {
    // Multiplied in 64 bits, since 50000 by 50000 is already too large for int32.
    return static_cast<int64_t>(v.right - v.left) * static_cast<int64_t>(v.bottom - v.top);
  };
  for (const ViewportRect& o : rectangles) {
    // Rectangles that merely touch the remaining area, or lie outside it after earlier cuts, take
    // nothing away.
    if (!(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)) continue;
    ViewportRect best;  // the band above, or the empty rectangle
    // A band exists only on a side where the rectangle does not reach past the area. In a 1000 by
    // 2000 view, a rectangle from (700, 0) to (1000, 300) leaves 1000 by 1700 below and 700 by
    // 2000 to the left; the first is larger and wins. On equal areas the earlier candidate stays:
    // above, below, left, right.
    if (!(r.top > o.top)) best = ViewportRect{r.left, r.top, r.right, o.top};
    if (r.bottom >= o.bottom) {
      const ViewportRect below{r.left, o.bottom, r.right, r.bottom};
      if (area(below) > area(best)) best = below;
    }
    if (o.left >= r.left) {
      const ViewportRect left{r.left, r.top, o.left, r.bottom};
      if (area(left) > area(best)) best = left;
    }
    if (r.right >= o.right) {
      const ViewportRect right{o.right, r.top, r.right, r.bottom};
      if (area(right) > area(best)) best = right;
    }
    // A rectangle that covers the whole remaining area leaves one without any area.
    r = best;
  }
  // Readers of the state depend on this layout: four int32 values in the order left, top, right,
  // bottom.
  const int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
  vitrel::Value value;
  value.SetBytes(rect, sizeof rect, kCompareValueRect);
  states->SetValue(vitrel::kValueStateFreeViewport, value);
}
