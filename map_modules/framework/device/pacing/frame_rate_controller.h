// Frame-rate controllers of a render device.
//
// Every render device owns one controller. It keeps the frame rate that the
// views asked for, the number of frames still to render, the longest allowed
// pause between frames and a one-second history of rendered frames. The
// render loop asks it for the delay of the next frame and reads the real
// frame rate and the frame-loss rate from it.
//
//  - CRenderFrameController: the plain controller; frames are timed by
//    delayed refresh messages of the render loop.
//  - CVsyncRenderFrameController: frames are released by the ticks of a vsync
//    source (CRenderDeviceVsync_Android). This platform delivers no display
//    vsync, so the source takes its ticks from a 60 Hz timer thread of its own
//    while it is resumed.
//
// CreateRenderFrameController picks one of the two from the device's vsync
// switch.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

#define RLOOP_LOG(level, tag, ...) ::veld::RenderLoopLog(level, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define RLOOP_LOGI(tag, ...) RLOOP_LOG(::veld::kRenderLoopLogInfo, tag, __VA_ARGS__)
#define RLOOP_REPORT(tag, ...) ::veld::RenderLoopReport(tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

// Six hours: a frame duration equal to it means "no next frame".
inline constexpr int32_t kFrameMaxDurationDefault = 21600000;
// Highest frame rate a controller accepts.
inline constexpr int32_t kFrameMaxFps = 60;

// What a controller tells its render loop (the render operator implements
// it). All operations take the id of the controller's device.
class IRenderFrameListener {
 public:
  virtual ~IRenderFrameListener() {}
  // A timed frame rate was set: arm the delayed drop-frame message.
  virtual void onAutoDropFrame(int32_t deviceId) = 0;
  // A render was requested (the int32 is not used).
  virtual void onRequireRenderMap(int32_t deviceId, int32_t unused) = 0;
  // A vsync tick decided to render; false when the tick could not be handed
  // to the GL side (the frame is then given back).
  virtual bool onVsyncTick(int32_t deviceId) = 0;
  // The timed frame rate was cleared: drop the pending drop-frame message.
  virtual void onCancelDropFrame(int32_t deviceId) = 0;
};

// One entry of a controller's frame history.
struct FrameRecord {
  int64_t timestamp;  // monotonic milliseconds, as given by the caller
  bool lost;          // the frame came later than one frame interval
};

// Frames of a one-second window of a controller's history.
struct FrameHistoryWindow {
  int32_t count = 0;
  int32_t lost = 0;
  int64_t first = 0;  // oldest counted timestamp
  int64_t last = 0;   // newest timestamp
};

// Asked on vsync ticks without remaining frames: (now, idle reference time,
// extra) -> true when the device wants a frame anyway.
using FrameIdleCallback = std::function<bool(int64_t now, int64_t reference, int64_t extra)>;

// Number of the frame recorded last by any controller of the process.
int64_t CurrentRenderFrameNumber();

// Log lines of the render loop: engine logger, module "map". Level bits:
// 8 information, 16 detail, 64 error, 256 start-up timing.
inline constexpr uint32_t kRenderLoopLogInfo = 8;
inline constexpr uint32_t kRenderLoopLogDetail = 16;
inline constexpr uint32_t kRenderLoopLogError = 64;
inline constexpr uint32_t kRenderLoopLogInitTime = 256;
void RenderLoopLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// An error line: engine logger at error level and the host's application log
// sink at level 4.
void RenderLoopReport(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

class IRenderFrameController {
 public:
  virtual ~IRenderFrameController() {}

  virtual void setFps(int32_t fps) = 0;
  virtual void setUpperFpsBound(int32_t fps) = 0;
  virtual void setLowerFpsBound(int32_t fps) = 0;
  virtual int32_t getUpperFpsBound() const = 0;
  virtual int32_t getLowerFpsBound() const = 0;
  // Values 1..21,600,000 are taken; anything else becomes 21,600,000.
  virtual void setMaxDuration(int32_t ms) = 0;
  virtual void setSecondMaxDuration(int32_t ms) = 0;
  // remainFrames - 1 when above 0.
  virtual void consumeFrame() = 0;
  // remainFrames = max(remainFrames, n).
  virtual void addFrames(int32_t n) = 0;
  virtual int32_t getFps() const = 0;
  virtual int64_t getFrameCount() const = 0;
  virtual float getRealRenderFps() = 0;
  virtual int32_t getRemainFrames() const = 0;
  // Plain: frames paced at the maximum duration since frames ran out.
  // Vsync: the next down-sampled frame rate (advances the stage).
  virtual int32_t queryDownSample() = 0;
  virtual void resetDownSampleStage() = 0;
  virtual int32_t getCurrentDuration() const = 0;
  // Records a rendered frame (monotonic milliseconds taken at the start of
  // the render).
  virtual void recordFrame(int64_t timestampMs) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual bool isPaused() const = 0;
  virtual void setRunning(bool running) = 0;
  virtual bool isRunning() const = 0;
  virtual void setListener(IRenderFrameListener* listener) = 0;
  virtual void setDeviceId(int32_t deviceId) = 0;
  virtual int32_t getDeviceId() const = 0;
  virtual void setRenderFpsWithTimer(int32_t fps, bool timer) = 0;
  // The smaller of the two maximum durations.
  virtual int32_t getMaxDuration() const = 0;
  // Delay in milliseconds of the next frame after a frame that cost costMs;
  // negative: no next frame.
  virtual long sendNextFrameMessage(int64_t costMs) = 0;
  // State text of the controller (for pause and resume records).
  virtual const char* getName() const = 0;
  // Monotonic microseconds of the last render request.
  virtual void setRequestTime(int64_t micros) = 0;
  virtual float getFrameLossRate() = 0;
  virtual int32_t fps() const = 0;
  virtual int32_t getMaxFps() const = 0;
  virtual int32_t getFrameInterval() const = 0;
  virtual int64_t getIdleMargin() const = 0;
  virtual void addIdleCallback(void* owner, FrameIdleCallback callback, int64_t extra) = 0;
  virtual void removeIdleCallback(void* owner) = 0;
  virtual bool getDropFrameState() const = 0;
  virtual bool isVsync() const = 0;
};

// Creates the vsync controller when `vsync` is on, else the plain one.
std::unique_ptr<IRenderFrameController> CreateRenderFrameController(bool vsync);

// ---------------------------------------------------------------------------

// What both controllers keep alike: the rate bounds, the two maximum
// durations, the set rate, the remaining frames, the frame count, the
// running flag, the listener and the frame history with its lock.
class CRenderFrameControllerBase : public IRenderFrameController {
 public:
  ~CRenderFrameControllerBase() override;
  CRenderFrameControllerBase(const CRenderFrameControllerBase&) = delete;
  CRenderFrameControllerBase& operator=(const CRenderFrameControllerBase&) = delete;

  void setUpperFpsBound(int32_t fps) override;
  void setLowerFpsBound(int32_t fps) override;
  int32_t getUpperFpsBound() const override { return upper_fps_.load(); }
  int32_t getLowerFpsBound() const override { return lower_fps_.load(); }
  void setMaxDuration(int32_t ms) override;
  void setSecondMaxDuration(int32_t ms) override;
  int32_t getMaxDuration() const override;
  void consumeFrame() override;
  int32_t getFps() const override { return set_fps_.load(); }
  int64_t getFrameCount() const override { return frame_count_.load(); }
  int32_t getRemainFrames() const override { return remain_frames_.load(); }
  bool isPaused() const override { return !running_.load(); }
  void setRunning(bool running) override { running_.store(running); }
  bool isRunning() const override { return running_.load(); }
  void setListener(IRenderFrameListener* listener) override { listener_.store(listener); }
  int32_t getDeviceId() const override { return device_id_.load(); }
  const char* getName() const override { return ""; }
  void setRequestTime(int64_t micros) override { request_time_.store(micros); }
  int32_t fps() const override { return set_fps_.load(); }
  int32_t getMaxFps() const override { return kFrameMaxFps; }

 protected:
  CRenderFrameControllerBase(int32_t upperFps, bool running, int32_t remainFrames);

  // Counts a frame stamped `timestampMs` and returns its history record
  // (lost when it came more than one frame interval after the last render
  // request).
  FrameRecord NoteFrame(int64_t timestampMs);

  std::atomic<int32_t> device_id_{-1};
  std::atomic<int32_t> upper_fps_;
  std::atomic<int32_t> lower_fps_{0};
  std::atomic<int32_t> max_duration_{kFrameMaxDurationDefault};
  std::atomic<int32_t> second_max_duration_{kFrameMaxDurationDefault};
  std::atomic<bool> running_;
  std::atomic<int32_t> set_fps_{30};
  std::atomic<int64_t> frame_count_{0};
  std::atomic<int32_t> remain_frames_;
  std::atomic<int64_t> request_time_{0};
  std::atomic<IRenderFrameListener*> listener_{nullptr};
  // Kept in a reserved vector rather than a list so that recording a frame
  // does not allocate.
  std::vector<FrameRecord> history_;
  qtk::Mutex mutex_;
  // Reused buffer of the readers (guarded by reader_mutex_), so that reading
  // the rates does not allocate once warmed up.
  std::mutex reader_mutex_;
  std::vector<FrameRecord> reader_copy_;
};

class CRenderFrameController : public CRenderFrameControllerBase {
 public:
  CRenderFrameController();
  ~CRenderFrameController() override;

  void setFps(int32_t fps) override;
  void addFrames(int32_t n) override;
  float getRealRenderFps() override;
  int32_t queryDownSample() override { return down_sample_frames_.load(); }
  void resetDownSampleStage() override {}
  int32_t getCurrentDuration() const override { return current_duration_.load(); }
  void recordFrame(int64_t timestampMs) override;
  void pause() override;
  void resume() override;
  void setDeviceId(int32_t deviceId) override { device_id_.store(deviceId); }
  void setRenderFpsWithTimer(int32_t fps, bool timer) override;
  long sendNextFrameMessage(int64_t costMs) override;
  float getFrameLossRate() override;
  int32_t getFrameInterval() const override;
  int64_t getIdleMargin() const override { return 0; }
  void addIdleCallback(void*, FrameIdleCallback, int64_t) override {}
  void removeIdleCallback(void*) override {}
  bool getDropFrameState() const override { return drop_frame_.load(); }
  bool isVsync() const override { return false; }

  bool getTimerFlag() const { return timer_flag_.load(); }

 private:
  // Erases every record before the newest one older than `limit` (that one
  // stays). Caller holds mutex_.
  void TrimHistoryLocked(int64_t limit);
  // Copies the history after trimming it to the last 1.2 s.
  void SnapshotHistory(std::vector<FrameRecord>* out);
  // The window the readers count; false when the history is empty.
  bool ReadWindow(FrameHistoryWindow* window);

  std::atomic<bool> timer_flag_{true};
  std::atomic<bool> drop_frame_{false};
  std::atomic<int32_t> frame_interval_{33};
  std::atomic<int32_t> down_sample_frames_{0};
  std::atomic<int32_t> current_duration_{33};
};

// ---------------------------------------------------------------------------

// Receiver of a vsync source's ticks.
class IVsyncListener {
 public:
  virtual ~IVsyncListener() {}
  virtual void onVsyncNotify() = 0;
};

// A source of display ticks. Dispatch is the entry point of a tick; here a
// timer thread of the source calls it at the preferred rate while the source
// is resumed.
class CRenderDeviceVsync_Android : public vitrel::RefCounted {
 public:
  explicit CRenderDeviceVsync_Android(IVsyncListener* listener);
  ~CRenderDeviceVsync_Android() override;

  void pause();
  void resume();
  bool isResumed() const { return resumed_.load(); }
  // Calls the listener's onVsyncNotify.
  void dispatchTick();
  // Accepted when fps >= 1 and different from the stored value.
  bool setPreferredFps(int32_t fps);
  int32_t getPreferredFps() const { return preferred_fps_.load(); }
  int32_t getMaxRate() const { return kFrameMaxFps; }
  void setDeviceId(int32_t deviceId) { device_id_.store(deviceId); }
  int32_t getDeviceId() const { return device_id_.load(); }
  // Stops the timer thread for good and forgets the listener; no tick is
  // dispatched after it returns (unless called from a tick itself).
  void shutdown();
  // Ticks dispatched so far.
  int64_t getTickCount() const { return ticks_.load(); }

 private:
  void TimerLoop();

  std::atomic<IVsyncListener*> listener_;
  std::atomic<int32_t> preferred_fps_{60};
  std::atomic<int32_t> device_id_{-1};
  std::atomic<bool> resumed_{false};
  std::atomic<int64_t> ticks_{0};
  std::mutex timer_mutex_;
  std::condition_variable timer_cv_;
  std::thread timer_thread_;
  bool timer_stop_ = false;  // guarded by timer_mutex_
};

class CVsyncRenderFrameController : public CRenderFrameControllerBase, public IVsyncListener {
 public:
  CVsyncRenderFrameController();
  ~CVsyncRenderFrameController() override;

  void setFps(int32_t fps) override;
  void addFrames(int32_t n) override;
  float getRealRenderFps() override;
  int32_t queryDownSample() override;
  void resetDownSampleStage() override { down_sample_stage_.store(0); }
  int32_t getCurrentDuration() const override { return current_interval_.load(); }
  void recordFrame(int64_t timestampMs) override;
  void pause() override;
  void resume() override;
  void setDeviceId(int32_t deviceId) override;
  void setRenderFpsWithTimer(int32_t, bool) override {}
  long sendNextFrameMessage(int64_t) override { return 32; }
  float getFrameLossRate() override;
  int32_t getFrameInterval() const override;
  int64_t getIdleMargin() const override { return second_max_duration_.load(); }
  void addIdleCallback(void* owner, FrameIdleCallback callback, int64_t extra) override;
  void removeIdleCallback(void* owner) override;
  bool getDropFrameState() const override { return false; }
  bool isVsync() const override { return true; }

  // A tick of the vsync source: decides whether this tick renders and, when
  // it does, hands the tick to the listener.
  void onVsyncNotify() override;

  CRenderDeviceVsync_Android* getVsyncSource() const { return source_; }

  // Decision of one tick at wall-clock `nowMs`: 3 a frame of the set rate,
  // 1 an idle callback asked for a frame, 0 no frame. Exposed for tests.
  int32_t decideTick(int64_t nowMs);

 private:
  struct IdleEntry {
    FrameIdleCallback callback;
    int64_t extra;
  };

  // The window the readers count; false when no frame was recorded within
  // the last second.
  bool ReadWindow(FrameHistoryWindow* window);

  std::atomic<int32_t> base_interval_{33};
  std::atomic<int32_t> current_interval_{33};
  std::atomic<int32_t> window_max_fps_{0};
  CRenderDeviceVsync_Android* source_ = nullptr;  // owned reference
  std::atomic<int32_t> last_tick_fps_{0};
  // Touched only by ticks (and reset by resume).
  std::atomic<int32_t> tick_count_{0};
  std::atomic<int64_t> last_decision_time_{0};
  std::atomic<int64_t> idle_reference_time_{0};
  std::atomic<int32_t> down_sample_stage_{0};
  std::unordered_map<void*, IdleEntry> idle_callbacks_;  // guarded by mutex_
};

}  // namespace veld
