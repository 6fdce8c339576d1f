// Plays a JSON animation document on one map view. Host calls come from any
// thread and run as cancelable tasks on the view's logic thread (a newer
// call of a kind replaces a pending older one); one timeline per document
// step plays after the other, and listeners hear ("animations", 0), then
// (step name, 0) and (step name, 1) per step, then ("animations", 1).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view_json_animations.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "scene/animation/map_animation_timeline.h"
#include "scene/animation/map_animations_listeners.h"

namespace veld {

class IMapView;
class CMapAnimationsOperatorImpl;

// Group and step states.
inline constexpr int32_t kMapAnimationsStarted = 0;
inline constexpr int32_t kMapAnimationsFinished = 1;

// Kinds of pending steps, one handle each.
enum MapAnimationsStepKind : int32_t {
  kAnimationsStepAdd = 0,
  kAnimationsStepStart = 1,
  kAnimationsStepReplay = 2,
  kAnimationsStepStop = 3,
  kAnimationsStepShow = 4,
  kAnimationsStepPause = 5,
  kAnimationsStepKinds = 6,
};

class CMapJSONCreateAnimations : public MapAnimationTimelineHost, public MapViewJsonAnimationCreator {
 public:
  explicit CMapJSONCreateAnimations(IMapView* view);
  ~CMapJSONCreateAnimations() override;
  CMapJSONCreateAnimations(const CMapJSONCreateAnimations&) = delete;
  CMapJSONCreateAnimations& operator=(const CMapJSONCreateAnimations&) = delete;

  // Clears the listeners at once and hands the destruction to the logic
  // thread (at once when the caller is on it without a view).
  static void Delete(CMapJSONCreateAnimations* controller);

  // Copies `length` bytes of the document; false for null or empty text.
  virtual bool AddMapAnimations(const char* bytes, uint32_t length, MapAnimationsListener* listener);
  virtual bool Replay();
  virtual bool Stop();
  // Pauses (pause true) the step that plays, or resumes it: its camera
  // moves, line drawings and item animations hold where they are and go
  // on from there; the steps after it wait. Nothing while no step plays.
  virtual bool Pause(bool pause);
  virtual void SetUserData(void* userData) { m_userData = userData; }
  bool StartAnimations() override;
  virtual void ShowElement();
  // Logic thread: reads the document into timelines; false when it has no
  // step.
  virtual bool ParseJSON(const char* bytes, int32_t length);

  // Logic thread.
  void ResetAnimations();
  void HiddenElement();

  // MapAnimationTimelineHost
  IMapView* timelineView() const override { return m_view; }
  IMapViewPosture* timelinePosture() const override;
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> timelineAnimations() const override;
  MapTimelineOverlays* timelineOverlays() const override { return m_overlays.get(); }
  void notifyTimelineListeners(const std::string& name, int32_t state) override;

  // The view is going away (its destroy task, on the logic thread): the
  // controller drops it; calls from then on run nowhere.
  void detachView(IMapView* view) override;
  IMapView* getView() const;
  int32_t stepIndex() const { return m_stepIndex; }
  size_t timelineCount() const { return m_timelines.size(); }
  CMapAnimationTimeline* timeline(size_t index) const {
    return index < m_timelines.size() ? m_timelines[index].get() : nullptr;
  }

 protected:
  // The timeline of one step, named and read (ParseJSON makes one per
  // step in order).
  virtual std::unique_ptr<CMapAnimationTimeline> makeTimeline(const JsonAnimationStep& step);
  // Whether makeTimeline reads the steps' text (else only their objects).
  virtual bool readsStepText() const { return false; }
  // A controller without a view runs its calls on this thread only.
  void setLogicThreadId(uint64_t id) { m_logicThreadId = id; }
  void setAnimations(vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations);
  // The posture of a controller without a view (the view's otherwise).
  void setPosture(IMapViewPosture* posture) { m_posture = posture; }
  // The overlays the timelines made from here on act on.
  void setOverlays(std::unique_ptr<MapTimelineOverlays> overlays) { m_overlays = std::move(overlays); }

 private:
  // Posts `task` as the pending step of `kind` (or runs it, without a
  // view, on the logic thread); false when it can run nowhere. A run that
  // ends with a Delete from inside deletes the controller: the caller must
  // not touch it after a true result.
  bool post(int32_t kind, const char* call, std::function<void()> task);
  int32_t engineId() const;
  bool onLogicThread() const;

  void DoAddMapAnimations(const std::shared_ptr<std::string>& document);
  void DoStartAnimations();
  void DoReplay();
  void DoStop();
  void DoPause(bool pause);
  void DoShowElement();
  // The timelines played so far: 0 to the step index, or all of them before
  // a start and once the last one started.
  size_t playedCount() const;

  MapAnimationsListenerList m_listeners;
  void* m_userData = nullptr;
  // Written only on the logic thread (the view's detach) under
  // m_pendingMutex; host threads read it under that lock.
  IMapView* m_view = nullptr;
  // What the log lines name: the view the controller was made on, and its
  // engine, as they were then.
  const void* const m_viewTag;
  const int32_t m_engineId;
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> m_animations;
  // The view's overlays (null without a view or an overlays facet).
  std::unique_ptr<MapTimelineOverlays> m_overlays;
  IMapViewPosture* m_posture = nullptr;
  std::string m_groupName;
  int32_t m_stepIndex = -1;
  std::vector<std::unique_ptr<CMapAnimationTimeline>> m_timelines;
  uint64_t m_logicThreadId = 0;
  // Host threads and the logic thread (a step's end starts the next) both
  // replace pending steps.
  mutable qtk::Mutex m_pendingMutex;  // guards m_pending and the view's detach
  CancelableHolderPtr m_pending[kAnimationsStepKinds];
  // Without a view: calls running now on the logic thread, and a Delete
  // from inside one of them (a listener deleting its controller), done
  // when the outermost call returns.
  int32_t m_runningCalls = 0;
  bool m_deleteWhenIdle = false;
};

}  // namespace veld
