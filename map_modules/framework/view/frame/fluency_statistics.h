// Fluency statistics of a map view: how smoothly the map moved during a
// gesture, a camera animation or a stretch of navigation. Each measurement
// runs a frame measurement on the view's render device and adds its own
// context (duration, map mode state, device grade, message counts and
// latency); a finished, valid one becomes a one-line record sent to the
// behaviour log and, while record collection is on, kept for the host's
// query. The object also owns the view's show-map statistics and advances
// them.
//
// Threads: everything but GetRecords and the enable setters runs on the
// view's logic thread; GetRecords from another thread is served by the
// per-frame step through an atomic hand-off.
#pragma once

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/frame/fluency_view_source.h"
#include "map_modules/framework/view/frame/frame_measurement.h"
#include "map_modules/framework/view/frame/show_map_statistics.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

// Limits of the record hand-off.
inline constexpr size_t kFluencyPendingLimit = 500;
inline constexpr int kFluencyHandOffTries = 10;
inline constexpr int kFluencyHandOffSleepMillis = 50;
// Hand-off states.
inline constexpr int32_t kFluencyHandOffIdle = 0;
inline constexpr int32_t kFluencyHandOffRequested = 1;
inline constexpr int32_t kFluencyHandOffReady = 2;
// Measurement states.
inline constexpr uint32_t kFluencyCreated = 0;
inline constexpr uint32_t kFluencyMeasuring = 1;
inline constexpr uint32_t kFluencyEnded = 2;
// Message subtypes counted by a gesture, and the begin and end subtypes.
inline constexpr uint32_t kFluencyGestureSubtypes = 4;
inline constexpr uint32_t kFluencyGestureBegin = 7;
inline constexpr uint32_t kFluencyGestureEnd = 8;
// Animation events: category 1, codes 1 start, 2 and 3 end.
inline constexpr int32_t kFluencyAnimationCategory = 1;
inline constexpr int32_t kFluencyAnimationStart = 1;
inline constexpr int32_t kFluencyAnimationEnd = 2;
inline constexpr int32_t kFluencyAnimationCancel = 3;

// The fields of a frame measurement's result at the end of every record.
std::string FluencyResultTail(const FluencyResult& result);
// "key:(a,b,c)&".
std::string FluencyTuple(const char* key, const std::vector<int64_t>& items);

// What a measurement captures of the view when it starts.
struct FluencyContext {
  MapModeState modeState;
  std::string deviceGrade;
  bool param281 = false;
  float zoomLevel = 0.0f;
  float pitch = 0.0f;
};

class FluencyStatistics;

// One measurement with its frame measurement; the common part of the three
// kinds.
struct FluencyMeasurementBase {
  std::unique_ptr<IFrameMeasurement> frames;
  uint32_t state = kFluencyCreated;
  bool valid = false;
  std::string record;
  uint64_t beginTime = 0;
  uint64_t endTime = 0;
  FluencyContext context;
  ~FluencyMeasurementBase() {
    if (frames) frames->Destroy();
  }
};

struct GestureFluencyStatistics : FluencyMeasurementBase {
  uint32_t counts[kFluencyGestureSubtypes] = {0, 0, 0, 0};
  uint64_t latency[kFluencyGestureSubtypes] = {0, 0, 0, 0};
};

struct NaivFluencyStatistics : FluencyMeasurementBase {};

class AnimationFluencyStatistics : public FluencyMeasurementBase {
 public:
  explicit AnimationFluencyStatistics(FluencyStatistics* owner);
  ~AnimationFluencyStatistics();
  FluencyStatistics* owner() const { return m_owner.Get(); }
  uint64_t fpsCounterAtStart = 0;
  uint64_t modeCounterAtStart = 0;
  uint32_t animationType = 0;
  double animationValue = 0.0;

 private:
  vitrel::SmartPtr<FluencyStatistics> m_owner;
};

// An animation event as the animation service reports it.
struct FluencyAnimationEvent {
  int32_t category = 0;
  int32_t code = 0;
  uint32_t animationId = 0;
  uint32_t type = 0;
  double value = 0.0;
};

// Watches the view's animation events and measures every animation from
// its start to its end.
class AnimationFluencyObserver {
 public:
  explicit AnimationFluencyObserver(FluencyStatistics* statistics);
  virtual ~AnimationFluencyObserver();
  AnimationFluencyObserver(const AnimationFluencyObserver&) = delete;
  AnimationFluencyObserver& operator=(const AnimationFluencyObserver&) = delete;
  virtual void notify(const FluencyAnimationEvent& event);

 private:
  struct FluencyInfo {
    std::unique_ptr<AnimationFluencyStatistics> measurement;
    uint32_t phase = 0;
  };
  vitrel::SmartPtr<FluencyStatistics> m_statistics;
  std::unordered_map<uint32_t, FluencyInfo> m_entries;
};

class FluencyStatistics : public vitrel::RefCounted {
 public:
  using Clock = std::function<uint64_t()>;

  // `view`: what is read of the view (null for a view-less object, in
  // tests). `clock`: microseconds of the engine wall clock (null:
  // WallClockMicros).
  explicit FluencyStatistics(std::unique_ptr<IFluencyViewSource> view = nullptr, Clock clock = Clock());
  ~FluencyStatistics() override;
  FluencyStatistics(const FluencyStatistics&) = delete;
  FluencyStatistics& operator=(const FluencyStatistics&) = delete;

  // The device side the measurements run on: the view's device link, or
  // the one given here (tests). Looked up again when null.
  void setMeasurementSource(IFrameMeasurementSource* source) { m_source = source; }
  // The logic thread of a view-less object (tests); 0: every thread is.
  void setLogicThreadId(uint64_t id) { m_logicThreadId.store(id, std::memory_order_release); }
  IFrameMeasurementSource* measurementSource();

  // Each switch is on only while a device is known.
  void SetGestureEnable(bool on);
  void SetAnimationEnable(bool on);
  void SetNaviEnable(bool on);
  bool isGestureEnabled() const { return m_gesture.load(std::memory_order_acquire); }
  bool isAnimationEnabled() const { return m_animation.load(std::memory_order_acquire); }
  bool isNavigationEnabled() const { return m_navigation.load(std::memory_order_acquire); }
  // The view's configuration switches.
  void setGestureAnimationEnabled(bool on) {
    SetGestureEnable(on);
    SetAnimationEnable(on);
  }
  void setNavigationEnabled(bool on) { SetNaviEnable(on); }
  void setShowMapEnabled(bool screen, bool tile) {
    m_showMap.setScreenSwitch(screen);
    m_showMap.setTileSwitch(tile);
  }
  bool isGestureAnimationEnabled() const { return isGestureEnabled() && isAnimationEnabled(); }
  bool isScreenShowMapEnabled() const { return m_showMap.screenSwitch(); }
  bool isTileShowMapEnabled() const { return m_showMap.tileSwitch(); }
  // Record collection (off at construction).
  void setRecordCollection(bool on) { m_collection.store(on, std::memory_order_release); }

  // Gestures: the begin (true) or end of a gesture, and a processed gesture
  // message of `subtype` created at `created` and processed at `processed`
  // (microseconds).
  void OnGestureStateChange(bool begin);
  void OnGestureMessage(uint32_t subtype, uint64_t created, uint64_t processed);
  // Animations (logic thread only).
  void AnimationStart(AnimationFluencyStatistics* measurement);
  void AnimationEnd(AnimationFluencyStatistics* measurement);
  // Every navigation message.
  void NaviMsgArrive();
  void onNaviEvent(bool /*event*/) { NaviMsgArrive(); }

  // The per-frame step (view culling) and the show-map step (frame commit).
  void Process();
  void ProcessShowMap() { m_showMap.Process(); }
  // The records kept since the first query, as "begintimestamp:...&
  // endtimestamp:...&<record>" texts; false with the collection switch off
  // or when the logic thread did not serve a hand-off in time.
  bool GetRecords(std::vector<std::string>* out);
  ShowMapStatistics& getShowMap() { return m_showMap; }

  // Inspection.
  bool hasGesture() const { return m_currentGesture != nullptr; }
  uint32_t gestureState() const { return m_currentGesture ? m_currentGesture->state : kFluencyCreated; }
  bool hasNavigation() const { return m_currentNavi != nullptr; }
  uint32_t naviState() const { return m_currentNavi ? m_currentNavi->state : kFluencyCreated; }
  size_t pendingCount() const { return m_pending.size(); }
  uint64_t fpsChangeCounter() const { return m_fpsChanges; }
  uint64_t modeChangeCounter() const { return m_modeChanges; }
  int32_t getProcessCount() const { return m_processed.load(std::memory_order_relaxed); }
  int32_t getNaviEventCount() const { return static_cast<int32_t>(m_naviMessages); }
  // The last record built (valid or not), for tests.
  const std::string& lastRecord() const { return m_lastRecord; }
  uint64_t now() const;

 private:
  struct PendingRecord {
    std::string text;
    uint64_t begin = 0;
    uint64_t end = 0;
  };

  bool onLogicThread() const;
  void startMeasurement(FluencyMeasurementBase* m, const char* line);
  FluencyContext captureContext(bool camera) const;
  MapModeState currentModeState() const;
  // Ends the frame measurement; true with a valid result in `out`.
  bool endFrames(FluencyMeasurementBase* m, FluencyResult* out);
  void endGesture();
  void endNavi();
  void deliver(const FluencyMeasurementBase& m);
  std::string recordText(const PendingRecord& r) const;

  std::unique_ptr<IFluencyViewSource> m_view;
  Clock m_clock;
  IFrameMeasurementSource* m_source = nullptr;
  std::atomic<uint64_t> m_logicThreadId{0};
  std::atomic<bool> m_gesture{false};
  std::atomic<bool> m_animation{false};
  std::atomic<bool> m_navigation{false};
  std::unique_ptr<GestureFluencyStatistics> m_currentGesture;
  std::unique_ptr<NaivFluencyStatistics> m_currentNavi;
  ShowMapStatistics m_showMap;
  int32_t m_lastTargetRate = 0;
  uint64_t m_fpsChanges = 0;
  MapModeState m_lastMode;
  uint64_t m_modeChanges = 0;
  uint64_t m_naviMessages = 0;
  uint64_t m_naviRunStart = 0;
  uint64_t m_naviLastMessage = 0;
  std::deque<PendingRecord> m_pending;    // logic thread
  std::atomic<bool> m_collecting{false};  // set by the first query, from any thread
  std::atomic<bool> m_collection{false};
  std::atomic<int32_t> m_handOff{kFluencyHandOffIdle};
  qtk::Mutex m_handOffMutex;
  std::vector<std::string> m_handOffList;  // m_handOffMutex
  std::atomic<int32_t> m_processed{0};
  std::string m_lastRecord;
};

}  // namespace veld
