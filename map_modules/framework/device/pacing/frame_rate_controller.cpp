/*
 * Two controllers pace a device's rendering from a set rate and a count of remaining frames. The
 * plain one is asked: sendNextFrameMessage() returns the wait before the next frame. The vsync one
 * is driven: a timer thread ticks, decideTick() chooses whether this tick renders, and the
 * listener is told. In both, recordFrame() adds to a short history from which the real rate and
 * the loss rate are read. The histories and idle callbacks are guarded by mutex_, while rates and
 * counters are atomics that other threads may set at any time.
 */
#include "map_modules/framework/device/pacing/frame_rate_controller.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "qtk/clock.h"
#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"

namespace veld {

namespace {

constexpr char kFrcModule[] = "map";
// The render loop's lines go to group 1.
constexpr vitrel::LogChannel kFrcChannel = {1, kFrcModule, 1024};
// Room for about one second of frames at 60 a second, so the vectors seldom grow while a lock is
// held.
constexpr int32_t kFrcHistoryReserve = 64;
constexpr int64_t kFrcWindowMs = 1000;
constexpr int64_t kFrcPlainTrimMs = 1200;

// One value for all controllers: it holds the frame count of whichever controller noted a frame
// last.
std::atomic<int64_t> g_frc_current_frame{0};

int32_t FrcClampDuration(int32_t ms) {
  // Out-of-range values become the default maximum, not the nearest bound: 0 gives
  // kFrameMaxDurationDefault, not 1.
  return (ms >= 1 && ms <= kFrameMaxDurationDefault) ? ms : kFrameMaxDurationDefault;
}

// remainFrames - 1 when above 0, as one atomic step.
void FrcConsume(std::atomic<int32_t>* frames) {
  int32_t cur = frames->load();
  // A failed exchange reloads `cur`, so the test for above 0 is made again on the fresh value. A
  // plain decrement could take the count below 0 when two threads consume the last frame.
  while (cur > 0 && !frames->compare_exchange_weak(cur, cur - 1)) {
  }
}

void FrcRaiseTo(std::atomic<int32_t>* value, int32_t n) {
  int32_t cur = value->load();
  // Only ever raises: asking for 3 while 10 are stored leaves 10.
  while (cur < n && !value->compare_exchange_weak(cur, n)) {
  }
}

// A frame is lost when more than one frame interval passed between the
// render request and its frame.
bool FrcIsLost(int32_t fps, int64_t requestMicros) {
  if (fps <= 0) return false;
  float waited = static_cast<float>(qtk::MonotonicMicros() - requestMicros) * 0.001f;
  // The interval is whole milliseconds: at 60 fps it is 16, so a frame 20 ms after its request is
  // lost and one after 15 ms is not. The request time must come from the same monotonic
  // microsecond clock.
  return static_cast<float>(1000 / fps) < waited;
}

void FrcNoteFrame(std::atomic<int64_t>* count) {
  int64_t n = count->fetch_add(1) + 1;
  g_frc_current_frame.store(n);
}

// Rate of `count` frames over [first, last]. Frames stamped in the same
// millisecond give no interval to divide by: the rate is 0.
float FrcRate(int32_t count, int64_t first, int64_t last) {
  int64_t span = last - first;
  if (span <= 0) return 0.0f;
  return static_cast<float>(count) * 1000.0f / static_cast<float>(span);
}

// Plain walk: the records before the newest, walking back from it, while
// their timestamp is within a second of the newest.
FrameHistoryWindow FrcPlainWindow(const std::vector<FrameRecord>& h) {
  FrameHistoryWindow w;
  if (h.empty()) return w;
  w.last = h.back().timestamp;
  w.first = w.last;
  // Leaving the newest out makes the count one of intervals, not of frames: records at 0, 100 and
  // 200 ms give count 2 over 200 ms, which is 10 fps. A single record gives count 0.
  for (size_t i = h.size() - 1; i-- > 0;) {
    if (h[i].timestamp < w.last - kFrcWindowMs) break;
    ++w.count;
    if (h[i].lost) ++w.lost;
    w.first = h[i].timestamp;
  }
  return w;
}

// Vsync walk: the records from the newest backwards (newest included) while
// their timestamp is within a second of now.
FrameHistoryWindow FrcVsyncWindow(const std::vector<FrameRecord>& h, int64_t now) {
  FrameHistoryWindow w;
  if (h.empty()) return w;
  w.last = h.back().timestamp;
  w.first = w.last;
  for (size_t i = h.size(); i-- > 0;) {
    // The cut is made against now, so records age out even when no new frame arrives.
    if (h[i].timestamp < now - kFrcWindowMs) break;
    ++w.count;
    if (h[i].lost) ++w.lost;
    w.first = h[i].timestamp;
  }
  return w;
}

}  // namespace

int64_t CurrentRenderFrameNumber() { return g_frc_current_frame.load(); }

void RenderLoopLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kFrcChannel, level, tag, function, line, format, args);
  va_end(args);
}

void RenderLoopReport(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVReport(kFrcChannel, tag, function, line, format, args);
  va_end(args);
}

std::unique_ptr<IRenderFrameController> CreateRenderFrameController(bool vsync) {
  if (vsync) return std::make_unique<CVsyncRenderFrameController>();
  return std::make_unique<CRenderFrameController>();
}

// ---------------------------------------------------------------------------
// Shared by both controllers

CRenderFrameControllerBase::CRenderFrameControllerBase(int32_t upperFps, bool running, int32_t remainFrames)
    : upper_fps_(upperFps), running_(running), remain_frames_(remainFrames) {
  // The reader's copy is kept between reads, so that its storage is reused.
  history_.reserve(kFrcHistoryReserve);
  reader_copy_.reserve(kFrcHistoryReserve);
}

CRenderFrameControllerBase::~CRenderFrameControllerBase() = default;

void CRenderFrameControllerBase::setUpperFpsBound(int32_t fps) {
  // Out-of-range bounds are ignored and the old bound stays, unlike the durations below, which
  // fall back to the default.
  if (fps >= 0 && fps <= kFrameMaxFps) upper_fps_.store(fps);
}

void CRenderFrameControllerBase::setLowerFpsBound(int32_t fps) {
  if (fps >= 0 && fps <= kFrameMaxFps) lower_fps_.store(fps);
}

void CRenderFrameControllerBase::setMaxDuration(int32_t ms) { max_duration_.store(FrcClampDuration(ms)); }

void CRenderFrameControllerBase::setSecondMaxDuration(int32_t ms) { second_max_duration_.store(FrcClampDuration(ms)); }

int32_t CRenderFrameControllerBase::getMaxDuration() const {
  // The two limits are set independently and the shorter one wins: 500 and 200 give 200.
  return std::min(max_duration_.load(), second_max_duration_.load());
}

void CRenderFrameControllerBase::consumeFrame() { FrcConsume(&remain_frames_); }

FrameRecord CRenderFrameControllerBase::NoteFrame(int64_t timestampMs) {
  // Judged against the latest stored request time, so it must run when the frame is recorded and
  // not when the history is read. Both recordFrame() methods call it before they take mutex_.
  bool lost = FrcIsLost(set_fps_.load(), request_time_.load());
  FrcNoteFrame(&frame_count_);
  return FrameRecord{timestampMs, lost};
}

// ---------------------------------------------------------------------------
// Plain controller

CRenderFrameController::CRenderFrameController()
    : CRenderFrameControllerBase(/*upperFps=*/60, /*running=*/true, /*remainFrames=*/10) {}

CRenderFrameController::~CRenderFrameController() = default;

void CRenderFrameController::setFps(int32_t fps) {
  if (fps < 0 || fps > kFrameMaxFps) return;
  set_fps_.store(fps);
  // 30 fps gives 33 ms. For 0 fps the limit is captured now: a later setMaxDuration() changes
  // getFrameInterval() but not the stored interval that sendNextFrameMessage() uses.
  int32_t interval = fps > 0 ? 1000 / fps : getMaxDuration();
  frame_interval_.store(interval);
  current_duration_.store(interval);
}

void CRenderFrameController::addFrames(int32_t n) {
  FrcRaiseTo(&remain_frames_, n);
  // Ends any slowed-down pace at once, since the idle branch of sendNextFrameMessage() may have
  // stored a longer duration.
  current_duration_.store(frame_interval_.load());
}

int32_t CRenderFrameController::getFrameInterval() const {
  int32_t fps = set_fps_.load();
  return fps > 0 ? 1000 / fps : getMaxDuration();
}

void CRenderFrameController::pause() { running_.store(false); }

void CRenderFrameController::resume() {
  running_.store(true);
  // Guarantees at least ten frames at the set rate after a pause.
  addFrames(10);
}

void CRenderFrameController::setRenderFpsWithTimer(int32_t fps, bool timer) {
  timer_flag_.store(timer);
  // The rate is stored before the listener is told, so a listener that reads it back sees the new
  // one.
  setFps(fps);
  IRenderFrameListener* listener = listener_.load();
  if (listener == nullptr) return;
  if (timer) {
    // With the timer on and a rate of 0 nobody is told.
    if (fps >= 1) listener->onAutoDropFrame(device_id_.load());
  } else {
    listener->onCancelDropFrame(device_id_.load());
  }
}

long CRenderFrameController::sendNextFrameMessage(int64_t costMs) {
  // A negative cost would lengthen the wait beyond the chosen duration.
  if (costMs < 0) costMs = 0;
  int32_t duration;
  if (remain_frames_.load() > 0) {
    // A frame of the set rate: it uses up one of the remaining frames.
    duration = frame_interval_.load();
    down_sample_frames_.store(0);
    consumeFrame();
  } else {
    int32_t max = getMaxDuration();
    int32_t interval = frame_interval_.load();
    // With no frames left the loop slows to the limit, but never runs faster than the set rate:
    // limit 200 and interval 33 give 200, limit 20 and interval 33 give 33.
    duration = static_cast<uint32_t>(max) > static_cast<uint32_t>(interval) ? max : interval;
    down_sample_frames_.fetch_add(1);
  }
  current_duration_.store(duration);
  // Also true while frames remain if the interval itself reaches the limit, as it does when the
  // rate was set to 0.
  bool drop = duration >= getMaxDuration();
  drop_frame_.store(drop);
  // The render cost is taken off the wait: 33 ms less a cost of 10 gives 23, and a cost of 50
  // gives 0. A duration equal to the default maximum returns -1, which callers must tell apart
  // from a wait.
  long delay = duration == kFrameMaxDurationDefault ? -1 : static_cast<long>(std::max<int64_t>(duration - costMs, 0));
  RLOOP_LOGI("maps",
             "[this=%p]m_DeviceID=%d, setfps=%d, downDura=%d, curFrameCost=% ld ,delayTime=%lu, m_bDropFrame=%d, "
             "remainFrames=%d, m_uDownSampleFrames=%d, maxDuration=%d",
             static_cast<void*>(this), device_id_.load(), set_fps_.load(), duration, static_cast<long>(costMs),
             static_cast<unsigned long>(delay), drop ? 1 : 0, remain_frames_.load(), down_sample_frames_.load(),
             getMaxDuration());
  return delay;
}

// The caller holds mutex_. With records at 0, 500 and 1600 and a limit of 1000, the one at 500
// stays and the one at 0 goes. As one older record is kept, a history that has had a frame never
// becomes empty.
void CRenderFrameController::TrimHistoryLocked(int64_t limit) {
  // Keep the newest record older than the limit; erase everything before it.
  size_t keep_from = 0;
  for (size_t i = history_.size(); i-- > 0;) {
    if (history_[i].timestamp < limit) {
      keep_from = i;
      break;
    }
  }
  if (keep_from > 0) history_.erase(history_.begin(), history_.begin() + static_cast<long>(keep_from));
}

void CRenderFrameController::recordFrame(int64_t timestampMs) {
  FrameRecord record = NoteFrame(timestampMs);
  qtk::AutoLock lock(mutex_);
  history_.push_back(record);
  // Trims against the frame's own stamp, while SnapshotHistory() trims against the monotonic
  // clock, so stamps must be in monotonic milliseconds.
  TrimHistoryLocked(timestampMs - kFrcWindowMs);
}

void CRenderFrameController::SnapshotHistory(std::vector<FrameRecord>* out) {
  qtk::AutoLock lock(mutex_);
  TrimHistoryLocked(qtk::MonotonicMillis() - kFrcPlainTrimMs);
  out->assign(history_.begin(), history_.end());
}

bool CRenderFrameController::ReadWindow(FrameHistoryWindow* window) {
  // reader_mutex_ guards reader_copy_ and is taken before mutex_; keep that order. The walk then
  // runs on the copy, so the thread that records frames waits only for the copying.
  std::lock_guard<std::mutex> reader(reader_mutex_);
  SnapshotHistory(&reader_copy_);
  if (reader_copy_.empty()) return false;
  *window = FrcPlainWindow(reader_copy_);
  return true;
}

float CRenderFrameController::getRealRenderFps() {
  FrameHistoryWindow w;
  if (!ReadWindow(&w)) {
    RLOOP_LOG(kRenderLoopLogDetail, "maps", "[this=%p][realfps] fpsCount=0, realFPS=0.0", static_cast<void*>(this));
    return 0.0f;
  }
  // Below two intervals no rate is worked out and the count itself, 0 or 1, is returned. After a
  // long idle time only the one kept record is left, which gives 0.
  if (w.count >= 2) {
    float fps = FrcRate(w.count, w.first, w.last);
    RLOOP_LOGI("maps",
               "[this=%p][realfps]setFps=%d, fpsCount=%d, realFPS=%f, firstValid=%ld, lastValid=%ld, timeDiff=%ld",
               static_cast<void*>(this), set_fps_.load(), w.count, static_cast<double>(fps), static_cast<long>(w.first),
               static_cast<long>(w.last), static_cast<long>(w.last - w.first));
    return fps;
  }
  RLOOP_LOG(kRenderLoopLogDetail, "maps", "[this=%p][realfps] fpsCount=%d, realFPS=%f", static_cast<void*>(this),
            w.count, static_cast<double>(w.count));
  return static_cast<float>(w.count);
}

float CRenderFrameController::getFrameLossRate() {
  FrameHistoryWindow w;
  if (!ReadWindow(&w)) {
    RLOOP_LOG(kRenderLoopLogDetail, "maps", "[this=%p][frameLosss] fpsCount=0, realFPS=0.0", static_cast<void*>(this));
    return 0.0f;
  }
  if (w.count >= 2) {
    // Dividing by the larger of set rate and count keeps the result within 0 to 100: 3 lost of 30
    // frames at a set 60 gives 5%. A set rate of 0 is no problem, since the count is at least 2
    // here.
    float rate = static_cast<float>(w.lost) / static_cast<float>(std::max(set_fps_.load(), w.count)) * 100.0f;
    RLOOP_LOGI("maps", "[this=%p][frameLosss] frameLossNumPerSecond=%.2f, frameLossRate=%.2f%%",
               static_cast<void*>(this), static_cast<double>(FrcRate(w.lost, w.first, w.last)),
               static_cast<double>(rate));
    return rate;
  }
  RLOOP_LOG(kRenderLoopLogDetail, "maps", "[this=%p][frameLosss] fpsCount=%d, realFPS=%f", static_cast<void*>(this),
            w.count, static_cast<double>(w.count));
  return static_cast<float>(w.count);
}

// ---------------------------------------------------------------------------
// Vsync source

CRenderDeviceVsync_Android::CRenderDeviceVsync_Android(IVsyncListener* listener) : listener_(listener) {}

CRenderDeviceVsync_Android::~CRenderDeviceVsync_Android() { shutdown(); }

// Only the flag changes: the timer thread sees it after its current wait and then sleeps. A tick
// already being dispatched still reaches the listener.
void CRenderDeviceVsync_Android::pause() { resumed_.store(false); }

void CRenderDeviceVsync_Android::resume() {
  if (resumed_.load()) return;
  RLOOP_LOGI("vsync", "[this=%p]resume", static_cast<void*>(this));
  std::lock_guard<std::mutex> lock(timer_mutex_);
  // Shutdown is final: a source that was shut down cannot be resumed.
  if (timer_stop_) return;
  resumed_.store(true);
  // The thread is created on the first resume and reused by later ones. It blocks on timer_mutex_
  // until this method returns.
  if (!timer_thread_.joinable()) timer_thread_ = std::thread(&CRenderDeviceVsync_Android::TimerLoop, this);
  timer_cv_.notify_all();
}

void CRenderDeviceVsync_Android::dispatchTick() {
  IVsyncListener* listener = listener_.load();
  ticks_.fetch_add(1);
  if (listener != nullptr) listener->onVsyncNotify();
}

bool CRenderDeviceVsync_Android::setPreferredFps(int32_t fps) {
  bool res = fps >= 1 && fps != preferred_fps_.load();
  if (res) {
    // Stored before the mutex is taken: the timer either reads the new rate in its wait condition
    // or is already asleep when the notify comes, so the change is not missed.
    preferred_fps_.store(fps);
    // Wake the timer so that the next tick follows the new period.
    std::lock_guard<std::mutex> lock(timer_mutex_);
    timer_cv_.notify_all();
  }
  RLOOP_LOGI("vsync", "[this=%p]setPreferredFps %d res = %d", static_cast<void*>(this), fps, res ? 1 : 0);
  return res;
}

void CRenderDeviceVsync_Android::shutdown() {
  {
    std::lock_guard<std::mutex> lock(timer_mutex_);
    // The flag is set under the mutex so the timer cannot miss it between its check and its sleep.
    // The lock must be released before the join, because the timer needs it to leave its loop.
    timer_stop_ = true;
    resumed_.store(false);
    timer_cv_.notify_all();
  }
  if (timer_thread_.joinable()) {
    // A shutdown called from within a tick runs on the timer thread, and a thread cannot join
    // itself.
    if (timer_thread_.get_id() == std::this_thread::get_id()) {
      timer_thread_.detach();
    } else {
      timer_thread_.join();
    }
  }
  listener_.store(nullptr);
}

void CRenderDeviceVsync_Android::TimerLoop() {
  using Clock = std::chrono::steady_clock;
  // The mutex is held throughout except while waiting and while a tick is dispatched.
  std::unique_lock<std::mutex> lock(timer_mutex_);
  Clock::time_point next = Clock::now();
  while (!timer_stop_) {
    if (!resumed_.load()) {
      timer_cv_.wait(lock, [this] { return timer_stop_ || resumed_.load(); });
      // Restarts the time base, so that the paused time does not count as being behind.
      next = Clock::now();
      continue;
    }
    // The display rate follows the preferred rate, never above 60 Hz.
    int32_t rate = std::min(std::max(preferred_fps_.load(), 1), kFrameMaxFps);
    Clock::duration period = std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(1000000 / rate));
    // Steps from the last deadline, not from now, so the time spent in a tick does not add up as
    // drift. With a 20 ms period and a last deadline of 100, waking at 130 keeps 120 and ticks at
    // once; waking at 150 moves the deadline to 150 and skips the missed ticks.
    next += period;
    Clock::time_point now = Clock::now();
    if (next + period < now) next = now;  // fell behind: do not burst
    int32_t seen_rate = rate;
    timer_cv_.wait_until(lock, next, [this, seen_rate] { return timer_stop_ || preferred_fps_.load() != seen_rate; });
    if (timer_stop_) break;
    // A changed rate gives no tick of its own: a full new period is counted from now.
    if (preferred_fps_.load() != seen_rate) {
      next = Clock::now();
      continue;
    }
    // The wait does not end on a pause, so the flag is checked again before the tick.
    if (!resumed_.load()) continue;
    // The listener may call back into resume() or setPreferredFps(), which lock this mutex;
    // holding it here would deadlock.
    lock.unlock();
    dispatchTick();
    lock.lock();
  }
}

// ---------------------------------------------------------------------------
// Vsync controller

CVsyncRenderFrameController::CVsyncRenderFrameController()
    : CRenderFrameControllerBase(/*upperFps=*/20, /*running=*/false, /*remainFrames=*/3) {
  // No thread runs yet: the source starts its timer on the first resume(), in step with running_
  // starting as false.
  source_ = new CRenderDeviceVsync_Android(this);
}

CVsyncRenderFrameController::~CVsyncRenderFrameController() {
  // No tick may reach this object once its members start to go away.
  source_->shutdown();
  source_->Release();
  source_ = nullptr;
}

void CVsyncRenderFrameController::setFps(int32_t fps) {
  // The highest request since the last tick wins, as decideTick() resets this maximum: 20, 30,
  // then 15 between two ticks gives 30.
  FrcRaiseTo(&window_max_fps_, fps);
  int32_t set = std::min(window_max_fps_.load(), kFrameMaxFps);
  if (set < 0) set = 0;
  set_fps_.store(set);
  int32_t interval = set > 0 ? 1000 / set : getMaxDuration();
  base_interval_.store(interval);
  current_interval_.store(interval);
  if (source_ != nullptr && set != last_tick_fps_.load() && set >= 1) source_->setPreferredFps(set);
}

void CVsyncRenderFrameController::addFrames(int32_t n) {
  FrcRaiseTo(&remain_frames_, n);
  current_interval_.store(base_interval_.load());
}

int32_t CVsyncRenderFrameController::getFrameInterval() const {
  int32_t fps = set_fps_.load();
  // A rate of 0 gives 0 here, where the plain controller gives its maximum duration.
  return fps < 1 ? 0 : 1000 / fps;
}

int32_t CVsyncRenderFrameController::queryDownSample() {
  // Each call moves one stage on, so asking has a side effect. From stage 0 at 60 fps with a lower
  // bound of 5, the calls return 30, 30, 15, 15, 10, 10 and then 5.
  int32_t s = down_sample_stage_.fetch_add(1);
  int32_t fps = getFps();
  int32_t lower = lower_fps_.load();
  int32_t step;
  if (s < 2) {
    step = fps / 2;
  } else if (s < 4) {
    step = fps / 4;
  } else if (s < 6) {
    step = fps / 6;
  } else {
    step = lower;
  }
  return std::max(lower, step);
}

void CVsyncRenderFrameController::recordFrame(int64_t timestampMs) {
  FrameRecord record = NoteFrame(timestampMs);
  qtk::AutoLock lock(mutex_);
  history_.push_back(record);
  // Unlike the plain controller, no older record is kept. The new record carries timestampMs
  // itself, so it always stays.
  size_t drop = 0;
  while (drop < history_.size() && history_[drop].timestamp < timestampMs - kFrcWindowMs) ++drop;
  if (drop > 0) history_.erase(history_.begin(), history_.begin() + static_cast<long>(drop));
}

void CVsyncRenderFrameController::pause() {
  // Cleared before the source is paused, so a tick already under way can still be stopped by the
  // check in onVsyncNotify().
  running_.store(false);
  source_->pause();
}

void CVsyncRenderFrameController::resume() {
  window_max_fps_.store(0);
  idle_reference_time_.store(0);
  // With a last rate of 0, the first tick that has frames left counts as a rate increase and
  // renders at once. These resets must come before the source resumes, or a tick could use the old
  // values.
  last_tick_fps_.store(0);
  running_.store(true);
  source_->resume();
}

void CVsyncRenderFrameController::setDeviceId(int32_t deviceId) {
  device_id_.store(deviceId);
  source_->setDeviceId(deviceId);
}

void CVsyncRenderFrameController::addIdleCallback(void* owner, FrameIdleCallback callback, int64_t extra) {
  qtk::AutoLock lock(mutex_);
  // The first registration of an owner wins; to change its callback the owner must remove it
  // first.
  if (idle_callbacks_.count(owner) != 0) return;
  idle_callbacks_.emplace(owner, IdleEntry{std::move(callback), extra});
}

void CVsyncRenderFrameController::removeIdleCallback(void* owner) {
  // decideTick() runs the callbacks under this mutex, so a removal from another thread waits for a
  // running callback and none of that owner's starts afterwards.
  qtk::AutoLock lock(mutex_);
  idle_callbacks_.erase(owner);
}

bool CVsyncRenderFrameController::ReadWindow(FrameHistoryWindow* window) {
  std::lock_guard<std::mutex> reader(reader_mutex_);
  {
    qtk::AutoLock lock(mutex_);
    reader_copy_.assign(history_.begin(), history_.end());
  }
  int64_t now = qtk::MonotonicMillis();
  // A newest record older than a second means that nothing was rendered lately, so the rates read
  // 0.
  if (reader_copy_.empty() || reader_copy_.back().timestamp < now - kFrcWindowMs) return false;
  *window = FrcVsyncWindow(reader_copy_, now);
  return true;
}

float CVsyncRenderFrameController::getRealRenderFps() {
  FrameHistoryWindow w;
  if (!ReadWindow(&w)) {
    RLOOP_LOG(kRenderLoopLogDetail, "maps", "[this=%p][realfps] fpsCount=%d, realFPS=%f", static_cast<void*>(this), 0,
              0.0);
    return 0.0f;
  }
  if (w.count >= 2) {
    float fps = FrcRate(w.count, w.first, w.last);
    RLOOP_LOGI("maps", "[this=%p][realfps] fpsCount=%d, realFPS=%f, firstValid=%ld, lastValid=%ld, timeDiff=%ld",
               static_cast<void*>(this), w.count, static_cast<double>(fps), static_cast<long>(w.first),
               static_cast<long>(w.last), static_cast<long>(w.last - w.first));
    return fps;
  }
  return 1.0f;
}

float CVsyncRenderFrameController::getFrameLossRate() {
  FrameHistoryWindow w;
  if (!ReadWindow(&w)) return 0.0f;
  if (w.count >= 2) {
    float rate = static_cast<float>(w.lost) / static_cast<float>(std::max(set_fps_.load(), w.count)) * 100.0f;
    RLOOP_LOGI("maps", "[this=%p][frameLosss] frameLossNumPerSecond=%.2f, frameLossRate=%.2f%%",
               static_cast<void*>(this), static_cast<double>(FrcRate(w.lost, w.first, w.last)),
               static_cast<double>(rate));
    return rate;
  }
  return 1.0f;
}

int32_t CVsyncRenderFrameController::decideTick(int64_t nowMs) {
  // Counts the ticks since the last decision to render. The result is 0 for no frame, 1 when an
  // idle callback asked for one, and 3 when a remaining frame was used; bit 0 means render in both
  // cases.
  int32_t ticks = tick_count_.fetch_add(1) + 1;
  int32_t fps = getFps();
  int32_t decision = 0;
  if (fps > 0 && source_ != nullptr && remain_frames_.load() > 0) {
    int32_t last = last_tick_fps_.load();
    int32_t preferred = source_->getPreferredFps();
    bool render;
    // A raised rate renders at once instead of waiting out the old spacing.
    if (fps > last || fps >= preferred) {
      render = true;
    } else {
      // Every n-th tick renders, n = preferred / fps rounded half away from 0.
      long every = std::lround(static_cast<double>(preferred) / static_cast<double>(fps));
      // With a preferred 60, a rate of 25 gives 2.4 and renders every 2nd tick; 24 gives 2.5 and
      // renders every 3rd.
      render = ticks >= every;
    }
    if (render) {
      consumeFrame();
      decision = 3;
    }
  }
  if (decision == 0) {
    // Idle callbacks are asked only when no remaining frame was used, and the first that returns
    // true ends the search.
    qtk::AutoLock lock(mutex_);
    int64_t reference = idle_reference_time_.load();
    for (auto& entry : idle_callbacks_) {
      if (entry.second.callback && entry.second.callback(nowMs, reference, entry.second.extra)) {
        decision = 1;
        break;
      }
    }
  }
  // Done on every tick, rendered or not: it opens a new window for the requests that setFps()
  // collects.
  window_max_fps_.store(0);
  last_tick_fps_.store(fps);
  if (decision & 1) {
    tick_count_.store(0);
    last_decision_time_.store(nowMs);
    // The idle margin counts from the last frame that was decided.
    idle_reference_time_.store(nowMs);
  }
  return decision;
}

void CVsyncRenderFrameController::onVsyncNotify() {
  // Decided before the running check, so the counters move on even when the tick is then
  // discarded. The idle callbacks get wall-clock time, not the monotonic time of the frame
  // history.
  int32_t decision = decideTick(qtk::WallClockMillis());
  if (source_ == nullptr || !running_.load() || (decision & 1) == 0) return;
  IRenderFrameListener* listener = listener_.load();
  if (listener == nullptr) return;
  bool handed = listener->onVsyncTick(device_id_.load());
  // Only decision 3 took a frame from the count, so only it gives one back when the listener did
  // not accept the tick: 3 remaining became 2 and is 3 again. An idle frame took none.
  if (decision == 3 && !handed) {
    int32_t remain = remain_frames_.fetch_add(1) + 1;
    RLOOP_LOGI("async_render", "[this=%p]renderMsgDone:%d. canRenderFlag=%d RemainFrames = %d",
               static_cast<void*>(this), 0, decision, remain);
  }
}

}  // namespace veld
