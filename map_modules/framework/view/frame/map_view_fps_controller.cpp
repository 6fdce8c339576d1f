/*
 * Decides how many frames per second a map view renders. UpdateFPS takes a snapshot of messages,
 * animations, overlays and mode state, turns it into a rate with a reason, limits that by the
 * state machine's maximum and publishes the result in an atomic. Between updates, RequireMapRender
 * and addFpsRequest leave requests that the next decision uses and UpdateFPS then drops.
 * MapViewRenderRequests is the way in for map-core components: render requests pass through the
 * view, while the highest wanted rate waits in an atomic until the snapshot takes it.
 */
#include "map_modules/framework/view/frame/map_view_fps_controller.h"

#include <algorithm>

#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/base_api/i_render_operator.h"
#include "map_modules/business/facets/map_animations_manager.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view_facet_set.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kFpsTag[] = "maps";

bool FpsInMask(uint64_t mask, int32_t limit, int32_t state) {
  // The range test has to come before the shift, because shifting a 64-bit value by a negative
  // count or by 64 and more is undefined; limit must therefore stay below 64. With mask 0b1010 and
  // limit 3, state 3 matches, state 2 has no bit and state 4 is out of range.
  return state >= 0 && state <= limit && ((mask >> state) & 1u) != 0;
}

}  // namespace

bool FpsIsNaviState(int32_t mapState) { return FpsInMask(kFpsNaviStateMask, kFpsNaviStateLimit, mapState); }

// The order of the tests ranks the groups: a navigation state keeps its floor whether idle or not.
// The next two groups share kFpsRateLow when active and differ only when idle, where the first
// falls to 0 and the second stays. With idle set the result is the lowest rate the state allows,
// without it the rate for drawing on demand.
int32_t FpsStateRate(int32_t mapState, bool idle) {
  if (FpsIsNaviState(mapState)) return kFpsRateNaviFloor;
  if (FpsInMask(kFpsLowIdleStateMask, kFpsWideStateLimit, mapState)) return idle ? 0 : kFpsRateLow;
  if (FpsInMask(kFpsLowFloorStateMask, kFpsWideStateLimit, mapState)) return kFpsRateLow;
  return idle ? 0 : kFpsRateIdleDefault;
}

void MapViewFPSController::RequireMapRender(int32_t useFlag) {
  VELD_LOGI(kFpsTag, "[this=%p]useFlag=%d", static_cast<void*>(this), useFlag);
  m_lastReason.store(useFlag, std::memory_order_relaxed);
  // Stored before the early returns below, so a request made while there is no operator or the
  // view is not ready still counts in the next decision. Only values from 1 upwards raise the rate
  // there.
  m_refreshByMaxFpsFrom.store(useFlag, std::memory_order_release);
  if (m_renderOperator == nullptr || m_view == nullptr) return;
  // Before its map state is ready the view has nothing to draw: its
  // initialisation waits for the device's next frame, which whoever created
  // the view starts.
  if (!m_view->isResourcesReady()) return;
  m_renderOperator->onRequireRenderMap(m_view->getDeviceId(), useFlag);
}

void MapViewFPSController::addFpsRequest(int32_t reason, int32_t rate) {
  if (m_view == nullptr || !m_view->isAlive()) return;
  // A rate of 0 or less is allowed and means the rate of the current map state, which decide looks
  // up. No lock guards m_requests here or there, so both belong on one thread.
  m_requests.emplace(reason, rate);  // an existing reason keeps its first rate
}

MapViewFpsInputs MapViewFPSController::gatherInputs() const {
  MapViewFpsInputs in;
  // Each part of the view that is missing leaves its fields at their defaults, and the has...
  // flags tell decide which parts were there.
  if (m_view == nullptr) return in;
  if (CZvInnerMapEnv* env = m_view->getInnerMapEnv()) {
    const MapModeState& state = env->getCurrentModeState();
    in.mapMode = state.mapMode;
    in.mapState = state.mapState;
  }
  in.hasRenderOperator = m_renderOperator != nullptr;
  if (in.hasRenderOperator) in.operatorRequest = m_renderOperator->getRenderRequestFlag();
  if (CMapMessageManager* messages = m_view->getMessageManager()) {
    in.hasMessageManager = true;
    in.messagesWaiting = messages->getMessageCount(MapMessageTypeGesture) > 0 ||
                         messages->getMessageCount(MapMessageTypeGestureData) > 0;
  }
  // An unchecked cast: whatever is registered under kFacetAnimations must be a
  // CMapAnimationsOperatorImpl. The overlays facet below is checked with dynamic_cast instead.
  auto* animations = static_cast<CMapAnimationsOperatorImpl*>(m_view->parts().facets.peek(kFacetAnimations));
  if (animations != nullptr) {
    in.hasAnimations = true;
    in.cameraAnimating = animations->getAnimationCount() > 0;
    in.extendedActive = animations->isCameraTemplateAnimating();
    CMapAnimationsManagerEx* second = animations->getManagerEx();
    in.secondManagerActive = second != nullptr && second->getExListSize() > 0;
  }
  // In spite of its name this field tells that the view's transition has not finished.
  in.frameworkNotReady = !m_view->isTransitionFinished();
  if (vitrel::StateMachine* states = m_view->getStateMachine()) {
    in.transitionState = states->GetBool(vitrel::kBoolStateTransitionRuns);
    in.culledState = states->GetBool(vitrel::kBoolStateCulled);
  }
  // The overlays run an animation: their scene asks for continuous frames;
  // a showing Lottie animation asks for its own frame rate.
  if (auto* overlays = dynamic_cast<CMapOverlaysOperatorImpl*>(m_view->parts().facets.peek(kFacetOverlays))) {
    in.overlayActive = overlays->getSceneInfo();
    overlays->getFpsRequest(&in.overlayRate, &in.overlayReason);
  }
  // The animation controller asks for the advised frame rate of the
  // template animations it runs (of every element type).
  if (Animation::MapAnimationController* controller = m_view->getAnimationController()) {
    in.extendedRate = controller->getFrameRate();
  }
  // The map-core context's fixed-rate source: the highest rate the running
  // continuous components registered for this frame (-1: none).
  if (MapViewRenderRequests* requests = RenderRequestsOf(m_view)) in.fixedRate = requests->takeFixedRate();
  return in;
}

int32_t MapViewFPSController::activeRate(const MapViewFpsInputs& in) {
  const bool navi = FpsIsNaviState(in.mapState);
  const float factor = navi ? kFpsNaviFactor : 1.0f;
  if (in.hasRenderOperator && in.hasMessageManager && (in.messagesWaiting || in.operatorRequest)) {
    setReason(kFpsReasonMessages);
    return kFpsRateFull;
  }
  // This branch returns on its own, so overlay, fixed and extended rates have no say while it
  // applies. The map state alone picks the rate and the reason.
  if (in.extendedActive || in.frameworkNotReady) {
    int32_t rate = kFpsRateFull;
    if (navi) {
      rate = kFpsRateState;
      setReason(kFpsReasonNaviState);
    } else if (in.mapState == kFpsQuietStateA || in.mapState == kFpsQuietStateB ||
               (in.mapState >= kFpsQuietStateFirst && in.mapState <= kFpsQuietStateLast)) {
      rate = kFpsRateState;
      setReason(kFpsReasonQuietState);
    } else {
      setReason(kFpsReasonOtherState);
    }
    return static_cast<int32_t>(factor * static_cast<float>(rate));
  }
  int32_t rate = 0;
  if (in.overlayActive || in.transitionState || in.secondManagerActive) {
    if (navi && in.overlayActive) {
      rate = kFpsRateLowActivity;
      setReason(kFpsReasonNaviActivity);
    } else {
      rate = kFpsRateActivity;
      setReason(kFpsReasonActivity);
    }
  } else if (in.culledState) {
    rate = kFpsRateLowActivity;
    setReason(kFpsReasonCulled);
  }
  // An overlay can only raise the rate, and the reason changes only when it does.
  if (in.overlayRate > rate) {
    rate = in.overlayRate;
    setReason(kFpsReasonOverlayBase + in.overlayReason);
  }
  // A fixed rate replaces what was found so far, even with a lower value, while the animations
  // below can only raise it. Overlay 60, fixed 30 and extended 40 give 60, then 30, then 40; a
  // fixed rate of 0 counts too, and a negative one means no source.
  if (in.fixedRate >= 0) {
    rate = in.fixedRate;
    setReason(kFpsReasonFixedSource);
  }
  if (in.extendedRate > rate) {
    rate = in.extendedRate;
    setReason(kFpsReasonAnimations);
  }
  // Rates up to the navigation floor are not scaled. A higher one is multiplied and truncated, and
  // should that take it below the floor, decide lifts it again, since the factor differs from 1
  // only in navigation states.
  if (rate <= kFpsRateNaviFloor) return rate;
  return static_cast<int32_t>(factor * static_cast<float>(rate));
}

int32_t MapViewFPSController::decide(const MapViewFpsInputs& in) {
  int32_t rate = 0;
  if (in.hasRenderOperator && in.hasAnimations && in.hasMessageManager) {
    if (in.cameraAnimating || in.frameworkNotReady) {
      setReason(kFpsReasonAnimations);
      rate = kFpsRateFull;
    } else {
      rate = activeRate(in);
    }
    // Tested after the animations so that waiting messages win: the rate is full either way, but
    // the reason becomes the messages.
    if (in.messagesWaiting || in.operatorRequest) {
      setReason(kFpsReasonMessages);
      rate = kFpsRateFull;
    }
  }
  for (const auto& request : m_requests) {
    const int32_t asked = request.second > 0 ? request.second : FpsStateRate(in.mapState, false);
    // Strictly greater, so on a tie the earlier reason stays. With a rate of 30 and two requests
    // for 60, the first one visited sets both rate and reason.
    if (asked > rate) {
      rate = asked;
      setReason(request.first);
    }
  }
  // Requests last for one decision; whoever needs the rate for longer has to ask again before each
  // update.
  m_requests.clear();
  if (rate == 0 && m_refreshByMaxFpsFrom.load(std::memory_order_acquire) >= 1) {
    setReason(kFpsReasonRenderRequest);
    rate = FpsStateRate(in.mapState, false);
  }
  // Lifting to the idle floor sets no reason, so the reported reason may belong to a lower rate.
  rate = std::max(rate, FpsStateRate(in.mapState, true));
  const bool previousZero = m_wasZero;
  // Remembers the zero before it is replaced below. Raw rates of 60, 0, 0 thus come out as 60, one
  // state rate, then 0.
  m_wasZero = rate == 0;
  // The first idle decision still renders once, so the last change is drawn.
  if (rate == 0 && !previousZero) return FpsStateRate(in.mapState, false);
  return rate;
}

void MapViewFPSController::UpdateFPS() {
  m_fpsUpdates.fetch_add(1, std::memory_order_relaxed);
  // Reset first, so that the reason left at the end belongs to this update and not to an earlier
  // one.
  setReason(kFpsReasonNone);
  const MapViewFpsInputs in = gatherInputs();
  const int32_t businessFps = decide(in);
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  // Without a state machine the business rate serves as its own maximum and the limit has no
  // effect.
  const int32_t maxFps = states != nullptr ? states->GetInt(vitrel::kIntStateMaxFps) : businessFps;
  int32_t renderFps = std::min(businessFps, maxFps);
  if (renderFps >= 1 && states != nullptr)
    states->SetInt(vitrel::kIntStateFrameRequest, kFpsFrameRequestWhileRendering);
  CZvMapUserParameter* parameters = m_view != nullptr ? m_view->getFrameworkEnv() : nullptr;
  // Placed after the limit on purpose of order: a render effect replaces the result whatever the
  // maximum says, even when the decision was 0.
  if (parameters != nullptr && parameters->HasRenderEffect()) renderFps = kFpsRateRenderEffect;
  VELD_LOGI(kFpsTag,
            "[this=%p]modestate=%d,%d, refreshByMaxFpsFrom=%d, upFpsReason=%d, businessFPS=%d, maxFps=%d, "
            "renderFps=%d\n",
            static_cast<void*>(this), in.mapMode, in.mapState, m_refreshByMaxFpsFrom.load(std::memory_order_acquire),
            m_upFpsReason.load(std::memory_order_acquire), businessFps, maxFps, renderFps);
  // Cleared only after decide has used it and the log line has shown it.
  m_refreshByMaxFpsFrom.store(0, std::memory_order_release);
  m_renderFps.store(renderFps, std::memory_order_release);
}

constexpr int32_t kRequestsNightMapTime = 1;

void MapViewRenderRequests::RequireRender(int32_t reason) {
  if (m_view.isAlive()) m_view.RequireMapRender(reason);
}

void MapViewRenderRequests::RequireFrameRate(int32_t /*key*/, int32_t rate) {
  // A rate below 1 asks for the maximum. The key is ignored, so all components share one slot.
  const int32_t wanted = rate < 1 ? kFixedRateMaximum : rate;
  int32_t current = m_fixedRate.load(std::memory_order_acquire);
  // Keeps the highest value without a lock: a failed exchange reloads current and the test runs
  // again. From -1, requests for 30 and then 20 leave 30.
  while (current < wanted && !m_fixedRate.compare_exchange_weak(current, wanted, std::memory_order_acq_rel)) {
  }
}

bool MapViewRenderRequests::Query(int32_t which) {
  CZvInnerMapEnv* env = m_view.getInnerMapEnv();
  // Without an environment the answer is false, the same as for an unknown question.
  if (env == nullptr) return false;
  const MapModeState& state = env->getCurrentModeState();
  switch (which) {
    case kQueryNightTime:
      return state.mapTime == kRequestsNightMapTime;
    case kQueryNavigation:
      return FpsIsNaviState(state.mapState);
    default:
      return false;
  }
}

MapViewRenderRequests* RenderRequestsOf(IMapViewOwner* view) {
  if (view == nullptr) return nullptr;
  // Null when the framework's component is of another type; gatherInputs then leaves the fixed
  // rate at its default.
  return dynamic_cast<MapViewRenderRequests*>(maco::GetRenderRequestComponent(view->GetMapEnv()));
}

}  // namespace veld
