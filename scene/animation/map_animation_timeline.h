// One step of a JSON animation document: its camera move and overlay
// entries, started together; the step is finished when every engine
// animation it started has ended. Runs only on the logic thread of its
// controller's view; takes no lock.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "map_modules/base_api/animation/animation_base.h"
#include "map_modules/business/facets/map_animations_manager.h"
#include "render/base/ref_counted.h"
#include "scene/animation/json_animation_document.h"
#include "scene/animation/map_timeline_line_animation.h"

namespace veld {

class IMapView;
class IMapViewPosture;
class CMapAnimationsOperatorImpl;

// Step states given to listeners.
inline constexpr int32_t kTimelineStateStarted = 0;
inline constexpr int32_t kTimelineStateFinished = 1;
// Item animators end the step they belong to with these event codes.
inline constexpr bool TimelineAnimatorEnds(int32_t code) {
  return code == kAnimationEventInvalid || code == kAnimationEventEnded || code == kAnimationEventCancelled ||
         code == kAnimationEventRemoved;
}
// Completion events at or above this state, and the "added" state, are not
// ends.
inline constexpr int32_t kTimelineEventStateLimit = 7;
inline constexpr int32_t kTimelineEventStateAdded = 1;

// Overlay type codes the timeline acts on.
inline constexpr int32_t kTimelineOverlayPoint = 0;
inline constexpr int32_t kTimelineOverlayPolyline = 1;
inline constexpr int32_t kTimelineOverlayGroup = 6;
inline constexpr int32_t kTimelineOverlaySkeleton = 10;
inline constexpr int32_t kTimelineOverlayLottie = 11;
inline constexpr int32_t kTimelineOverlayParticle = 13;
inline constexpr int32_t kTimelineOverlayRoute = 16;
// Animation type 0 animates nothing.
inline constexpr int32_t kTimelineAnimationNone = 0;
// Animation type 11 moves an item along the first line of its entry's
// reference overlay.
inline constexpr int32_t kTimelineAnimationPathMove = 11;
// What hiding a step does to the item of a point overlay when its entry
// says: hide it, or show it as it was when the document was read.
inline constexpr int32_t kAfterEndHide = 1;
inline constexpr int32_t kAfterEndRestore = 2;

// The state of an item that hiding a step can bring back: its scale and
// its position (level-20 world units).
struct TimelineItemState {
  float scale = 1.0f;
  int64_t position[3] = {0, 0, 0};
};

// The overlays of the controller's view as the timeline reaches them: the
// view layer implements it over its overlays facet. Logic thread only.
class MapTimelineOverlays {
 public:
  virtual ~MapTimelineOverlays() = default;
  // The type of the overlay with `overlayGuid`; false when the view has none.
  virtual bool overlayType(int64_t overlayGuid, int32_t* type) const = 0;
  virtual bool hasItem(int64_t overlayGuid, uint32_t itemGuid) const = 0;
  // Shows or hides the overlay and, when it holds one, the item.
  virtual void setEntryVisible(const OverlayOptions& entry, bool visible) = 0;
  // Starts the entry's animation on its item; every engine animation it
  // starts carries `sourceKind` (value animations too) and its id is
  // appended to `ids`. An item animator it starts instead (the item's
  // chain, a fade of a flagged item, a path progress) reports its end to
  // `listener` and is appended to `animators`. False when the item cannot
  // play that type.
  virtual bool startEntryAnimation(const OverlayOptions& entry, int32_t sourceKind, IAnimationListener* listener,
                                   std::vector<uint32_t>* ids,
                                   std::vector<vitrel::SmartPtr<AnimationBase>>* animators) = 0;
  // Stops the item animators of the entry's item (they lose their
  // listener and leave the item) and cancels its engine animations.
  virtual void cancelEntryAnimations(const OverlayOptions& entry) = 0;

  // What hiding a step uses. The item's visibility (false without item).
  virtual bool isItemVisible(const OverlayOptions& entry) const = 0;
  // The scale and position of the entry's item on a point overlay; false
  // when it has none.
  virtual bool itemState(const OverlayOptions& entry, TimelineItemState* state) const = 0;
  // Shows the item with `state`.
  virtual void restoreItemState(const OverlayOptions& entry, const TimelineItemState& state) = 0;
  virtual void setItemScale(const OverlayOptions& entry, float scale) = 0;
  // Puts the item's position offset back to (0, 0, 0).
  virtual void resetItemOffset(const OverlayOptions& entry) = 0;
  // Starts the emission of a particle item again.
  virtual void resetItemEmission(const OverlayOptions& entry) = 0;
  // Hides a line overlay, or the first sub-overlay of a group.
  virtual void hideOverlay(int64_t overlayGuid) = 0;

  // Line entries. The points of the first item of a line or route
  // overlay, or of the first sub-overlay of a group (level-20 world
  // units); false for other overlays and lines without points.
  virtual bool firstLinePoints(int64_t overlayGuid, std::vector<TimelinePoint>* points) const = 0;
  // Shows the overlay and its first item (a group, its first sub-overlay
  // and that one's first item).
  virtual void showFirstLine(int64_t overlayGuid) = 0;
  // Draws the first line of the entry's overlay (a line overlay, or the
  // first sub-overlay of a group) from its start to its end over the
  // entry's duration, after its delay. The drawing's end reaches the
  // animations facet's observers under the id appended to `ids`, with
  // `sourceKind`. False when there is no such line to draw (a route
  // overlay shows whole: the step does not wait for it).
  virtual bool startLineDrawing(const OverlayOptions& /*entry*/, int32_t /*sourceKind*/,
                                std::vector<uint32_t>* /*ids*/) {
    return false;
  }

  // Pauses (or resumes) what the entry started on its overlay: the line
  // drawing of a line overlay, else the animators of the entry's item.
  // Each keeps its time: resumed, it goes on where it stood.
  virtual void pauseEntryAnimations(const OverlayOptions& /*entry*/, bool /*pause*/) {}
  // The preparation of an item of a Lottie or skeleton overlay before the
  // step plays it: the Lottie item's stopped frame is set on it again, the
  // skeleton item's three scale factors go back to 1.
  virtual void resetEntryItemKind(const OverlayOptions& /*entry*/, int32_t /*overlayType*/) {}
};

// What a timeline needs of the controller that plays it.
class MapAnimationTimelineHost {
 public:
  virtual ~MapAnimationTimelineHost() = default;
  virtual IMapView* timelineView() const = 0;
  // The posture the steps read and ride along lines with: the view's
  // (null without a view).
  virtual IMapViewPosture* timelinePosture() const;
  // The view's animations facet (null without one).
  virtual vitrel::SmartPtr<CMapAnimationsOperatorImpl> timelineAnimations() const = 0;
  // The view's overlays (null without a view or overlays facet).
  virtual MapTimelineOverlays* timelineOverlays() const { return nullptr; }
  // Tells every listener (name, state) with the controller's user data.
  virtual void notifyTimelineListeners(const std::string& name, int32_t state) = 0;
  // Plays the next step.
  virtual bool StartAnimations() = 0;
};

class CMapAnimationTimeline : public IMapAnimationOperatorObserver {
 public:
  explicit CMapAnimationTimeline(MapAnimationTimelineHost* host);
  ~CMapAnimationTimeline() override;
  CMapAnimationTimeline(const CMapAnimationTimeline&) = delete;
  CMapAnimationTimeline& operator=(const CMapAnimationTimeline&) = delete;

  void setName(const std::string& name) { m_name = name; }
  const std::string& name() const { return m_name; }

  // Reads the step object (compact JSON text). Always true.
  bool parse(const std::string& text);
  // The same from the parsed step object.
  bool parse(const qtk::dyobj::Dyobj& step);
  // Reads the posture over `current`; true when a posture was stored.
  bool parsePosture(const qtk::dyobj::Dyobj& posture, const MapCurrentPosture& current);

  // Starts the camera ride along `points` (types 2 and 3) with the
  // simplification tolerance `tolerancePixels` on the screen; its id runs
  // with the step. False without points, posture or animations facet.
  bool addLineMapAnimation(const std::vector<TimelinePoint>& points, double durationMs, int32_t type,
                           uint32_t tolerancePixels);
  // A completion event of an engine animation.
  virtual void onMapAnimationEvent(int32_t state, uint32_t id, int32_t sourceKind);
  // An event of an item animator the timeline started (its key is the
  // animator's address).
  virtual void onOverlayAnimationEvent(uint64_t animator, int32_t state);
  // Plays the step.
  virtual void startAnimtaion();
  virtual void showElement() {}
  virtual void hideElement();
  // Stops what runs without a finished notification.
  virtual void resetAnimation();
  // Pauses (pause true) or resumes what the step started: the line
  // drawings, the item animators and the engine animations (camera moves
  // and rides) keep their time while paused. A pause while paused, a
  // resume while not, and both while the step is not running change
  // nothing.
  virtual void pauseAnimation(bool pause);
  bool isPaused() const { return m_paused; }
  virtual void toString() const;

  // From the animations facet.
  void onAnimationOperatorNotice(const MapAnimationOperatorNotice& notice) override;

  const MapPostureRecord& posture() const { return m_posture; }
  const std::vector<OverlayOptions>& entries() const { return m_entries; }
  bool isRunning() const { return m_running; }
  size_t runningCount() const { return m_runningIds.size() + m_runningAnimators.size(); }
  size_t runningAnimatorCount() const { return m_runningAnimators.size(); }
  const std::set<uint32_t>& runningIds() const { return m_runningIds; }
  // The listener the item animators of this timeline report to.
  IAnimationListener* animatorListener() { return &m_animatorListener; }
  // The id of the running camera move, 0 when none runs.
  uint32_t postureAnimationId() const { return m_postureAnimationId; }

 private:
  class AnimatorListener : public IAnimationListener {
   public:
    explicit AnimatorListener(CMapAnimationTimeline* timeline) : m_timeline(timeline) {}
    void onAnimationEvent(const AnimationEvent* event) override;

   private:
    CMapAnimationTimeline* m_timeline;
  };

  // Every animator started since the last reset forgets the listener.
  void detachAnimators();
  void startPostureMove();
  void startEntries();
  // Types 1 to 3 on a line, route or group overlay.
  void startLineEntry(MapTimelineOverlays* overlays, OverlayOptions& entry);
  // Keeps the state of the items that hiding brings back.
  void captureItemStates();
  // Hides one entry of an overlay of `type` by its after-end rule or its
  // animation type.
  void hideEntry(MapTimelineOverlays* overlays, const OverlayOptions& entry, int32_t type);
  void finishIfDone();

  MapAnimationTimelineHost* m_host;
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> m_animations;  // observed from the first start on
  bool m_observing = false;
  std::string m_name;
  // The posture as read: every start (a replay too) plays it again.
  MapPostureRecord m_posture;
  uint32_t m_postureAnimationId = 0;
  std::vector<OverlayOptions> m_entries;
  std::set<uint32_t> m_runningIds;
  // Item animators by key: those still running, and every one started
  // since the last reset (they hold the listener until then).
  std::map<uint64_t, vitrel::SmartPtr<AnimationBase>> m_runningAnimators;
  std::vector<vitrel::SmartPtr<AnimationBase>> m_startedAnimators;
  AnimatorListener m_animatorListener{this};
  // Set by a start, cleared by the one finished notification or a reset.
  bool m_running = false;
  // Set by a pause of the running step, cleared by its resume or a reset.
  bool m_paused = false;
};

}  // namespace veld
