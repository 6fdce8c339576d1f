/*
 * Plays a JSON document of map animations as a row of timelines, one after the other, on the
 * view's logic thread. Host calls go through post, which queues the matching step on the view, or
 * runs it directly when the view is gone and the caller is on the logic thread. A new document
 * replaces the old timelines and starts the first one; each further start moves m_stepIndex on by
 * one, from -1 before the start to the timeline count at the end. m_pendingMutex guards the view
 * pointer and the handles of queued steps.
 */
#include "map_modules/framework/view/animation/map_json_create_animations.h"

#include <string.h>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/framework/view/animation/map_json_timeline_overlays.h"
#include "map_modules/framework/view/map_view_json_animations.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "scene/animation/json_animation_document.h"

namespace veld {

namespace {

constexpr const char* kTag = "MapJSONCreateAnimations";
constexpr const char* kGroupName = "animations";

}  // namespace

// ---------------------------------------------------------------------------
// Controller

CMapJSONCreateAnimations::CMapJSONCreateAnimations(IMapView* view)
    : m_view(view), m_viewTag(view), m_engineId(view != nullptr ? view->getEngineId() : 0) {
  // The thread id and the operators are fetched while the view is there. After detachView the view
  // is null, but post still needs the id to decide whether it may run a step itself.
  if (m_view != nullptr) {
    m_logicThreadId = m_view->getLogicThreadId();
    m_animations = GetMapAnimationsOperator(m_view);
    vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays = GetMapOverlaysOperator(m_view);
    if (overlays) m_overlays = std::make_unique<MapJsonTimelineOverlays>(std::move(overlays));
  }
  VELD_LOGI(kTag, "[this=%p]CMapJSONCreateAnimations this=%p, mapView=%p engineID=%u\n", static_cast<void*>(this),
            static_cast<void*>(this), m_viewTag, static_cast<unsigned>(engineId()));
  if (MapViewJsonAnimations* list = JsonAnimationsOfView(m_view)) list->attach(this);
}

CMapJSONCreateAnimations::~CMapJSONCreateAnimations() {
  if (MapViewJsonAnimations* list = JsonAnimationsOfView(m_view)) list->detach(this);
  VELD_LOGI(kTag, "[this=%p]~CMapJSONCreateAnimations this=%p, mMapView=%p, engineID=%u", static_cast<void*>(this),
            static_cast<void*>(this), m_viewTag, static_cast<unsigned>(engineId()));
  {
    qtk::AutoLock lock(m_pendingMutex);
    // Queued steps hold a bare pointer to this object, so they are cancelled before anything is
    // torn down.
    for (CancelableHolderPtr& handle : m_pending) {
      CancelHolder(handle);
      handle.reset();
    }
  }
  // Has to come before the timelines are cleared, as it resets them one by one.
  ResetAnimations();
  m_timelines.clear();
  m_userData = nullptr;
  {
    qtk::AutoLock lock(m_pendingMutex);
    m_view = nullptr;
  }
  m_listeners.clear();
}

void CMapJSONCreateAnimations::detachView(IMapView* view) {
  // The view's queue goes with it: its pending steps never run. Host
  // threads read the view under the same lock to post.
  qtk::AutoLock lock(m_pendingMutex);
  // A second detach, or one from a view other than the controller's own, changes nothing.
  if (m_view == nullptr || m_view != view) return;
  for (CancelableHolderPtr& handle : m_pending) handle.reset();
  m_view = nullptr;
}

IMapView* CMapJSONCreateAnimations::getView() const {
  qtk::AutoLock lock(m_pendingMutex);
  return m_view;
}

int32_t CMapJSONCreateAnimations::engineId() const { return m_engineId; }

bool CMapJSONCreateAnimations::onLogicThread() const { return MapAnimationsThreadId() == m_logicThreadId; }

// Each kind of step has one slot, and a new call cancels the one still queued there: Pause(true)
// followed at once by Pause(false) may run only the second. True means the step was queued or has
// run, so with a view it does not say that the work is done.
bool CMapJSONCreateAnimations::post(int32_t kind, const char* call, std::function<void()> task) {
  {
    // The view is read and posted to under the lock its detach takes: a
    // view that is going is either still there for the whole post or gone.
    qtk::AutoLock lock(m_pendingMutex);
    if (m_view != nullptr) {
      CancelHolder(m_pending[kind]);
      m_pending[kind].reset();
      m_view->postTask(kExecutorLogical, task, 0, &m_pending[kind]);
      return true;
    }
  }
  // The lock is released by now, because the task may call listeners that come back into post or
  // getView, which take it themselves.
  if (m_logicThreadId != 0 && onLogicThread()) {
    ++m_runningCalls;
    task();
    // Calls can nest, so only the outermost one, which brings the count back to 0, carries out a
    // deletion asked for meanwhile. No member may be touched after that.
    if (--m_runningCalls == 0 && m_deleteWhenIdle) {
      std::unique_ptr<CMapJSONCreateAnimations> owned(this);
    }
    return true;
  }
  VELD_LOGI(kTag, "[this=%p]%s failed", static_cast<void*>(this), call);
  return false;
}

void CMapJSONCreateAnimations::Delete(CMapJSONCreateAnimations* controller) {
  if (controller == nullptr) return;
  VELD_LOGI(kTag, "Delete jsonAniCt=%p", static_cast<void*>(controller));
  // Cleared at once on the caller's thread, since the deletion itself may run later and queued
  // steps could still notify before it.
  controller->m_listeners.clear();
  {
    qtk::AutoLock lock(controller->m_pendingMutex);
    if (controller->m_view != nullptr) {
      // Posted without a handle in m_pending, so neither a later call nor the destructor's own
      // cancelling can drop it.
      controller->m_view->postTask(
          kExecutorLogical, [controller]() { std::unique_ptr<CMapJSONCreateAnimations> owned(controller); }, 0,
          nullptr);
      return;
    }
  }
  if (controller->m_logicThreadId != 0 && controller->onLogicThread()) {
    // From inside one of its own calls (a listener's callback): the
    // outermost call deletes it when it returns.
    if (controller->m_runningCalls > 0) {
      controller->m_deleteWhenIdle = true;
      return;
    }
    std::unique_ptr<CMapJSONCreateAnimations> owned(controller);
  }
}

bool CMapJSONCreateAnimations::AddMapAnimations(const char* bytes, uint32_t length, MapAnimationsListener* listener) {
  if (bytes == nullptr || length == 0) return false;
  VELD_LOGI(kTag, "[this=%p]AddMapAnimations", static_cast<void*>(this));
  m_listeners.clear();
  m_listeners.add(listener);
  // The bytes are copied because the step may run after the caller has released its buffer; the
  // shared pointer lets the task be copied without copying the text.
  auto document = std::make_shared<std::string>(bytes, length);
  return post(kAnimationsStepAdd, "AddMapAnimations", [this, document]() { DoAddMapAnimations(document); });
}

#define VELD_ANIMATIONS_CALL_LOG(name)                                                             \
  VELD_LOGI(kTag, "[this=%p]" name " this=%p, mMapView=%p, engineID=%u", static_cast<void*>(this), \
            static_cast<void*>(this), m_viewTag, static_cast<unsigned>(engineId()))

bool CMapJSONCreateAnimations::StartAnimations() {
  VELD_ANIMATIONS_CALL_LOG("StartAnimations");
  return post(kAnimationsStepStart, "StartAnimations", [this]() { DoStartAnimations(); });
}

bool CMapJSONCreateAnimations::Replay() {
  VELD_ANIMATIONS_CALL_LOG("Replay");
  return post(kAnimationsStepReplay, "Replay", [this]() { DoReplay(); });
}

bool CMapJSONCreateAnimations::Stop() {
  VELD_ANIMATIONS_CALL_LOG("Stop");
  return post(kAnimationsStepStop, "Stop", [this]() { DoStop(); });
}

bool CMapJSONCreateAnimations::Pause(bool pause) {
  VELD_ANIMATIONS_CALL_LOG("Pause");
  return post(kAnimationsStepPause, "Pause", [this, pause]() { DoPause(pause); });
}

void CMapJSONCreateAnimations::ShowElement() {
  VELD_ANIMATIONS_CALL_LOG("ShowElement");
  post(kAnimationsStepShow, "ShowElement", [this]() { DoShowElement(); });
}

void CMapJSONCreateAnimations::DoAddMapAnimations(const std::shared_ptr<std::string>& document) {
  VELD_LOGI(kTag, "[this=%p]DoAddMapAnimations this=%p, mMapView=%p, engineID=%u, size=%d", static_cast<void*>(this),
            static_cast<void*>(this), m_viewTag, static_cast<unsigned>(engineId()), static_cast<int>(document->size()));
  // Reset before the clear, so that the old timelines are still there to be reset. If the parse
  // then fails, the list stays empty and nothing starts.
  ResetAnimations();
  m_timelines.clear();
  m_stepIndex = -1;
  if (ParseJSON(document->data(), static_cast<int32_t>(document->size()))) DoStartAnimations();
}

bool CMapJSONCreateAnimations::ParseJSON(const char* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return false;
  m_groupName = kGroupName;
  std::vector<JsonAnimationStep> steps;
  // Stays in scope until the loop below is done, where makeTimeline reads steps through
  // step.object.
  std::vector<qtk::dyobj::Dyobj> objects;
  if (!ReadAnimationSteps(bytes, static_cast<size_t>(length), &steps, &objects, readsStepText())) {
    VELD_LOGW(kTag, "[this=%p]ParseJSON pAnimations animSize = 0", static_cast<void*>(this));
    return false;
  }
  for (const JsonAnimationStep& step : steps) {
    std::unique_ptr<CMapAnimationTimeline> timeline = makeTimeline(step);
    if (timeline) m_timelines.push_back(std::move(timeline));
  }
  return true;
}

// Uses the step's parsed object when there is one and falls back to its JSON text otherwise.
std::unique_ptr<CMapAnimationTimeline> CMapJSONCreateAnimations::makeTimeline(const JsonAnimationStep& step) {
  auto timeline = std::make_unique<CMapAnimationTimeline>(this);
  timeline->setName(step.name);
  if (step.object != nullptr) {
    timeline->parse(*step.object);
  } else {
    timeline->parse(step.json);
  }
  timeline->toString();
  return timeline;
}

// With two timelines, successive calls take the index from -1 to 0 (started is notified, then the
// first plays), to 1 (the second plays) and to 2 (finished is notified). Calls after that only
// raise the index, so finished is sent once per run.
void CMapJSONCreateAnimations::DoStartAnimations() {
  VELD_ANIMATIONS_CALL_LOG("DoStartAnimations");
  if (m_timelines.empty()) return;
  const int32_t before = m_stepIndex;
  ++m_stepIndex;
  if (before == -1) m_listeners.notify(m_groupName, kMapAnimationsStarted, m_userData);
  const int32_t count = static_cast<int32_t>(m_timelines.size());
  if (m_stepIndex < count) {
    m_timelines[m_stepIndex]->startAnimtaion();
  } else if (m_stepIndex == count) {
    m_listeners.notify(m_groupName, kMapAnimationsFinished, m_userData);
  }
}

void CMapJSONCreateAnimations::DoReplay() {
  VELD_ANIMATIONS_CALL_LOG("DoReplay");
  // Hiding comes first because it relies on m_stepIndex to know what has played. The reset then
  // puts the index back to -1, which makes the start notify "started" again.
  HiddenElement();
  ResetAnimations();
  DoStartAnimations();
}

void CMapJSONCreateAnimations::DoStop() {
  VELD_LOGI(kTag, "[this=%p]DoStop this=%p,mMapView=%p, engineID=%u", static_cast<void*>(this),
            static_cast<void*>(this), m_viewTag, static_cast<unsigned>(engineId()));
  HiddenElement();
  ResetAnimations();
}

void CMapJSONCreateAnimations::DoPause(bool pause) {
  VELD_LOGI(kTag, "[this=%p]DoPause pause=%d, mMapView=%p, engineID=%u", static_cast<void*>(this), pause ? 1 : 0,
            m_viewTag, static_cast<unsigned>(engineId()));
  // At -1 the cast gives a huge index, so the result is used only after the check that the index
  // is not negative.
  CMapAnimationTimeline* current = timeline(static_cast<size_t>(m_stepIndex));
  if (m_stepIndex >= 0 && current != nullptr) current->pauseAnimation(pause);
}

// With three timelines, index 0 gives 1 and index 1 gives 2; index 2, the end value 3 and also -1
// give 3. Before a start and after the end, showing, hiding and resetting therefore reach the
// whole list.
size_t CMapJSONCreateAnimations::playedCount() const {
  const int32_t count = static_cast<int32_t>(m_timelines.size());
  if (m_stepIndex >= 0 && m_stepIndex < count - 1) return static_cast<size_t>(m_stepIndex) + 1;
  return m_timelines.size();
}

void CMapJSONCreateAnimations::DoShowElement() {
  VELD_ANIMATIONS_CALL_LOG("DoShowElement");
  const size_t played = playedCount();
  for (size_t i = 0; i < played; ++i) m_timelines[i]->showElement();
}

void CMapJSONCreateAnimations::HiddenElement() {
  VELD_ANIMATIONS_CALL_LOG("HiddenElement");
  const size_t played = playedCount();
  for (size_t i = 0; i < played; ++i) m_timelines[i]->hideElement();
}

void CMapJSONCreateAnimations::ResetAnimations() {
  VELD_ANIMATIONS_CALL_LOG("ResetAnimations");
  const size_t played = playedCount();
  for (size_t i = 0; i < played; ++i) m_timelines[i]->resetAnimation();
  // Set last, since playedCount above reads the index of the run that is being reset.
  m_stepIndex = -1;
}

void CMapJSONCreateAnimations::notifyTimelineListeners(const std::string& name, int32_t state) {
  // A step's end is followed by its StartAnimations, which deletes the
  // controller when a listener asked for it here.
  ++m_runningCalls;
  // A listener may call Delete from here. With the view gone, the raised count makes Delete only
  // set its flag, so the object is still there for the decrement.
  m_listeners.notify(name, state, m_userData);
  --m_runningCalls;
}

IMapViewPosture* CMapJSONCreateAnimations::timelinePosture() const {
  // A posture set on the controller takes precedence over the host's default.
  return m_posture != nullptr ? m_posture : MapAnimationTimelineHost::timelinePosture();
}

vitrel::SmartPtr<CMapAnimationsOperatorImpl> CMapJSONCreateAnimations::timelineAnimations() const {
  return m_animations;
}

void CMapJSONCreateAnimations::setAnimations(vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations) {
  m_animations = animations;
}

}  // namespace veld
