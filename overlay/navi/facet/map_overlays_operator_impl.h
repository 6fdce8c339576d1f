// The overlays facet of a map view (facet 11): everything that creates,
// shows, orders, hides, hit-tests or removes the engine overlays of a view
// goes through it. It creates overlays and items from type codes through
// the type factories, keeps the overlays that take part in drawing and hit
// tests in ascending priority order (overlayArray) beside every overlay it
// created (storeOverlay), owns the one recursive mutex that guards the
// view's overlays and items, keeps a focus overlay of its own, manages hide
// groups, fans theme changes out, hands its arrays to the overlay scene and
// embeds the overlays' event rules.
//
// Threads: API calls (creation, add, remove, hide groups) and the logic
// thread (taps, focus, layout) both come here; the recursive mutex lets an
// overlay operation called under the facet lock take it again.
// createOverlayItem takes no lock. The host's changes come as commands
// (hostCommands(), overlay_command_queue.h) that the view's logic thread
// applies at the start of each logic frame; the command queue's lock is
// always taken before the facet mutex. addOverlay, removeOverlay and
// sortOverlays are such commands themselves, from any caller: the overlay
// array's one writer is the queue's runner (the logic thread while the
// view's frames run), which writes it under the facet mutex for the readers
// on other threads (the getters below, the collision pass's copy) and reads
// it without (the overlay scene's passes).
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "canvas/canvas_view.h"
#include "map_modules/base_api/interface_base.h"
#include "overlay/core/base_overlay/overlay_command_queue.h"
#include "overlay/core/i_map_overlay_container.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/core/map_widget_overlay.h"
#include "overlay/core/overlay_exposure_record.h"
#include "overlay/core/overlay_focus_candidates.h"
#include "overlay/navi/facet/map_overlay_event_processor.h"
#include "overlay/navi/facet/overlay_hide_groups.h"
#include "overlay/navi/facet/overlay_widget_hosting.h"
#include "qtk/lock.h"

namespace veld {

class AnimationFactory;
class IMapOverlaySceneInterface;
class MapNaviOverlayController;
class IMapView;
class OverlayItemListener;

// The rate of getFpsRequest when no overlay asks for one.
inline constexpr int32_t kOverlayNoFpsRequest = -1;

// Raises `rate` (and sets `reason`) to the frame rate `overlay` asks for
// when higher: a showing Lottie overlay, also one inside a group. The
// caller holds what guards the overlay's reads (the facet lock, or the
// culling pass's lock scope of the overlay).
void RaiseOverlayFpsRequest(const MapOverlayWrap& overlay, int32_t& rate, int32_t& reason);

class CMapOverlaysOperatorImpl : public IMapOverlayContainer {
 public:
  explicit CMapOverlaysOperatorImpl(IMapView* view);
  ~CMapOverlaysOperatorImpl() override;
  CMapOverlaysOperatorImpl(const CMapOverlaysOperatorImpl&) = delete;
  CMapOverlaysOperatorImpl& operator=(const CMapOverlaysOperatorImpl&) = delete;

  int32_t getInterfaceId() const override { return kFacetOverlays; }
  int32_t getFacetId() const { return kFacetOverlays; }
  AnimationFactory* getAnimationFactory() const { return m_animationFactory.get(); }
  IMapView* getView() const { return m_view; }

  // A new navigation overlay controller for `view` (its overlays made and
  // added through this facet with the lock flag), or null after shutdown or
  // without a view. The caller owns it until destroyNaviOverlayController,
  // which removes its overlays from the view and deletes it.
  MapNaviOverlayController* createNaviOverlayController(IMapView* view, bool threadSafe);
  void destroyNaviOverlayController(MapNaviOverlayController* controller);

  // Empty after shutdown or for a code the factory does not know.
  virtual MapOverlayWrap createOverlay(int32_t type, bool threadSafe);
  // Unlocked; the item is not recorded anywhere.
  virtual MapOverlayItemWrap createOverlayItem(uint64_t itemType, int32_t code, bool threadSafe);
  // Commands (see above): applied at once where the queue applies at once,
  // else with the next logic frame. Inserts the overlay by priority (behind
  // equal ones) once; see the source for the messages it posts.
  virtual void addOverlay(const MapOverlayWrap& overlay);
  virtual void removeOverlay(const MapOverlayWrap& overlay);

  bool hasOverlayOfType(int32_t type) const;
  // Whether the overlay scene saw a running animation in its last culling
  // pass; false without scene.
  bool getSceneInfo() const;
  // The rate request of the overlays for the view's frame-rate decision:
  // the highest frame rate a Lottie overlay (also one inside a group)
  // reports while it shows a running animation, with that overlay's type
  // as the reason. False, with rate -1 and reason 0, when none asks.
  // Lock-free once the view's overlay scene has culled (it publishes the
  // request of each pass; see RaiseOverlayFpsRequest).
  bool getFpsRequest(int32_t* rate, int32_t* reason) const;
  int32_t getOverlayCount() const;
  // Empty for an index outside the array.
  MapOverlayWrap getOverlayAt(int32_t index) const;
  // Members of group overlays first, then the group itself.
  MapOverlayWrap findOverlayByGuid(int64_t guid) const;
  // Appends the hits of every overlay of `type` (and of every group
  // overlay), highest priority first, under the facet lock; then, with
  // `raiseRules`, raises the click rules of the appended hits, which
  // writes their events documents (a rule fires once: a look at what lies
  // under a tap leaves them to the tap's click). Whether the list holds
  // any hit.
  bool hitTestOverlays(int32_t type, int32_t x, int32_t y, int32_t sub, std::vector<OverlayFocusInfo>& hits,
                       bool raiseRules = true);

  // --- taps (the view's logic thread)
  // The tap entry: the generic overlays answer first; then the point-like
  // overlays (with focus) against the location overlay, the higher
  // priority winning and the location overlay on ties; then the other
  // kinds in a fixed order. Null when nothing was hit.
  std::unique_ptr<MapClickInfo> isClicked(float x, float y);
  // The point-like overlays: the hits of one tap ranked by overlay
  // priority, the focus chosen among them (setFocusForLoop) and the clicked
  // icon area of a 3D point.
  std::unique_ptr<MapClickInfo> isClickedPointOverlay(float x, float y);
  // The first hit of the overlays of one kind (the radius counts for the
  // location overlay only); a hit in a group member reports the group.
  std::unique_ptr<MapClickInfo> hitTestOverlayType(int32_t type, int32_t radius, float x, float y);
  // With auto-focus on: every overlay holding a focused item drops it.
  void clearFocusOfOverlays();
  // With auto-focus on: puts the focus overlay right behind the highest
  // qualifying overlay (visible, auto-focusing, holding items, of a kind
  // that counts), never below (1000, 10). Creates the focus overlay first
  // when it is missing.
  void updateFocusOverlayPriority();
  // The overlay that the last tap of this view focused; cleared when that
  // overlay (or a group holding it) leaves the view.
  MapOverlayWrap getLastFocusOverlay() const;
  void setLastFocusOverlay(const MapOverlayWrap& overlay);

  void setOwnOverlayPriority(int32_t layer, int32_t sub);
  void getOwnOverlayPriority(int32_t& layer, int32_t& sub) const;
  // Stable sort of the array by priority, for callers that changed
  // priorities in place (a command, as addOverlay).
  void sortOverlays();

  void setAutoFocusEnabled(bool enabled);
  bool isAutoFocusEnabled() const;
  void setFocusLoopEnabled(bool enabled);
  bool isFocusLoopEnabled() const;

  // --- the facet's parts: the hide groups (an enabled group hides its
  // overlays' items) and what widget overlays are handed when they join
  OverlayHideGroups& hideGroups() { return m_hideGroups; }
  const OverlayHideGroups& hideGroups() const { return m_hideGroups; }
  OverlayWidgetHosting& widgetHosting() { return m_widgetHosting; }
  // The container's hide-group question, answered by the hide groups.
  bool getOverlayHidingPolicy(uint64_t guid, std::set<int32_t>& parts) const override {
    return m_hideGroups.getHidingPolicy(guid, parts);
  }

  // Nothing when the view already has this theme and mode.
  void updateOverlaysTheme(const std::string& theme, int32_t mode);
  // Clears `listener` from every item of every overlay in the array.
  void removeItemListener(OverlayItemListener* listener);

  // The overlays' event rules.
  MapOverlayEventProcessor& getEventProcessor() { return m_eventProcessor; }
  // The view's overlay exposure channel, registered in the tracking
  // registry under the view for the facet's life (none without a view).
  OverlayExposureTracker* getExposureTracker() { return m_exposureTracker.get(); }

  // a before b by (layer, sub); false when either is empty.
  static bool compareOverlayPriority(const MapOverlayWrap& a, const MapOverlayWrap& b);
  // Sets the focus overlay's priority and moves it to its place.
  void insertOwnOverlaySorted(int32_t layer, int32_t sub);
  // Creates and adds the focus overlay (type 29) on first need.
  void ensureOwnOverlay();
  MapOverlayWrap getOwnOverlay() const;
  // Hands the mutex and both arrays to the view's overlay scene.
  void initOverlayScene();
  // Takes them back (the scene reads nothing of this facet afterwards); the
  // view calls it before it lets go of the facet.
  void unbindOverlayScene();
  // From now on nothing is created or added; the host's queued commands
  // apply first, later ones on their callers' threads.
  void shutdownOverlays();
  // The host's commands on this view's overlays and items.
  OverlayCommandQueue& hostCommands() override { return m_hostCommands; }
  bool isShutDown() const;
  // Clears both arrays; every created overlay is cleared and detached.
  void releaseOverlays();
  const std::shared_ptr<qtk::Mutex>& getOverlaysMutexShared() const override { return m_mutexHolder; }
  // The caller's hold is noted: an array change it makes meanwhile does
  // not enter the command queue's lock (see addOverlay).
  void lockOverlays() override {
    m_mutex.Lock();
    if (m_heldDepth++ == 0) m_heldBy.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  void unlockOverlays() override {
    if (--m_heldDepth == 0) m_heldBy.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.Unlock();
  }
  bool callerHoldsOverlaysLock() const override;
  // The changes of engine parts (below) read the caller's hold.
  friend bool SubmitOverlaysChange(CMapOverlaysOperatorImpl& facet, OverlayCommandQueue::Command change);
  friend bool RunOverlaysChange(CMapOverlaysOperatorImpl& facet, const OverlayCommandQueue::Command& change);
  // The overlay scene's top item priority and the type of the overlay
  // that gave it; false without scene.
  bool getSceneRect(int32_t& first, int32_t& second) const;
  // Without the lock no operation takes the mutex.
  void setLockEnabled(bool enabled) { m_lockEnabled = enabled; }
  // The overlays every drawn frame sees, in order (a copy).
  std::vector<MapOverlayWrap> copyOverlays() const;
  size_t getStoredOverlayCount() const;

  // The facet's lock rule: the mutex while the lock is enabled, with a cost
  // measurement of the calling line (`monitored`; the reads every frame
  // makes, such as the collision pass's copy of the overlays, are not
  // measured). The facet's parts take it too.
  class FacetLock {
   public:
    FacetLock(const CMapOverlaysOperatorImpl* facet, int32_t line, bool monitored = true);
    ~FacetLock();
    FacetLock(const FacetLock&) = delete;
    FacetLock& operator=(const FacetLock&) = delete;

   private:
    // Ends after the unlock, so a slow operation is logged outside the lock.
    std::optional<DurationMonitor> m_monitor;
    qtk::Mutex* m_mutex;
  };

 private:

  IMapOverlaySceneInterface* scene() const;
  void postOverlayChanged(const MapOverlayWrap& overlay);

  IMapView* const m_view;
  std::unique_ptr<AnimationFactory> m_animationFactory;
  MapOverlayEventProcessor m_eventProcessor;
  std::unique_ptr<OverlayExposureTracker> m_exposureTracker;
  std::vector<MapOverlayWrap> m_overlayArray;
  std::vector<MapOverlayWrap> m_storeOverlay;
  MapOverlayWrap m_focusOverlay;
  // Compared with the overlays of a tap only; held with a reference so
  // that a freed overlay's address can never match a new one.
  MapOverlayWrap m_lastFocusOverlay;
  // The view's one overlay mutex; its overlays share it.
  std::shared_ptr<qtk::Mutex> m_mutexHolder{std::make_shared<qtk::Mutex>()};
  qtk::Mutex& m_mutex{*m_mutexHolder};
  // The thread holding the mutex through lockOverlays, and its depth
  // (written by the holder only).
  std::atomic<std::thread::id> m_heldBy{};
  int32_t m_heldDepth = 0;
  bool m_lockEnabled = true;
  bool m_autoFocusEnabled = true;
  bool m_focusLoopEnabled = false;
  bool m_shutDown = false;
  OverlayHideGroups m_hideGroups{*this};
  OverlayWidgetHosting m_widgetHosting{*this};
  OverlayCommandQueue m_hostCommands;
  // The hit records of the last tap, cleared, kept for their storage: a
  // tap over a thousand points would otherwise allocate (and fault in) it
  // afresh. Taken by one tap at a time; a tap meanwhile makes its own.
  OverlayFocusCandidates m_tapCandidates;
  std::atomic<bool> m_tapCandidatesTaken{false};
};

// A change of `facet`'s view's overlays or items from an engine part that a
// host thread calls (the navigation set): a command of its hostCommands(),
// or at once where no other thread drives the queue and the caller holds the
// overlays mutex (the queue's lock comes before the mutex). True when queued
// for the next logic frame.
bool SubmitOverlaysChange(CMapOverlaysOperatorImpl& facet, OverlayCommandQueue::Command change);
// The same for a change whose caller needs its answer: returns once `change`
// has run (hostCommands().ask), except for a caller holding the overlays
// mutex, for whom it runs at once under that mutex (the logic thread's frame
// takes it, so the wait would never end). False when it did not run
// (dropped with the queue).
bool RunOverlaysChange(CMapOverlaysOperatorImpl& facet, const OverlayCommandQueue::Command& change);

// The overlays facet of `view` with the caller's reference (empty without).
vitrel::SmartPtr<CMapOverlaysOperatorImpl> GetMapOverlaysOperator(IMapView* view);

}  // namespace veld
