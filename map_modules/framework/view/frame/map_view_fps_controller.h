// The FPS controller of a map view: once per logic frame it decides the rate
// at which the view is to be rendered next, from the view's activity
// (waiting map messages, camera animations, transitions, overlay activity)
// and its map state, and keeps it as the view's render rate, which the
// render device paces by. It also hands the view's render requests to the
// render operator and takes one-shot rate requests from the application
// layer.
//
// Threads: UpdateFPS and addFpsRequest run on the view's logic thread;
// RequireMapRender may come from any thread (it touches only atomics and
// the render operator); the render rate is read from any thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <unordered_map>

#include "map_base/core/param/view_services.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/framework/framework.h"

namespace vitrel {
class RenderSystem;
}

namespace veld {

class IMapViewOwner;
class IRenderOperator;

// Reason codes of a rate decision (getUpFpsReason).
enum MapViewFpsReason : int32_t {
  kFpsReasonNone = 0,
  kFpsReasonMessages = 1,        // map messages wait, or the render operator asks: 60
  kFpsReasonNaviState = 2,       // state rate of a navigation state: 50 x 0.6
  kFpsReasonQuietState = 3,      // state rate of states 0, 10, 1001-1998: 50
  kFpsReasonOtherState = 4,      // state rate of any other state: 60
  kFpsReasonNaviActivity = 5,    // overlay activity in a navigation state: 20
  kFpsReasonActivity = 6,        // activity otherwise: 30
  kFpsReasonCulled = 7,          // boolean state 336 alone: 20
  kFpsReasonFixedSource = 8,     // the map-core context's fixed-rate source
  kFpsReasonAnimations = 9,      // camera animations or a framework not ready: 60
  kFpsReasonRenderRequest = 40,  // only a render request through RequireMapRender
  kFpsReasonOverlayBase = 100,   // 100 + the overlays facet's own reason
};

// Rates of the decision.
inline constexpr int32_t kFpsRateFull = 60;
inline constexpr int32_t kFpsRateState = 50;
inline constexpr int32_t kFpsRateActivity = 30;
inline constexpr int32_t kFpsRateLowActivity = 20;
inline constexpr int32_t kFpsRateNaviFloor = 10;
inline constexpr int32_t kFpsRateLow = 5;
inline constexpr int32_t kFpsRateIdleDefault = 30;
inline constexpr int32_t kFpsRateRenderEffect = 120;
// Navigation states render at 0.6 of the activity rates above 10.
inline constexpr float kFpsNaviFactor = 0.6f;
// Integer state 107 is set to this while the view renders.
inline constexpr int32_t kFpsFrameRequestWhileRendering = 6;

// Map-state sets of the decision, as bit masks over the state numbers.
inline constexpr uint64_t kFpsNaviStateMask = 0x1408010ull;  // 4, 15, 22, 24 (0..24)
inline constexpr int32_t kFpsNaviStateLimit = 24;
inline constexpr uint64_t kFpsLowIdleStateMask = 0x480Eull;              // 1, 2, 3, 11, 14 (0..58)
inline constexpr uint64_t kFpsLowFloorStateMask = 0x400000020001000ull;  // 12, 29, 58 (0..58)
inline constexpr int32_t kFpsWideStateLimit = 58;
// States 0, 10 and 1001 to 1998 take the lower state rate.
inline constexpr int32_t kFpsQuietStateA = 0;
inline constexpr int32_t kFpsQuietStateB = 10;
inline constexpr int32_t kFpsQuietStateFirst = 1001;
inline constexpr int32_t kFpsQuietStateLast = 1998;

// Whether `state` is one of the navigation states 4, 15, 22 and 24.
bool FpsIsNaviState(int32_t mapState);
// The rate of `mapState`: with `idle`, the floor the rate never falls below;
// without it, the rate used when something asks for rendering without
// naming a rate.
int32_t FpsStateRate(int32_t mapState, bool idle);

// What one decision reads of the view, gathered before it is made.
struct MapViewFpsInputs {
  int32_t mapMode = 0;
  int32_t mapState = 0;
  bool hasRenderOperator = false;
  bool hasMessageManager = false;
  bool hasAnimations = false;
  bool messagesWaiting = false;    // map messages of type 0 or 1
  bool operatorRequest = false;    // the render operator's render-request flag
  bool cameraAnimating = false;    // the animation manager or camera animations run
  bool frameworkNotReady = false;  // the view transition has not finished
  bool extendedActive = false;     // the animation controller runs camera animations
  int32_t extendedRate = -1;       // the controller's advised frame rate, -1 for none
  bool overlayActive = false;
  int32_t overlayRate = -1;          // the overlays facet's rate request (a Lottie overlay's rate)
  int32_t overlayReason = 0;         // and its reason (the overlay's type)
  bool transitionState = false;      // boolean state 10
  bool secondManagerActive = false;  // the second animation manager holds animations
  bool culledState = false;          // boolean state 336
  int32_t fixedRate = -1;            // the fixed-rate source's answer, -1 for none
};

class MapViewFPSController {
 public:
  MapViewFPSController(IMapViewOwner* view, vitrel::RenderSystem* renderSystem, IRenderOperator* renderOperator)
      : m_view(view), m_renderSystem(renderSystem), m_renderOperator(renderOperator) {
    m_requests.max_load_factor(1.0f);
  }
  ~MapViewFPSController() {
    m_requests.clear();
    VELD_LOGI("lifecycle", "[this=%p]~MapViewFPSController", this);
  }
  MapViewFPSController(const MapViewFPSController&) = delete;
  MapViewFPSController& operator=(const MapViewFPSController&) = delete;

  // A render request with its flag (the reason code of the request), from
  // any thread: the flag is kept for the next decision, and the render
  // operator schedules a frame of the view's device (an idle device runs
  // one at once; a running loop draws the change with its next frame).
  // The operator is not asked without one or before the view's map state
  // is ready.
  void RequireMapRender(int32_t useFlag);
  // The per-frame rate decision (logic thread).
  void UpdateFPS();
  // A one-shot rate request of the application layer for the next decision
  // (logic thread): the first request of a reason in a frame wins; nothing
  // while the view is not valid.
  void addFpsRequest(int32_t reason, int32_t rate);

  // The decision proper on gathered inputs (logic thread): the business
  // rate, with the requests of this frame, the render-request flag, the
  // state floor and the one-frame grace after a rate of 0. Empties the
  // requests; sets the reason.
  int32_t decide(const MapViewFpsInputs& in);
  // The rate of the activity alone (part of decide).
  int32_t activeRate(const MapViewFpsInputs& in);

  // The rate the last decision stored (kRenderFpsUnknown before the first).
  int32_t getRenderFps() const { return m_renderFps.load(std::memory_order_acquire); }
  int32_t getUpFpsReason() const { return m_upFpsReason.load(std::memory_order_acquire); }
  int32_t getRefreshByMaxFpsFrom() const { return m_refreshByMaxFpsFrom.load(std::memory_order_acquire); }
  int32_t getUpdateFPSCount() const { return m_fpsUpdates.load(std::memory_order_relaxed); }
  // The reason code of the last render request (0 before the first).
  int32_t getLastReason() const { return m_lastReason.load(std::memory_order_relaxed); }
  size_t getRequestCount() const { return m_requests.size(); }
  IMapViewOwner* getView() const { return m_view; }
  vitrel::RenderSystem* getRenderSystem() const { return m_renderSystem; }
  IRenderOperator* getRenderOperator() const { return m_renderOperator; }

 private:
  MapViewFpsInputs gatherInputs() const;
  void setReason(int32_t reason) { m_upFpsReason.store(reason, std::memory_order_release); }

  IMapViewOwner* m_view;
  vitrel::RenderSystem* m_renderSystem;
  IRenderOperator* m_renderOperator;
  std::atomic<int32_t> m_refreshByMaxFpsFrom{0};
  std::atomic<int32_t> m_upFpsReason{0};
  std::atomic<int32_t> m_renderFps{-1};
  std::atomic<int32_t> m_lastReason{0};
  std::atomic<int32_t> m_fpsUpdates{0};
  bool m_wasZero = false;
  std::unordered_map<int32_t, int32_t> m_requests;  // reason to rate, logic thread
};

// The map-core context's render requests of a map view: what the map core's
// components (particles, Lottie, skeletons, weather, animated overlays and
// models) ask of the view's frames through CoreFrameRequests. A frame at the
// full rate goes to the view's FPS controller at once; the rates continuous
// components register while they run are kept for the frame, and the FPS
// controller takes the highest of them as its fixed-rate source.
// Components register on the logic thread (the label and collision workers
// may ask for frames too); the FPS controller takes the rate on the logic
// thread. Lock-free.
// No fixed rate was registered for the frame.
inline constexpr int32_t kFixedRateNone = -1;
// A component that asks for a rate below 1 asks for the maximum rate.
inline constexpr int32_t kFixedRateMaximum = 60;

class MapViewRenderRequests : public vitrel::RegistryObject, public maco::RenderRequestComponent {
 public:
  explicit MapViewRenderRequests(IMapViewOwner& view) : m_view(view) {}

  // ---- maco::RenderRequestComponent ----
  void RequireRender(int32_t reason) override;
  // `key` names the component for the log only; the highest rate wins.
  void RequireFrameRate(int32_t key, int32_t rate) override;
  // Night time (map time 1) and navigation (a navigation map state); the
  // gate query answers false (no map mode opens the gated values here).
  bool Query(int32_t which) override;

  // The highest rate registered since the last take, or kFixedRateNone;
  // the next frame starts with none.
  int32_t takeFixedRate() { return m_fixedRate.exchange(kFixedRateNone, std::memory_order_acq_rel); }
  int32_t peekFixedRate() const { return m_fixedRate.load(std::memory_order_acquire); }

 private:
  IMapViewOwner& m_view;
  std::atomic<int32_t> m_fixedRate{kFixedRateNone};
};

// The view's render requests as its framework's service table holds them
// (null for a view without them).
MapViewRenderRequests* RenderRequestsOf(IMapViewOwner* view);

}  // namespace veld
