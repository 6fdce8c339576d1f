/*
 * Turns gesture messages, animation events and navigation messages into timed measurements, and
 * each one that ends valid into a line of "key:value" fields joined by "&". All three kinds share
 * one path: startMeasurement opens a frame measurement and notes the time, endFrames closes it and
 * fetches the result, and deliver sends the text out and may queue it. Process is the other
 * driver: it detects changes of frame rate and map mode, breaks off measurements they spoil,
 * applies time limits and answers a GetRecords call waiting on another thread. The measurement
 * state and the pending queue have no lock and rely on the logic thread; only the hand-off list is
 * guarded by a mutex.
 */
#include "map_modules/framework/view/frame/fluency_statistics.h"

#include <stdio.h>

#include <chrono>
#include <thread>
#include <utility>

#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "qtk/clock.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kFluencyTag[] = "fluency";
constexpr uint64_t kFluencyMicrosPerMilli = 1000;
constexpr size_t kFluencyNumberChars = 32;

std::string FluencyFloat(float value) {
  char text[kFluencyNumberChars];
  snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Keys and values are written as they are, without escaping, so a value must not contain ':' or
// '&' if the record is to be split again. `last` leaves out the separator after the final field.
void FluencyField(std::string* out, const char* key, const std::string& value, bool last = false) {
  *out += key;
  *out += ':';
  *out += value;
  if (!last) *out += '&';
}

std::string FluencyModeTuple(const MapModeState& m) { return FluencyTuple("mts", {m.mapMode, m.mapTime, m.mapState}); }

}  // namespace

// Key "mts" with the items 1, 2, 3 gives "mts:(1,2,3)&", and an empty list gives "key:()&". The
// trailing '&' is part of the text, so a tuple can't close a record.
std::string FluencyTuple(const char* key, const std::vector<int64_t>& items) {
  std::string out = key;
  out += ":(";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ',';
    out += std::to_string(items[i]);
  }
  out += ")&";
  return out;
}

// This has to be appended last: its final field is written without '&', so anything added after it
// would run into the value of "ppv".
std::string FluencyResultTail(const FluencyResult& r) {
  std::string out;
  FluencyField(&out, "wt", std::to_string(r.wallTime));
  FluencyField(&out, "vt", std::to_string(r.validTime));
  FluencyField(&out, "wfn", std::to_string(r.wholeFrames));
  FluencyField(&out, "vfn", std::to_string(r.countedFrames));
  FluencyField(&out, "s", std::to_string(r.status));
  FluencyField(&out, "lfr", FluencyFloat(r.lostFrameRatio));
  FluencyField(&out, "sr", FluencyFloat(r.jankTimeRatio));
  FluencyField(&out, "jn", std::to_string(r.jankCount));
  FluencyField(&out, "bjn", std::to_string(r.bigJankCount));
  FluencyField(&out, "r", FluencyFloat(r.frameRate));
  FluencyField(&out, "minwf", FluencyFloat(r.minTargetRate));
  FluencyField(&out, "maxwf", FluencyFloat(r.maxTargetRate));
  FluencyField(&out, "awf", FluencyFloat(r.avgTargetRate));
  FluencyField(&out, "minwdf", FluencyFloat(r.minDeviceRate));
  FluencyField(&out, "maxwdf", FluencyFloat(r.maxDeviceRate));
  FluencyField(&out, "awdf", FluencyFloat(r.avgDeviceRate));
  FluencyField(&out, "lfrrf", FluencyFloat(r.lostFrameRatioAtTarget));
  FluencyField(&out, "ssr", FluencyFloat(r.smallJankTimeRatio));
  FluencyField(&out, "fp1l", FluencyFloat(r.onePercentLowRate));
  FluencyField(&out, "ppv", FluencyFloat(r.averageOvershoot), true);
  return out;
}

// ---------------------------------------------------------------------------
// Animations

AnimationFluencyStatistics::AnimationFluencyStatistics(FluencyStatistics* owner) : m_owner(owner) {}

AnimationFluencyStatistics::~AnimationFluencyStatistics() = default;

AnimationFluencyObserver::AnimationFluencyObserver(FluencyStatistics* statistics) : m_statistics(statistics) {
  printf("fluency AnimationFluencyObserver()\n");
}

AnimationFluencyObserver::~AnimationFluencyObserver() { printf("fluency ~AnimationFluencyObserver()\n"); }

void AnimationFluencyObserver::notify(const FluencyAnimationEvent& event) {
  if (event.category != kFluencyAnimationCategory || m_statistics == nullptr || !m_statistics->isAnimationEnabled()) {
    return;
  }
  // The lookup creates an entry for an unknown id even when the event is an end. Such an entry
  // stays in phase 0, so a start that arrives later is still measured.
  FluencyInfo& info = m_entries[event.animationId];
  // The phase only moves from 0 to 1 to 2. A repeated start, or a cancel that follows an end for
  // the same id, therefore matches neither branch and changes nothing.
  if (event.code == kFluencyAnimationStart && info.phase == 0) {
    info.phase = 1;
    if (!info.measurement) {
      info.measurement = std::make_unique<AnimationFluencyStatistics>(m_statistics.Get());
      VELD_LOGI(kFluencyTag, "[this=%p]AnimationFluencyStatistics Create:%p", static_cast<void*>(this),
                static_cast<void*>(info.measurement.get()));
      m_statistics->AnimationStart(info.measurement.get());
    }
  } else if ((event.code == kFluencyAnimationEnd || event.code == kFluencyAnimationCancel) && info.phase == 1) {
    info.phase = 2;
    if (info.measurement) {
      // Type and value come with the end event and must be set before AnimationEnd, which builds
      // and sends the record within the call.
      info.measurement->animationType = event.type;
      info.measurement->animationValue = event.value;
      m_statistics->AnimationEnd(info.measurement.get());
      VELD_LOGI(kFluencyTag, "[this=%p]AnimationFluencyStatistics Destroy:%p", static_cast<void*>(this),
                static_cast<void*>(info.measurement.get()));
      info.measurement.reset();
    }
  }
}

// ---------------------------------------------------------------------------
// Statistics

FluencyStatistics::FluencyStatistics(std::unique_ptr<IFluencyViewSource> view, Clock clock)
    : m_view(std::move(view)),
      m_clock(std::move(clock)),
      m_showMap(m_view != nullptr ? m_view->engineId() : 0,
                m_clock ? ShowMapStatistics::Clock([this]() { return static_cast<int64_t>(now() / 1000); })
                        : ShowMapStatistics::Clock()) {
  if (m_view != nullptr) {
    // The callbacks keep this raw pointer. That holds because m_view is declared before m_showMap:
    // it is constructed first and destroyed last, so the source outlives the object that calls
    // into it.
    IFluencyViewSource* source = m_view.get();
    m_showMap.bind(
        [source](int32_t id) {
          vitrel::StateMachine* states = source->stateMachine();
          return states != nullptr ? states->GetInt(id) : 0;
        },
        [source]() {
          CZvInnerMapEnv* env = source->innerMapEnv();
          return env != nullptr ? env->getCurrentModeState() : MapModeState();
        },
        source->createShowMapTiles());
    // Seeds the comparison in Process; otherwise the mode the view already had would count as a
    // change on the first pass.
    m_lastMode = currentModeState();
  }
  VELD_LOGI(kFluencyTag, "[this=%p]FluencyStatistics Create", static_cast<void*>(this));
  VELD_LOGI(kFluencyTag, "[this=%p]FluencyStatistics Create, m_device:%p", static_cast<void*>(this),
            static_cast<void*>(measurementSource()));
}

FluencyStatistics::~FluencyStatistics() {
  VELD_LOGI(kFluencyTag, "[this=%p]FluencyStatistics Destroy", static_cast<void*>(this));
  VELD_LOGI("lifecycle", "[this=%p]~FluencyStatistics", static_cast<void*>(this));
}

// The result is in microseconds. The show-map clock set up in the constructor divides it by 1000,
// so m_showMap works in milliseconds.
uint64_t FluencyStatistics::now() const { return m_clock ? m_clock() : static_cast<uint64_t>(qtk::WallClockMicros()); }

// A found source is cached and not asked for again. While the view has none to give, each call
// repeats the lookup, so a switch set before the device exists stays off but can be set again
// later.
IFrameMeasurementSource* FluencyStatistics::measurementSource() {
  if (m_source == nullptr && m_view != nullptr) {
    m_source = m_view->measurementSource();
  }
  return m_source;
}

// With a view, the view decides. Without one, the caller's thread id is compared with the id set
// by setLogicThreadId, where 0 accepts every thread.
bool FluencyStatistics::onLogicThread() const {
  if (m_view != nullptr) return m_view->isOnLogicThread();
  const uint64_t id = m_logicThreadId.load(std::memory_order_acquire);
  return id == 0 || orvo_app::GetMessageThreadFactory()->currentThreadId() == id;
}

void FluencyStatistics::SetGestureEnable(bool on) {
  IFrameMeasurementSource* device = measurementSource();
  m_gesture.store(on && device != nullptr, std::memory_order_release);
  VELD_LOGI(kFluencyTag, "[this=%p]SetGestureEnable:%i, device:%p", static_cast<void*>(this), on ? 1 : 0,
            static_cast<void*>(device));
  // Switching off, or finding no device, drops a gesture in progress without a record; the frame
  // measurement is released by the destructor of the measurement.
  if (!isGestureEnabled()) m_currentGesture.reset();
}

// Running animation measurements are owned by the observer, not by this object, so there is
// nothing to drop here.
void FluencyStatistics::SetAnimationEnable(bool on) {
  IFrameMeasurementSource* device = measurementSource();
  m_animation.store(on && device != nullptr, std::memory_order_release);
  VELD_LOGI(kFluencyTag, "[this=%p]SetAnimationEnable:%i, device:%p", static_cast<void*>(this), on ? 1 : 0,
            static_cast<void*>(device));
}

void FluencyStatistics::SetNaviEnable(bool on) {
  IFrameMeasurementSource* device = measurementSource();
  m_navigation.store(on && device != nullptr, std::memory_order_release);
  VELD_LOGI(kFluencyTag, "[this=%p]SetNaviEnable:%i, device:%p", static_cast<void*>(this), on ? 1 : 0,
            static_cast<void*>(device));
  // Besides dropping the current measurement, this clears the run times, so after switching on
  // again the first message is compared with time 0 and opens a new run.
  if (!isNavigationEnabled()) {
    m_currentNavi.reset();
    m_naviMessages = 0;
    m_naviRunStart = 0;
    m_naviLastMessage = 0;
  }
}

MapModeState FluencyStatistics::currentModeState() const {
  CZvInnerMapEnv* env = m_view != nullptr ? m_view->innerMapEnv() : nullptr;
  return env != nullptr ? env->getCurrentModeState() : MapModeState();
}

// Gathers the view's state at the start of a measurement, so a record describes the conditions it
// began under. Each source may be missing, and its fields then keep their defaults. Zoom and pitch
// are read only with `camera` set, which gestures do; the animation and navigation records have no
// such fields.
FluencyContext FluencyStatistics::captureContext(bool camera) const {
  FluencyContext c;
  c.modeState = currentModeState();
  c.modeState.bResignActive = 1;
  if (m_view == nullptr) return c;
  if (CZvMapUserParameter* parameters = m_view->frameworkEnv()) {
    c.deviceGrade = parameters->GetViewTexts().GetDeviceGrade();
  }
  if (vitrel::StateMachine* states = m_view->stateMachine()) {
    c.param281 = states->GetBool(vitrel::kBoolStateExcludesGlobe);
  }
  if (camera) {
    if (CMapPostureImpl* posture = m_view->posture()) {
      c.zoomLevel = posture->getZoomLevel();
      c.pitch = posture->getPitchAngle();
    }
  }
  return c;
}

// `line` is used as a log format and gets one pointer argument, so it must contain exactly one %p.
// Without a device `frames` stays null: the measurement still runs and takes its time, but
// endFrames later reports it invalid and no record is made.
void FluencyStatistics::startMeasurement(FluencyMeasurementBase* m, const char* line) {
  m->state = kFluencyMeasuring;
  if (!m->frames) {
    if (IFrameMeasurementSource* device = measurementSource()) m->frames = device->createFrameMeasurement();
  }
  if (m->frames) m->frames->Start();
  m->beginTime = now();
  VELD_LOGI(kFluencyTag, line, static_cast<void*>(this));
}

// The order is End, GetResult, Destroy, since the result has to be fetched while the frame
// measurement exists. Resetting `frames` afterwards keeps the measurement's destructor from
// calling Destroy a second time. `out` may only be used when this returns true.
bool FluencyStatistics::endFrames(FluencyMeasurementBase* m, FluencyResult* out) {
  bool valid = false;
  if (m->frames) {
    m->frames->End();
    valid = m->frames->GetResult(out);
    m->frames->Destroy();
    m->frames.reset();
  }
  if (!valid) VELD_LOGI(kFluencyTag, "[this=%p]result Is inValid", static_cast<void*>(this));
  return valid;
}

// --- gestures ---------------------------------------------------------------

void FluencyStatistics::OnGestureStateChange(bool begin) {
  // A begin while a gesture is open is ignored, so the running measurement goes on, and an end
  // without an open gesture does nothing.
  if (!isGestureEnabled()) return;
  if (m_currentGesture) {
    if (!begin) endGesture();
    return;
  }
  // Only the holder is created here, in state kFluencyCreated. Timing starts with the first
  // counted message, so a touch that moves nothing costs no frame measurement.
  if (begin) m_currentGesture = std::make_unique<GestureFluencyStatistics>();
}

void FluencyStatistics::OnGestureMessage(uint32_t subtype, uint64_t created, uint64_t processed) {
  if (!isGestureEnabled() || !m_currentGesture) return;
  GestureFluencyStatistics& g = *m_currentGesture;
  // The check guards the array index; subtypes of 4 and above are neither counted nor able to
  // start the measurement.
  if (subtype < kFluencyGestureSubtypes) {
    ++g.counts[subtype];
    // The times are unsigned. If a message seems processed before it was created, the difference
    // would wrap to a huge number, so 0 is added instead.
    g.latency[subtype] += processed > created ? processed - created : 0;
  }
  uint32_t counted = 0;
  for (uint32_t c : g.counts) counted += c;
  if (g.state == kFluencyCreated && counted > 0) {
    startMeasurement(&g, "[this=%p]GestureStatisticsSrart");
    g.context = captureContext(true);
  }
}

void FluencyStatistics::endGesture() {
  // Moving the gesture into a local empties the member first, so every return below leaves no
  // current gesture and frees the frame measurement.
  std::unique_ptr<GestureFluencyStatistics> g = std::move(m_currentGesture);
  // A gesture that got no counted message is still in state kFluencyCreated and ends here without
  // a record.
  if (!g || g->state != kFluencyMeasuring) return;
  VELD_LOGI(kFluencyTag, "[this=%p]GestureStatisticsEnd", static_cast<void*>(this));
  g->state = kFluencyEnded;
  g->endTime = now();
  g->valid = true;
  const MapFluencyStatisticsTimes& times = GetMapFluencyStatisticsTimes();
  // The signed cast matters when the clock was set back during the gesture: the unsigned
  // difference wraps, the cast makes it negative, and the gesture counts as too short.
  if (static_cast<int64_t>(g->endTime - g->beginTime) < times.gestureMinMicros) {
    VELD_LOGI(kFluencyTag, "[this=%p]Gesture Time Is Too Short", static_cast<void*>(this));
    g->valid = false;
    return;
  }
  FluencyResult result;
  g->valid = endFrames(g.get(), &result);
  if (!g->valid) return;
  uint64_t latency = 0;
  uint64_t count = 0;
  for (uint32_t i = 0; i < kFluencyGestureSubtypes; ++i) {
    latency += g->latency[i];
    count += g->counts[i];
  }
  std::string text = "b:gest&";
  // "rt" is the mean latency per message in whole milliseconds: 3 messages with 50000 microseconds
  // in total give 50000 / 3 = 16666, then 16. A count of 0 gives 0 instead of a division by zero.
  FluencyField(&text, "rt", std::to_string(count != 0 ? latency / count / kFluencyMicrosPerMilli : 0));
  FluencyField(&text, "lt", std::to_string((g->endTime - g->beginTime) / kFluencyMicrosPerMilli));
  text += FluencyModeTuple(g->context.modeState);
  text += FluencyTuple("t", {g->counts[0], g->counts[1], g->counts[2], g->counts[3]});
  FluencyField(&text, "zl", FluencyFloat(g->context.zoomLevel));
  FluencyField(&text, "p", FluencyFloat(g->context.pitch));
  FluencyField(&text, "dg", g->context.deviceGrade);
  FluencyField(&text, "ido", g->context.param281 ? "1" : "0");
  text += FluencyResultTail(result);
  // deliver reads the text from the measurement, so `record` must be set before the call.
  g->record = text;
  deliver(*g);
}

// --- animations -------------------------------------------------------------

void FluencyStatistics::AnimationStart(AnimationFluencyStatistics* m) {
  if (!isAnimationEnabled() || m == nullptr) return;
  if (!onLogicThread()) {
    VELD_LOGI(kFluencyTag, "[this=%p]AnimationStart called from other thread", static_cast<void*>(this));
    return;
  }
  // Animations can overlap and Process has no list of them, so it can't break them off as it does
  // a gesture. Each one notes the change counters instead, and AnimationEnd compares them: if
  // m_fpsChanges was 4 at the start and is 5 at the end, the animation is discarded.
  m->fpsCounterAtStart = m_fpsChanges;
  m->modeCounterAtStart = m_modeChanges;
  startMeasurement(m, "[this=%p]AnimationStatisticsSrart");
  m->context = captureContext(false);
}

void FluencyStatistics::AnimationEnd(AnimationFluencyStatistics* m) {
  if (!isAnimationEnabled() || m == nullptr) return;
  if (!onLogicThread()) {
    VELD_LOGI(kFluencyTag, "[this=%p]AnimationEnd called from other thread", static_cast<void*>(this));
    return;
  }
  // Also covers a measurement that AnimationStart refused, for example on another thread; it never
  // left kFluencyCreated and has no begin time.
  if (m->state != kFluencyMeasuring) return;
  VELD_LOGI(kFluencyTag, "[this=%p]AnimationStatisticsEnd", static_cast<void*>(this));
  m->state = kFluencyEnded;
  m->endTime = now();
  m->valid = false;
  // The checks run in order and the first that fails is the one logged. Only the last branch
  // fetches the frame result and builds a record.
  if (static_cast<int64_t>(m->endTime - m->beginTime) < GetMapFluencyStatisticsTimes().animationMinMicros) {
    VELD_LOGI(kFluencyTag, "[this=%p]animation last to short", static_cast<void*>(this));
  } else if (m->fpsCounterAtStart != m_fpsChanges) {
    VELD_LOGI(kFluencyTag, "[this=%p]fps changed", static_cast<void*>(this));
  } else if (m->modeCounterAtStart != m_modeChanges) {
    VELD_LOGI(kFluencyTag, "[this=%p]mapModeTime changed", static_cast<void*>(this));
  } else {
    FluencyResult result;
    m->valid = endFrames(m, &result);
    if (m->valid) {
      std::string text = "b:anim&";
      FluencyField(&text, "lt", std::to_string((m->endTime - m->beginTime) / kFluencyMicrosPerMilli));
      text += FluencyModeTuple(m->context.modeState);
      FluencyField(&text, "t", std::to_string(m->animationType));
      FluencyField(&text, "dg", m->context.deviceGrade);
      FluencyField(&text, "ido", m->context.param281 ? "1" : "0");
      FluencyField(&text, "tv", FluencyFloat(static_cast<float>(m->animationValue)));
      text += FluencyResultTail(result);
      m->record = text;
      deliver(*m);
    }
  }
  // Needed for the discarded cases, which skip endFrames. After endFrames the pointer is already
  // null, so Destroy isn't called twice.
  if (m->frames) {
    m->frames->Destroy();
    m->frames.reset();
  }
}

// --- navigation -------------------------------------------------------------

void FluencyStatistics::NaviMsgArrive() {
  if (!isNavigationEnabled()) return;
  const uint64_t t = now();
  const MapFluencyStatisticsTimes& times = GetMapFluencyStatisticsTimes();
  // Messages belong to one run while the gaps between them stay within naviLoseMicros; a longer
  // gap makes this message the start of a new run. The last-message time must be updated after
  // this test, or the gap would always be 0.
  if (static_cast<int64_t>(t - m_naviLastMessage) > times.naviLoseMicros) m_naviRunStart = t;
  m_naviLastMessage = t;
  ++m_naviMessages;
  // Age of the run, not of the measurement. With a delay of 5 s, a maximum of 60 s and one message
  // per second from second 100, measuring starts at 105 and ends at 161, the first message with an
  // age above 60 s. The record then covers 56 s.
  const int64_t d = static_cast<int64_t>(t - m_naviRunStart);
  if (!m_currentNavi) {
    if (d >= times.naviDelayMicros) {
      m_currentNavi = std::make_unique<NaivFluencyStatistics>();
      startMeasurement(m_currentNavi.get(), "[this=%p]NaviStatisticsSrart");
      m_currentNavi->context = captureContext(false);
    }
    return;
  }
  bool end = false;
  // While a measurement exists the run was already older than the delay, so a smaller age means
  // that the gap test above has just restarted the run.
  if (d < times.naviDelayMicros) {
    VELD_LOGI(kFluencyTag, "[this=%p]Navi break out", static_cast<void*>(this));
    end = true;
  } else if (d > times.naviMaxMicros) {
    VELD_LOGI(kFluencyTag, "[this=%p]NaviEnd with Max Time", static_cast<void*>(this));
    end = true;
  }
  if (end) {
    endNavi();
    // The new run starts at this message, so the next measurement has to wait for the full delay
    // again.
    m_naviRunStart = t;
  }
}

void FluencyStatistics::endNavi() {
  std::unique_ptr<NaivFluencyStatistics> n = std::move(m_currentNavi);
  if (!n || n->state != kFluencyMeasuring) return;
  VELD_LOGI(kFluencyTag, "[this=%p]NaviStatisticsEnd", static_cast<void*>(this));
  n->state = kFluencyEnded;
  n->endTime = now();
  // The return drops the local, whose destructor ends the use of the frame measurement; no record
  // is built.
  if (static_cast<int64_t>(n->endTime - n->beginTime) < GetMapFluencyStatisticsTimes().naviMinMicros) {
    VELD_LOGI(kFluencyTag, "[this=%p]Navi Time Is Too Short", static_cast<void*>(this));
    return;
  }
  FluencyResult result;
  n->valid = endFrames(n.get(), &result);
  if (!n->valid) return;
  std::string text = "b:navi&";
  text += FluencyModeTuple(n->context.modeState);
  FluencyField(&text, "dg", n->context.deviceGrade);
  text += FluencyResultTail(result);
  n->record = text;
  deliver(*n);
}

// --- records ----------------------------------------------------------------

void FluencyStatistics::deliver(const FluencyMeasurementBase& m) {
  m_lastRecord = m.record;
  EventTrackManager::SendGenerateMapInfo(m_view != nullptr ? m_view->engineId() : 0, m.record);
  // Until the first GetRecords call sets this flag, records are sent but not queued, so a host
  // that never asks builds up no queue.
  if (!m_collecting.load(std::memory_order_acquire)) return;
  // The queue keeps the newest 500 records: adding the 501st drops the oldest.
  m_pending.push_back(PendingRecord{m.record, m.beginTime, m.endTime});
  while (m_pending.size() > kFluencyPendingLimit) m_pending.pop_front();
}

// Puts the times in front of the record in whole milliseconds, rounded down: a begin of 1500999
// microseconds gives "begintimestamp:1500".
std::string FluencyStatistics::recordText(const PendingRecord& r) const {
  return "begintimestamp:" + std::to_string(r.begin / kFluencyMicrosPerMilli) +
         "&endtimestamp:" + std::to_string(r.end / kFluencyMicrosPerMilli) + "&" + r.text;
}

bool FluencyStatistics::GetRecords(std::vector<std::string>* out) {
  if (!m_collection.load(std::memory_order_acquire) || out == nullptr) return false;
  // Set before anything else can return, so even a query that gets no records makes deliver keep
  // the following ones.
  m_collecting.store(true, std::memory_order_release);
  // On the logic thread the queue can be read directly. Waiting for Process here would block the
  // very thread that has to run it. True is returned even when the queue was empty.
  if (onLogicThread()) {
    for (const PendingRecord& r : m_pending) out->push_back(recordText(r));
    m_pending.clear();
    return true;
  }
  int32_t expected = kFluencyHandOffIdle;
  // Moves the hand-off from idle to requested, which Process looks for on its next pass. Any other
  // state means that a second caller is waiting, and only one can be served at a time.
  if (!m_handOff.compare_exchange_strong(expected, kFluencyHandOffRequested, std::memory_order_acq_rel)) {
    return false;  // another caller's hand-off is under way
  }
  // Checks first and then sleeps, at most 10 times 50 ms, so the calling thread can be blocked for
  // about half a second when no frame step runs.
  for (int i = 0; i < kFluencyHandOffTries; ++i) {
    expected = kFluencyHandOffReady;
    if (m_handOff.compare_exchange_strong(expected, kFluencyHandOffIdle, std::memory_order_acq_rel)) {
      qtk::AutoLock lock(m_handOffMutex);
      out->insert(out->end(), m_handOffList.begin(), m_handOffList.end());
      m_handOffList.clear();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kFluencyHandOffSleepMillis));
  }
  // Withdraw the request; when the logic thread served it meanwhile, the
  // records are taken all the same rather than left behind.
  expected = kFluencyHandOffRequested;
  if (m_handOff.compare_exchange_strong(expected, kFluencyHandOffIdle, std::memory_order_acq_rel)) return false;
  qtk::AutoLock lock(m_handOffMutex);
  out->insert(out->end(), m_handOffList.begin(), m_handOffList.end());
  m_handOffList.clear();
  // The failed withdrawal means the state is "ready". It has to go back to idle, or every later
  // request from another thread would fail at its first exchange.
  m_handOff.store(kFluencyHandOffIdle, std::memory_order_release);
  return true;
}

void FluencyStatistics::Process() {
  m_processed.fetch_add(1, std::memory_order_relaxed);
  // Served before the switches are checked, so records can still be fetched after all three kinds
  // were turned off.
  if (m_collection.load(std::memory_order_acquire) &&
      m_handOff.load(std::memory_order_acquire) == kFluencyHandOffRequested) {
    std::deque<PendingRecord> served;
    // The queue is moved into a local, not cleared, so that it can be put back if the caller has
    // withdrawn.
    served.swap(m_pending);
    {
      // The list is filled before the state becomes "ready", because the waiting caller reads it
      // as soon as it sees that state. Clearing it first keeps out texts of an earlier hand-off.
      qtk::AutoLock lock(m_handOffMutex);
      m_handOffList.clear();
      for (const PendingRecord& r : served) m_handOffList.push_back(recordText(r));
    }
    int32_t expected = kFluencyHandOffRequested;
    if (!m_handOff.compare_exchange_strong(expected, kFluencyHandOffReady, std::memory_order_acq_rel)) {
      // The caller gave up meanwhile: the records stay pending for the next
      // query.
      qtk::AutoLock lock(m_handOffMutex);
      m_handOffList.clear();
      // deliver runs on this same thread, so nothing was queued since the first swap and this one
      // restores the queue in its old order.
      m_pending.swap(served);
    }
  }
  if (!isGestureEnabled() && !isAnimationEnabled() && !isNavigationEnabled()) return;
  IFrameMeasurementSource* device = measurementSource();
  // A missing device reads as rate 0, so losing or gaining the device counts as a change of frame
  // rate too.
  const int32_t rate = device != nullptr ? device->getDeviceTargetFrameRate() : 0;
  const bool fpsChanged = rate != m_lastTargetRate;
  if (fpsChanged) {
    m_lastTargetRate = rate;
    ++m_fpsChanges;
  }
  const MapModeState mode = currentModeState();
  const bool modeChanged = mode != m_lastMode;
  m_lastMode = mode;
  if (modeChanged) ++m_modeChanges;
  // A gesture is discarded without a record on either change, since its frames would mix two
  // target rates or two map modes.
  if ((fpsChanged || modeChanged) && m_currentGesture && m_currentGesture->state == kFluencyMeasuring) {
    VELD_LOGI(kFluencyTag, "[this=%p]m_currentGesture break off. fpsChanged:%i, mapModeStateChanged:%i",
              static_cast<void*>(this), fpsChanged ? 1 : 0, modeChanged ? 1 : 0);
    m_currentGesture.reset();
  }
  // Navigation ends only on a change of mode, not of frame rate. Unlike a gesture it goes through
  // endNavi, so the stretch before the change still gives a record if it was long enough.
  if (modeChanged && m_currentNavi && m_currentNavi->state == kFluencyMeasuring) {
    VELD_LOGI(kFluencyTag, "[this=%p]m_currentNavi break off. mapModeStateChanged:%i", static_cast<void*>(this), 1);
    endNavi();
    // Restarts the run, so measuring in the new mode begins only after the navigation delay has
    // passed again.
    m_naviRunStart = now();
  }
  const uint64_t t = now();
  const MapFluencyStatisticsTimes& times = GetMapFluencyStatisticsTimes();
  // A gesture longer than gestureMaxMicros is dropped without a record; its remaining messages and
  // its end then find no gesture and are ignored.
  if (m_currentGesture && m_currentGesture->state == kFluencyMeasuring &&
      static_cast<int64_t>(t - m_currentGesture->beginTime) > times.gestureMaxMicros) {
    VELD_LOGI(kFluencyTag, "[this=%p]gesture time out!", static_cast<void*>(this));
    m_currentGesture.reset();
  }
  // Catches messages that have stopped, which NaviMsgArrive can't notice by itself. The
  // measurement is dropped without a record, and the next message sees the same long gap and opens
  // a new run.
  if (m_currentNavi && m_currentNavi->state == kFluencyMeasuring &&
      static_cast<int64_t>(t - m_naviLastMessage) > times.naviLoseMicros) {
    VELD_LOGI(kFluencyTag, "[this=%p]navi is break out!", static_cast<void*>(this));
    m_currentNavi.reset();
  }
}

}  // namespace veld
