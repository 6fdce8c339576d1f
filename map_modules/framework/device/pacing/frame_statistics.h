// Frame statistics of a render device: a ring of per-frame timing records
// filled by the device's logic frame, its render requests and its render
// starts, and measurements that turn the records of a span into fluency
// figures (frame rate, lost frames, janks, 1 % low rate, overshoot).
//
// The ring records only while a measurement runs; until then every hook
// costs one atomic load.
//
// Threads: the logic-frame hook, the render-request hook, the trim, the
// drain of render starts and every measurement operation run on the
// device's logic thread; the render-start hook runs on its render thread
// and reaches the logic side only through the requested-frame word (under
// a mutex) and a lock-free stack of render starts; pause comes from any
// thread (atomic).
#pragma once

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "map_modules/framework/view/frame/frame_measurement.h"
#include "qtk/lock.h"

namespace veld {

// Completeness bits of a frame record.
inline constexpr uint8_t kFrameRecRequested = 1;
inline constexpr uint8_t kFrameRecLogicPeriod = 2;
inline constexpr uint8_t kFrameRecRenderStart = 4;
inline constexpr uint8_t kFrameRecNextRenderStart = 8;
inline constexpr uint8_t kFrameRecComplete = 15;

// Request flags of the render-request tracker.
inline constexpr int32_t kFrameRequestPaused = 1;
inline constexpr int32_t kFrameRequestRepeated = 8;

// Status bits of a measurement's result.
inline constexpr int32_t kFrameStatusTargetChanged = 0x1;
inline constexpr int32_t kFrameStatusRequestBits = 0x2 | 0x4;
inline constexpr int32_t kFrameStatusNonPositiveTarget = 0x8;
inline constexpr int32_t kFrameStatusRepeatedRequest = 0x10;
inline constexpr int32_t kFrameStatusPausedRequest = 0x20;
inline constexpr int32_t kFrameStatusThirdUntimed = 0x40;
inline constexpr int32_t kFrameStatusTimedAfterUntimed = 0x80;
inline constexpr int32_t kFrameStatusNoData = 0x100;
inline constexpr int32_t kFrameStatusIncomplete = 0x200;
inline constexpr int32_t kFrameStatusFoldGap = 0x400;
inline constexpr int32_t kFrameStatusNegativeDeviceRate = 0x800;
// A result is valid up to these.
inline constexpr int32_t kFrameStrictThreshold = 7;
inline constexpr int32_t kFrameLenientThreshold = 63;

// Jank limits (microseconds of render period).
inline constexpr uint64_t kFrameJankPeriod = 83334;
inline constexpr uint64_t kFrameBigJankPeriod = 125000;
inline constexpr uint64_t kFrameSmallJankPeriod = 41667;
// Render starts drained per call, ring size above which the trim runs, and
// its interval in seconds.
inline constexpr int kFrameDrainLimit = 8;
inline constexpr size_t kFrameTrimRecords = 3600;
inline constexpr int64_t kFrameTrimIntervalSec = 60;
// The 1 % low rate takes the longest frames up to this share of the span.
inline constexpr uint64_t kFrameLowShareDivisor = 100;
// Below these the final compute reports no data.
inline constexpr float kFrameMinExpectedFrames = 0.01f;
inline constexpr uint64_t kFrameMinValidMicros = 100;

struct FrameTimingRecord {
  uint64_t frameIndex = 0;
  int32_t targetFrameRate = 0;
  uint64_t logicStart = 0;
  uint64_t nextLogicStart = 0;
  uint64_t logicPeriod = 0;
  uint64_t renderStart = 0;
  uint64_t nextRenderStart = 0;
  uint64_t renderPeriod = 0;
  uint64_t maxFrameRate = 0;
  uint8_t flags = 0;
  int32_t requestFlags = 0;
};

// Classifies each render request: repeated within a logic frame (8), made
// while rendering was paused (1), or plain (0).
class RenderRequestTracker {
 public:
  virtual ~RenderRequestTracker() {}
  virtual void pause() { m_paused.store(1, std::memory_order_release); }
  virtual void resume() {}
  virtual int32_t classify(int64_t frame) const;
  virtual void record(int64_t frame, bool renderPaused);
  virtual void reset();

 private:
  int64_t m_lastRequestFrame = 0;
  bool m_lastPaused = false;
  std::atomic<int32_t> m_paused{0};
};

// Per-measurement sums of the walk over the records.
struct FrameAccumulator {
  float expectedFrames = 0.0f;
  int32_t countedFrames = 0;
  int32_t smallJankCount = 0;
  int32_t jankCount = 0;
  int32_t bigJankCount = 0;
  uint64_t smallJankTime = 0;
  uint64_t jankTime = 0;
  uint64_t validTime = 0;
  bool firstFramePending = true;
  uint64_t firstCountedIndex = 0;
  uint64_t lastCountedIndex = 0;
  uint64_t firstRenderStart = 0;
  uint64_t lastNextRenderStart = 0;
  uint8_t targetChanged = 0;
  int32_t lastTargetFrameRate = -1;
  int32_t minTargetFrameRate = -1;
  int32_t maxTargetFrameRate = -1;
  int32_t targetFrameRateSum = 0;
  int32_t minDeviceFrameRate = -1;
  int32_t maxDeviceFrameRate = -1;
  int32_t deviceFrameRateSum = 0;
  uint64_t lastPeriods[3] = {0, 0, 0};
  uint64_t consecutive = 0;
  uint32_t lenientRepeated = 0;
  uint32_t lenientPaused = 0;
  uint32_t lenientNonPositive = 0;
  float expectedFramesAtTarget = 0.0f;
  float onePercentLow = 0.0f;
  float averageOvershoot = 0.0f;
  // Logic periods of the counted frames, for the 1 % low rate and the
  // overshoot.
  std::vector<uint64_t> countedLogicPeriods;
};

class FrameStatistics;

class FrameMeasurement : public IFrameMeasurement {
 public:
  FrameMeasurement(std::weak_ptr<FrameStatistics> statistics, bool strict);
  ~FrameMeasurement() override;
  FrameMeasurement(const FrameMeasurement&) = delete;
  FrameMeasurement& operator=(const FrameMeasurement&) = delete;

  void Start() override;
  void End() override { Stop(false); }
  void Stop(bool abort) override;
  bool GetResult(FluencyResult* out) const override;
  void Destroy() override;

  bool isRunning() const { return m_running != 0; }
  bool isFinished() const { return m_finished != 0; }
  bool withinThreshold() const;
  const FluencyResult& result() const { return m_result; }
  const FrameAccumulator& accumulator() const { return m_acc; }

 private:
  friend class FrameStatistics;

  std::weak_ptr<FrameStatistics> m_statistics;
  uint8_t m_strict = 1;
  uint8_t m_running = 0;
  uint8_t m_finished = 0;
  FluencyResult m_result;
  uint64_t m_beginIndex = 0;
  uint64_t m_beginTime = 0;
  uint64_t m_endIndex = 0;
  uint64_t m_endTime = 0;
  FrameAccumulator m_acc;
};

class FrameStatistics : public std::enable_shared_from_this<FrameStatistics> {
 public:
  using Clock = std::function<uint64_t()>;
  using RateSource = std::function<int32_t()>;

  // `clock`: microseconds of the engine wall clock (null: WallClockMicros);
  // `deviceRate`: the device frame controller's target rate, read while
  // computing (null: 0).
  explicit FrameStatistics(Clock clock = Clock(), RateSource deviceRate = RateSource());
  ~FrameStatistics();
  FrameStatistics(const FrameStatistics&) = delete;
  FrameStatistics& operator=(const FrameStatistics&) = delete;

  // Device hooks.
  void OnLogicFrameBegin();
  void OnRenderRequest(int32_t targetFrameRate, uint64_t maxFrameRate, bool renderPaused);
  void OnRenderBegin();
  void OnRenderPause() { m_tracker->pause(); }
  void OnRenderResume(float fps);

  // A new strict measurement bound to these statistics; its owner destroys
  // it with Destroy.
  std::unique_ptr<FrameMeasurement> CreateMeasurement();

  bool isRecording() const { return (m_flags.load(std::memory_order_acquire) & kFlagRecording) != 0; }
  size_t ringSize() const { return m_ring.size(); }
  uint64_t baseIndex() const { return m_baseIndex; }
  uint64_t frameCounter() const { return m_frameCounter; }
  const std::deque<FrameTimingRecord>& ring() const { return m_ring; }
  // Tests: rewrite a record of the ring.
  FrameTimingRecord* recordAt(size_t position) { return position < m_ring.size() ? &m_ring[position] : nullptr; }

 private:
  friend class FrameMeasurement;
  static constexpr int32_t kFlagRecording = 1;
  static constexpr int32_t kFlagRunning = 2;

  struct StartNode {
    uint64_t frameIndex = 0;
    uint64_t time = 0;
    StartNode* next = nullptr;
    StartNode* allNext = nullptr;
  };

  uint64_t now() const { return m_clock ? m_clock() : NowMicros(); }
  static uint64_t NowMicros();
  void trim();
  void drainRenderStarts();
  void applyRenderStart(uint64_t frameIndex, uint64_t time);
  void measurementStarted(FrameMeasurement* m);
  void measurementStopped(FrameMeasurement* m);
  void measurementDestroyed(FrameMeasurement* m);
  // Incremental compute of a running measurement; true with its last
  // counted index in `lastCounted`.
  bool fold(FrameMeasurement* m, uint64_t* lastCounted);
  void compute(FrameMeasurement* m, bool finalMode);
  void stopRecording();
  // The render-start stack: one pusher (render thread) and one popper
  // (logic thread) for the start stack, the reverse for the free list, so
  // no node can be popped and pushed again under a popper's feet.
  void pushStart(uint64_t frameIndex, uint64_t time);
  StartNode* popStart();

  Clock m_clock;
  RateSource m_deviceRate;
  uint64_t m_renderedFrameIndex = 0;
  uint64_t m_requestedFrameIndex = 0;  // m_mutex
  uint64_t m_frameCounter = 0;
  qtk::Mutex m_mutex;
  std::atomic<StartNode*> m_startHead{nullptr};
  std::atomic<StartNode*> m_freeHead{nullptr};
  std::atomic<StartNode*> m_allNodes{nullptr};
  std::atomic<int32_t> m_flags{0};
  std::unordered_set<FrameMeasurement*> m_live;
  std::unordered_set<FrameMeasurement*> m_running;
  std::deque<FrameTimingRecord> m_ring;
  uint64_t m_baseIndex = 0;
  std::unique_ptr<RenderRequestTracker> m_tracker;
  int64_t m_lastTrimSec = 0;
  bool m_trimming = true;
};

}  // namespace veld
