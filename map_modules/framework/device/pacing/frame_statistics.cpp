/*
 * Keeps timing records of logic frames and turns the stretch between a measurement's Start and
 * Stop into frame-rate, lost-frame and jank figures. While recording, a logic frame appends a
 * record, a render request fills in its rates, and render starts wait in a lock-free list until
 * the next logic frame or request writes them into the ring. Recording begins with the first logic
 * frame after a Start and ends when no measurement runs. Long measurements are folded into their
 * accumulators now and then so that old records can be dropped. Record i of the ring has frame
 * index m_baseIndex + i.
 */
#include "map_modules/framework/device/pacing/frame_statistics.h"

#include <algorithm>
#include <functional>

#include "qtk/clock.h"

namespace veld {

namespace {

constexpr float kFrameMicrosPerSecond = 1e6f;
constexpr uint64_t kFrameMicrosPerMilli = 1000;
constexpr float kFrameMillisPerSecond = 1000.0f;

// A zero or negative denominator gives 0 rather than infinity or NaN in the result.
float FrameRatio(float numerator, float denominator) { return denominator > 0.0f ? numerator / denominator : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// Render-request tracker

int32_t RenderRequestTracker::classify(int64_t frame) const {
  // Callers pass the index before the current frame. With the last request at frame 7, the request
  // of frame 8 asks for 7 and passes; a second request in frame 8 finds 8 > 7 and is repeated. A
  // value below 1 means no request since the reset.
  if (m_lastRequestFrame > frame || m_lastRequestFrame < 1) return kFrameRequestRepeated;
  if (m_lastPaused || m_paused.load(std::memory_order_acquire) > 0) return kFrameRequestPaused;
  return 0;
}

void RenderRequestTracker::record(int64_t frame, bool renderPaused) {
  m_lastRequestFrame = frame;
  m_lastPaused = renderPaused;
  // Cleared with each request, so the next classify sees just what was counted since this one.
  m_paused.store(0, std::memory_order_release);
}

void RenderRequestTracker::reset() {
  m_lastRequestFrame = 0;
  m_lastPaused = false;
  m_paused.store(0, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Statistics

FrameStatistics::FrameStatistics(Clock clock, RateSource deviceRate)
    : m_clock(std::move(clock)), m_deviceRate(std::move(deviceRate)), m_tracker(new RenderRequestTracker()) {}

// Walks allNext, which links every node ever allocated, whether it now sits in the start list or
// the free list.
FrameStatistics::~FrameStatistics() {
  // Measurements that outlive the statistics see an expired reference.
  StartNode* node = m_allNodes.load(std::memory_order_acquire);
  while (node != nullptr) {
    StartNode* next = node->allNext;
    delete node;
    node = next;
  }
}

uint64_t FrameStatistics::NowMicros() { return static_cast<uint64_t>(qtk::WallClockMicros()); }

void FrameStatistics::OnLogicFrameBegin() {
  const int32_t flags = m_flags.load(std::memory_order_acquire);
  if (flags == 0) return;
  // Trims before the new record is added. This can stop the last measurement and with it the
  // recording, hence the fresh checks below.
  if ((flags & kFlagRecording) != 0 && m_trimming) trim();
  if (!isRecording() && !m_running.empty()) {
    m_lastTrimSec = 0;
    m_tracker->reset();
    // The index the next record will get, so the empty ring starts with record 0 at m_baseIndex.
    m_baseIndex = m_frameCounter + 1;
    m_flags.store(kFlagRecording | kFlagRunning, std::memory_order_release);
  }
  if (!isRecording()) return;
  const uint64_t t = now();
  ++m_frameCounter;
  FrameTimingRecord record;
  record.frameIndex = m_frameCounter;
  record.logicStart = t;
  m_ring.push_back(record);
  if (m_ring.size() >= 2) {
    FrameTimingRecord& previous = m_ring[m_ring.size() - 2];
    // The start of this frame closes the logic period of the one before. A frame that got no
    // render request still has flags 0 and stays open; compute then treats it as incomplete.
    if (previous.flags != 0 && previous.flags < kFrameRecComplete && (previous.flags & kFrameRecLogicPeriod) == 0) {
      previous.flags |= kFrameRecLogicPeriod;
      previous.nextLogicStart = t;
      previous.logicPeriod = t - previous.logicStart;
    }
  }
  drainRenderStarts();
}

// Completes the newest record with its rates and judges the request of the frame before it.
// classify must run before record, which overwrites the state it compares with.
void FrameStatistics::OnRenderRequest(int32_t targetFrameRate, uint64_t maxFrameRate, bool renderPaused) {
  if (!isRecording()) return;
  if (!m_ring.empty()) {
    FrameTimingRecord& last = m_ring.back();
    last.targetFrameRate = targetFrameRate;
    last.maxFrameRate = maxFrameRate;
    if (last.flags == 0) last.flags = kFrameRecRequested;
    if (m_ring.size() >= 2) {
      m_ring[m_ring.size() - 2].requestFlags = m_tracker->classify(static_cast<int64_t>(m_frameCounter) - 1);
    }
  }
  m_tracker->record(static_cast<int64_t>(m_frameCounter), renderPaused);
  drainRenderStarts();
  qtk::AutoLock lock(m_mutex);
  // From here on, render starts are credited to this frame; OnRenderBegin copies the index under
  // the same lock.
  m_requestedFrameIndex = m_frameCounter;
}

void FrameStatistics::OnRenderBegin() {
  if (!isRecording()) return;
  {
    qtk::AutoLock lock(m_mutex);
    m_renderedFrameIndex = m_requestedFrameIndex;
  }
  // The start goes into the list instead of the ring, so this call never touches m_ring.
  pushStart(m_renderedFrameIndex, now());
}

void FrameStatistics::OnRenderResume(float /*fps*/) { m_tracker->resume(); }

void FrameStatistics::pushStart(uint64_t frameIndex, uint64_t time) {
  // Takes a used node from the free list if there is one, so allocation stops once enough nodes
  // circulate. A failed exchange reloads node, and the loop ends when the list is empty.
  StartNode* node = m_freeHead.load(std::memory_order_acquire);
  while (node != nullptr && !m_freeHead.compare_exchange_weak(node, node->next, std::memory_order_acq_rel)) {
  }
  if (node == nullptr) {
    node = new StartNode();
    // New nodes also join the allNext chain, through which the destructor frees them; they are not
    // deleted earlier.
    node->allNext = m_allNodes.load(std::memory_order_relaxed);
    while (!m_allNodes.compare_exchange_weak(node->allNext, node, std::memory_order_acq_rel)) {
    }
  }
  node->frameIndex = frameIndex;
  node->time = time;
  node->next = m_startHead.load(std::memory_order_relaxed);
  while (!m_startHead.compare_exchange_weak(node->next, node, std::memory_order_acq_rel)) {
  }
}

FrameStatistics::StartNode* FrameStatistics::popStart() {
  StartNode* node = m_startHead.load(std::memory_order_acquire);
  while (node != nullptr && !m_startHead.compare_exchange_weak(node, node->next, std::memory_order_acq_rel)) {
  }
  return node;
}

void FrameStatistics::drainRenderStarts() {
  // The limit keeps this call short even if render starts keep arriving; the rest waits for the
  // next call.
  for (int i = 0; i < kFrameDrainLimit; ++i) {
    StartNode* node = popStart();
    if (node == nullptr) return;
    // Copied before the node goes back to the free list, where a concurrent pushStart may take and
    // overwrite it.
    const uint64_t frameIndex = node->frameIndex;
    const uint64_t time = node->time;
    node->next = m_freeHead.load(std::memory_order_relaxed);
    while (!m_freeHead.compare_exchange_weak(node->next, node, std::memory_order_acq_rel)) {
    }
    if (isRecording()) applyRenderStart(frameIndex, time);
  }
}

// One render start serves two records: it begins its own frame and ends the render period of the
// one before. With base 10, a start of frame 12 sets renderStart of record 2 and nextRenderStart
// of record 1. The first start applied to a field wins.
void FrameStatistics::applyRenderStart(uint64_t frameIndex, uint64_t time) {
  const int64_t d = static_cast<int64_t>(frameIndex) - static_cast<int64_t>(m_baseIndex);
  // Frames before the base were trimmed or belong to an earlier recording; their late starts are
  // dropped.
  if (d < 0) return;
  const int64_t size = static_cast<int64_t>(m_ring.size());
  if (d < size) {
    FrameTimingRecord& r = m_ring[static_cast<size_t>(d)];
    if (r.flags != 0 && r.flags != kFrameRecComplete && (r.flags & kFrameRecRenderStart) == 0) {
      r.renderStart = time;
      r.flags |= kFrameRecRenderStart;
      // The list hands out the newest start first, so the following frame's start may already be
      // here. Whichever of the two arrives second computes the period.
      if ((r.flags & kFrameRecNextRenderStart) != 0) r.renderPeriod = r.nextRenderStart - time;
    }
  }
  // The base frame has no predecessor in the ring. A start one past the newest record still closes
  // that record, hence d - 1 in the bound.
  if (frameIndex != m_baseIndex && d - 1 < size) {
    FrameTimingRecord& r = m_ring[static_cast<size_t>(d - 1)];
    if (r.flags != 0 && r.flags != kFrameRecComplete && (r.flags & kFrameRecNextRenderStart) == 0) {
      r.nextRenderStart = time;
      r.flags |= kFrameRecNextRenderStart;
      if ((r.flags & kFrameRecRenderStart) != 0) r.renderPeriod = time - r.renderStart;
    }
  }
}

// Folds the running measurements and then drops the records that all of the folded ones have
// counted. The first call after a reset just stores the time, so the interval runs from there.
void FrameStatistics::trim() {
  const int64_t t = static_cast<int64_t>(now() / static_cast<uint64_t>(kFrameMicrosPerSecond));
  if (m_lastTrimSec == 0) m_lastTrimSec = t;
  if (t - m_lastTrimSec <= kFrameTrimIntervalSec) return;
  m_lastTrimSec = t;
  if (m_ring.size() <= kFrameTrimRecords) return;
  bool found = false;
  uint64_t smallest = 0;
  // Copy: a fold may stop nothing, but the set must not change under the
  // walk.
  const std::vector<FrameMeasurement*> running(m_running.begin(), m_running.end());
  for (FrameMeasurement* m : running) {
    uint64_t last = 0;
    if (fold(m, &last) && (!found || last < smallest)) {
      smallest = last;
      found = true;
    }
  }
  if (!found) {
    m_ring.clear();
    m_baseIndex = m_frameCounter + 1;
  } else {
    // Erases up to and including the smallest last counted index. With base 101, smallest 150 and
    // 80 records, d is 49: 50 records go, 30 stay and the base becomes 151. If nothing would
    // remain, the ring is left as it is.
    const int64_t d = static_cast<int64_t>(smallest) - static_cast<int64_t>(m_baseIndex);
    if (d >= 0 && static_cast<size_t>(d + 1) < m_ring.size()) {
      m_ring.erase(m_ring.begin(), m_ring.begin() + (d + 1));
      m_baseIndex = smallest + 1;
    }
  }
  // Stopping waits until the ring is settled, because stopping the last measurement clears the
  // ring and zeroes the base.
  for (FrameMeasurement* m : running) {
    if (m->isRunning() && !m->withinThreshold()) m->Stop(true);
  }
}

// The caller owns the measurement; m_live holds a bare pointer that Destroy removes. The
// statistics must be owned by a shared_ptr, otherwise the weak reference is empty and Start does
// nothing.
std::unique_ptr<FrameMeasurement> FrameStatistics::CreateMeasurement() {
  std::unique_ptr<FrameMeasurement> m(new FrameMeasurement(weak_from_this(), true));
  m_live.insert(m.get());
  return m;
}

void FrameStatistics::measurementStarted(FrameMeasurement* m) {
  m_running.insert(m);
  // Sets the running flag alone; the next logic frame switches recording on.
  m_flags.fetch_or(kFlagRunning, std::memory_order_acq_rel);
}

void FrameStatistics::stopRecording() {
  m_lastTrimSec = 0;
  m_tracker->reset();
  m_ring.clear();
  // Base 0 tells compute that there are no records. The frame counter runs on, so indices are not
  // reused by a later recording.
  m_baseIndex = 0;
  m_flags.store(0, std::memory_order_release);
}

void FrameStatistics::measurementStopped(FrameMeasurement* m) {
  m_running.erase(m);
  if (m_running.empty()) stopRecording();
}

void FrameStatistics::measurementDestroyed(FrameMeasurement* m) { m_live.erase(m); }

// Counts the records available so far into the accumulator, so that trim may drop them. Returns
// false when the measurement does not run or its status is past the threshold.
bool FrameStatistics::fold(FrameMeasurement* m, uint64_t* lastCounted) {
  if (!m->isRunning()) return false;
  if (!m->withinThreshold()) return false;
  compute(m, false);
  if (!m->withinThreshold()) {
    m->m_finished = 1;
    return false;
  }
  *lastCounted = m->m_acc.lastCountedIndex;
  return true;
}

// Walks the records not yet counted and adds them to the accumulator; finalMode also bounds the
// walk by the end of the measurement and fills the result. Status bits collect over all folds and
// are not taken back. A strict measurement leaves at the first bad request or target, a lenient
// one passes over that frame.
void FrameStatistics::compute(FrameMeasurement* m, bool finalMode) {
  FrameAccumulator& acc = m->m_acc;
  int32_t& status = m->m_result.status;
  if (m_baseIndex == 0) {
    status |= kFrameStatusNoData;
    return;
  }
  const bool strict = m->m_strict != 0;
  // Turns the begin index into a ring position: begin 160 with base 151 gives 9, while a begin
  // already trimmed away gives 0.
  size_t pos = static_cast<size_t>(std::max(m->m_beginIndex, m_baseIndex) - m_baseIndex);
  while (pos < m_ring.size() && m_ring[pos].logicStart <= m->m_beginTime) ++pos;
  // A measurement carries on after the frames it already counted.
  if (acc.countedFrames > 0) {
    while (pos < m_ring.size() && m_ring[pos].frameIndex <= acc.lastCountedIndex) ++pos;
  }
  bool firstExamined = true;
  bool previousIncomplete = false;
  bool previousUntimed = false;
  int untimed = 0;
  for (; pos < m_ring.size(); ++pos) {
    const FrameTimingRecord& r = m_ring[pos];
    if (finalMode) {
      if (r.logicStart >= m->m_endTime || r.frameIndex > m->m_endIndex) break;
    } else if (firstExamined && acc.countedFrames > 0 && r.frameIndex != acc.lastCountedIndex + 1) {
      status |= kFrameStatusFoldGap;
      break;
    }
    firstExamined = false;
    // One incomplete record is accepted at the end of the walk, since the newest frame gets its
    // logic period only when the next one begins. Any record after it makes the gap an error.
    if (previousIncomplete) {
      status |= kFrameStatusIncomplete;
      break;
    }
    if ((r.flags & (kFrameRecRequested | kFrameRecLogicPeriod)) != (kFrameRecRequested | kFrameRecLogicPeriod)) {
      previousIncomplete = true;
      continue;
    }
    if (r.flags == kFrameRecComplete && previousUntimed) {
      status |= kFrameStatusTimedAfterUntimed;
      break;
    }
    if ((r.flags & (kFrameRecRenderStart | kFrameRecNextRenderStart)) !=
        (kFrameRecRenderStart | kFrameRecNextRenderStart)) {
      // Render starts arrive late, so up to two untimed records are tolerated; a complete one
      // after them, or a third, ends the walk.
      if (++untimed >= 3) {
        status |= kFrameStatusThirdUntimed;
        break;
      }
      previousUntimed = true;
      continue;
    }
    // This is the device rate at the time of the walk, not of the frame. Without a source it is 0
    // and adds no expected frames.
    const int32_t h = m_deviceRate ? m_deviceRate() : 0;
    if (h < 0) {
      status |= kFrameStatusNegativeDeviceRate;
      break;
    }
    if (acc.firstFramePending) {
      acc.firstFramePending = false;
      acc.firstCountedIndex = r.frameIndex;
      acc.firstRenderStart = r.renderStart;
    }
    // Moved on before the checks below, so passed-over frames also lie behind the point where
    // later folds resume once a frame was counted.
    acc.lastCountedIndex = r.frameIndex;
    acc.lastNextRenderStart = r.nextRenderStart;
    if (r.requestFlags != 0) {
      if ((r.requestFlags & kFrameRequestPaused) != 0) status |= kFrameStatusPausedRequest;
      if ((r.requestFlags & kFrameRequestRepeated) != 0) status |= kFrameStatusRepeatedRequest;
      status |= r.requestFlags & kFrameStatusRequestBits;
      if ((status & (kFrameStatusRepeatedRequest | kFrameStatusPausedRequest)) != 0) {
        if (strict) return;
        // Restarts the jank history: three new periods are needed before a frame is compared
        // again.
        acc.consecutive = 0;
        if ((r.requestFlags & kFrameRequestRepeated) != 0) ++acc.lenientRepeated;
        if ((r.requestFlags & kFrameRequestPaused) != 0) ++acc.lenientPaused;
        continue;
      }
    }
    const int32_t f = r.targetFrameRate;
    if (f <= 0) {
      status |= kFrameStatusNonPositiveTarget;
      if (strict) return;
      acc.consecutive = 0;
      ++acc.lenientNonPositive;
      continue;
    }
    if (acc.lastTargetFrameRate >= 0 && acc.lastTargetFrameRate != f) {
      status |= kFrameStatusTargetChanged;
      acc.targetChanged = 1;
    }
    acc.lastTargetFrameRate = f;
    acc.minTargetFrameRate = acc.minTargetFrameRate < 0 ? f : std::min(acc.minTargetFrameRate, f);
    acc.maxTargetFrameRate = std::max(acc.maxTargetFrameRate, f);
    acc.targetFrameRateSum += f;
    acc.minDeviceFrameRate = acc.minDeviceFrameRate < 0 ? h : std::min(acc.minDeviceFrameRate, h);
    acc.maxDeviceFrameRate = std::max(acc.maxDeviceFrameRate, h);
    acc.deviceFrameRateSum += h;
    acc.countedLogicPeriods.push_back(r.logicPeriod);
    ++acc.countedFrames;
    const uint64_t b = r.renderPeriod;
    acc.validTime += b;
    const float seconds = static_cast<float>(b) / kFrameMicrosPerSecond;
    // A 50,000 µs period on a 60 Hz device with target 30 counts as one frame but adds 3 expected
    // frames here and 1.5 at the target rate, for loss ratios of 0.67 and 0.33.
    acc.expectedFrames += seconds * static_cast<float>(h);
    acc.expectedFramesAtTarget += seconds * static_cast<float>(f);
    if (acc.consecutive >= 3) {
      const uint64_t s = acc.lastPeriods[0] + acc.lastPeriods[1] + acc.lastPeriods[2];
      // True when the period exceeds twice the average of the last three. After three of 16,667
      // µs, s is 50,001 and 33,335 stands out while 33,334 does not.
      const bool standsOut = 3 * b > 2 * s;
      if (standsOut && b >= kFrameJankPeriod) {
        ++acc.jankCount;
        acc.jankTime += b;
        if (b > kFrameBigJankPeriod) ++acc.bigJankCount;
      }
      if (standsOut && b >= kFrameSmallJankPeriod) {
        ++acc.smallJankCount;
        acc.smallJankTime += b;
      }
    }
    // Overwrites the oldest of the three periods, so it must follow the comparison above.
    acc.lastPeriods[acc.consecutive % 3] = b;
    ++acc.consecutive;
  }

  // The 1 % low rate and the overshoot need every period counted so far;
  // only the final result reports them, so a fold (every minute of a long
  // measurement) does not sort the growing list again.
  if (finalMode && acc.countedFrames > 0) {
    // Sorts a copy, longest first, and takes periods while their sum stays below the limit. With
    // limit 100,000 and periods 50,000, 40,000 and 33,000 two are taken, averaging 45 ms or about
    // 22.2 frames per second. If even the longest does not fit, the rate is 0.
    std::vector<uint64_t> periods = acc.countedLogicPeriods;
    std::sort(periods.begin(), periods.end(), std::greater<uint64_t>());
    const uint64_t endTime = m->m_endTime != 0 ? m->m_endTime : now();
    const uint64_t span = endTime > m->m_beginTime ? endTime - m->m_beginTime : 0;
    const uint64_t limit = span / kFrameLowShareDivisor;
    uint64_t sum = 0;
    size_t taken = 0;
    while (taken < periods.size() && sum + periods[taken] < limit) sum += periods[taken++];
    const float averageMs =
        (static_cast<float>(sum) / kFrameMillisPerSecond) / static_cast<float>(std::max<size_t>(taken, 1));
    acc.onePercentLow = averageMs > 0.0f ? kFrameMillisPerSecond / averageMs : 0.0f;
    const int32_t hNow = m_deviceRate ? m_deviceRate() : 0;
    // Length of a device frame in milliseconds, at least 1 Hz to avoid dividing by zero. At 50 Hz
    // it is 20, so periods of 20 and 30 ms give one overshoot of 10.
    const float w = kFrameMillisPerSecond / static_cast<float>(std::max(hNow, 1));
    float over = 0.0f;
    int32_t overCount = 0;
    for (uint64_t period : acc.countedLogicPeriods) {
      const float p = static_cast<float>(period) / kFrameMillisPerSecond;
      if (p > w) {
        over += p - w;
        ++overCount;
      }
    }
    acc.averageOvershoot = over / static_cast<float>(std::max(overCount, 1));
  }

  if (!finalMode) return;
  // Too little data would make the ratios meaningless, so the figures keep the values Start gave
  // them.
  if (acc.countedFrames == 0 || acc.expectedFrames < kFrameMinExpectedFrames || acc.validTime < kFrameMinValidMicros) {
    status |= kFrameStatusNoData;
    return;
  }
  FluencyResult& out = m->m_result;
  const float counted = static_cast<float>(acc.countedFrames);
  out.wallTime = (m->m_endTime - m->m_beginTime) / kFrameMicrosPerMilli;
  out.beginTime = m->m_beginTime;
  out.endTime = m->m_endTime;
  out.validTime = acc.validTime / kFrameMicrosPerMilli;
  out.firstRenderStart = acc.firstRenderStart;
  out.lastNextRenderStart = acc.lastNextRenderStart;
  // Both ends count: begin 100 and end 160 give 61.
  out.wholeFrames = static_cast<int64_t>(m->m_endIndex) - static_cast<int64_t>(m->m_beginIndex) + 1;
  out.beginFrameIndex = m->m_beginIndex;
  out.endFrameIndex = m->m_endIndex;
  out.countedFrames = acc.countedFrames;
  out.firstCountedIndex = acc.firstCountedIndex;
  out.lastCountedIndex = acc.lastCountedIndex;
  const float valid = static_cast<float>(acc.validTime);
  // More frames than expected count as no loss, not as a negative ratio.
  out.lostFrameRatio = FrameRatio(std::max(acc.expectedFrames - counted, 0.0f), acc.expectedFrames);
  out.jankTimeRatio = FrameRatio(static_cast<float>(acc.jankTime), valid);
  out.jankCount = static_cast<uint32_t>(acc.jankCount);
  out.bigJankCount = static_cast<uint32_t>(acc.bigJankCount);
  out.frameRate = FrameRatio(counted, valid / kFrameMicrosPerSecond);
  out.minTargetRate = static_cast<float>(acc.minTargetFrameRate);
  out.maxTargetRate = static_cast<float>(acc.maxTargetFrameRate);
  if (acc.targetFrameRateSum >= 0) out.avgTargetRate = static_cast<float>(acc.targetFrameRateSum) / counted;
  out.minDeviceRate = static_cast<float>(acc.minDeviceFrameRate);
  out.maxDeviceRate = static_cast<float>(acc.maxDeviceFrameRate);
  if (acc.deviceFrameRateSum >= 0) out.avgDeviceRate = static_cast<float>(acc.deviceFrameRateSum) / counted;
  out.lostFrameRatioAtTarget =
      FrameRatio(std::max(acc.expectedFramesAtTarget - counted, 0.0f), acc.expectedFramesAtTarget);
  out.smallJankTimeRatio = FrameRatio(static_cast<float>(acc.smallJankTime), valid);
  out.onePercentLowRate = acc.onePercentLow;
  out.averageOvershoot = acc.averageOvershoot;
}

// ---------------------------------------------------------------------------
// Measurement

FrameMeasurement::FrameMeasurement(std::weak_ptr<FrameStatistics> statistics, bool strict)
    : m_statistics(std::move(statistics)), m_strict(strict ? 1 : 0) {}

FrameMeasurement::~FrameMeasurement() { Destroy(); }

bool FrameMeasurement::withinThreshold() const {
  // Compares the bits as a number, so any status bit worth more than the threshold disqualifies
  // the result by itself.
  return m_result.status <= (m_strict != 0 ? kFrameStrictThreshold : kFrameLenientThreshold);
}

void FrameMeasurement::Start() {
  std::shared_ptr<FrameStatistics> statistics = m_statistics.lock();
  if (!statistics) return;
  // A restart discards the earlier run without a result.
  if (m_running != 0) Stop(true);
  m_running = 1;
  m_finished = 0;
  m_result = FluencyResult();
  m_acc = FrameAccumulator();
  // The frame already under way is not measured: compute skips records whose logic start is not
  // later than m_beginTime.
  m_beginIndex = statistics->m_frameCounter;
  m_beginTime = statistics->now();
  m_endIndex = 0;
  m_endTime = 0;
  statistics->measurementStarted(this);
}

void FrameMeasurement::Stop(bool abort) {
  if (m_running == 0) return;
  std::shared_ptr<FrameStatistics> statistics = m_statistics.lock();
  if (!statistics) return;
  m_running = 0;
  m_endIndex = statistics->m_frameCounter;
  m_endTime = statistics->now();
  if (!abort) {
    // The end index and time must be set by now, as they bound the final walk, and this must
    // precede measurementStopped, which may clear the ring.
    if (withinThreshold()) statistics->compute(this, true);
    m_finished = 1;
  } else {
    m_finished = 0;
  }
  statistics->measurementStopped(this);
}

// Leaves out untouched while there is no finished run. A finished run past the threshold is copied
// too, so its status can be read, but returns false.
bool FrameMeasurement::GetResult(FluencyResult* out) const {
  if (m_finished == 0 || out == nullptr) return false;
  *out = m_result;
  return withinThreshold();
}

void FrameMeasurement::Destroy() {
  Stop(true);
  if (std::shared_ptr<FrameStatistics> statistics = m_statistics.lock()) statistics->measurementDestroyed(this);
  // Makes a second Destroy, such as the one from the destructor, and any later Start do nothing.
  m_statistics.reset();
}

}  // namespace veld
