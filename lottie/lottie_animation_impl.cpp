/*
 * Drives playback by keeping a time base, the moment at which the first frame of the current range
 * would have been shown, and deriving the frame from the time elapsed since then. An update runs
 * queued messages, applies a marker that had to wait for a composition, computes frame and
 * progress, and records the layer tree unless the progress is negative. Seeks, range changes and
 * resumes work by moving the time base. Resets and finished passes set it to 0, which makes the
 * next time-driven frame choose a new one. Repeats, markers and segments all share this time base
 * and the count of finished passes.
 */
#include "lottie/lottie_animation_impl.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "app/app_clock.h"
#include "lottie/lottie_json.h"
#include "lottie/lottie_log.h"
#include "lottie/lottie_techniques.h"
#include "qtk/number_cast.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

namespace orvo {
namespace lottie {

namespace {

constexpr double kMillisPerSecond = 1000.0;
constexpr float kFullTurn = 360.0f;
constexpr float kPlacementEpsilon = 1e-8f;
constexpr float kProgressEpsilon = 1e-6f;
// A progress of -1 asks for playback by time. The same value coming out of computeProgress means
// that no frame is to be shown.
constexpr float kTimeDriven = -1.0f;
// The bounds a frame range is clamped to without a composition.
constexpr double kOpenRangeLow = -2147483648.0;
constexpr double kOpenRangeHigh = 2147483648.0;
constexpr size_t kMarkerLineBytes = 512;

// A frame number of a double, saturated to 32 bits.
int32_t ToFrame(double v) {
  // NaN and both infinities become frame 0, so saturation applies to finite values only. The cast
  // truncates, which is why callers that want rounding add 0.5 first.
  if (!isfinite(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The upper bound is applied last, so it wins if lo is greater than hi.
int32_t ClampFrame(int32_t f, int32_t lo, int32_t hi) { return std::min(std::max(f, lo), hi); }

}  // namespace

void LottieAnimationImpl::setClock(LottieClock clock) { m_clock = std::move(clock); }

int64_t LottieAnimationImpl::now() const {
  return m_clock ? m_clock() : orvo_app::AppWallClockMicros() / static_cast<int64_t>(kMillisPerSecond);
}

namespace {

// A start time of 0 means no time base: one that lands on it moves by 1 ms.
// The offset (a frame's time over the speed) may be anything a document's
// numbers give (a speed of 1e-40 makes it infinite): the start saturates
// to int64, NaN counting as no offset.
int64_t StartTimeOf(int64_t now, double offsetMs) {
  // Only NaN differs from itself, so this test singles it out. With now at 1000 and an offset of
  // 1000 the start would be 0, and -1 is returned instead.
  const double offset = offsetMs == offsetMs ? trunc(offsetMs) : 0.0;
  const int64_t start = qtk::SaturatingCast<int64_t>(static_cast<double>(now) - offset);
  return start == 0 ? -1 : start;
}

}  // namespace

// The values are gathered in a local header and the lock is held just for the copy, so a reader on
// another thread gets either the old header or the new one, not a mixture. A null document keeps
// the last header.
void LottieDocumentHeader::read(const cJSON* document) {
  if (document == nullptr) return;
  CanvasRect bounds;
  ReadCanvasRect(document, &bounds);
  LottieHeader read;
  read.width = bounds.width;
  read.height = bounds.height;
  read.frameRate = JsonToFloat(JsonReadFloat(cJSON_GetObjectItemCaseSensitive(document, "fr")));
  read.startFrame = JsonReadInt(cJSON_GetObjectItemCaseSensitive(document, "ip"));
  const int32_t out = JsonReadInt(cJSON_GetObjectItemCaseSensitive(document, "op"));
  // "op" is one past the last frame, while endFrame is inclusive: 60 gives 59. INT32_MIN is kept
  // as it is because subtracting from it would overflow.
  read.endFrame = out == INT32_MIN ? out : out - 1;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_header = read;
}

LottieHeader LottieDocumentHeader::get() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_header;
}

bool LottieAnimationImpl::loadComposition(const cJSON* document) {
  // Parsing goes into a local pointer, so a failed parse leaves the current composition, range and
  // flags alone.
  std::unique_ptr<Composition> parsed = Composition::Parse(document);
  if (parsed == nullptr) return false;
  m_composition = std::move(parsed);
  buildRootLayer();
  // A range chosen before loading is kept where it overlaps the composition. With a state range of
  // 10..500 and a composition of 0..59 the result is 10..59.
  setFrameRange(std::max(m_state.minFrame, m_composition->startFrame),
                std::min(m_state.maxFrame, m_composition->endFrame));
  // The flag is set last, with release ordering, so a thread that sees it through getFlags also
  // sees the composition and range written before it.
  m_flags.fetch_or(kLottieFlagLoaded, std::memory_order_acq_rel);
  return true;
}

// Puts placement, speed, range and repeats back to their defaults and drops the markers. The stop
// frame and an active segment are not touched here.
void LottieAnimationImpl::resetState() {
  m_state.left = m_state.top = m_state.anchorX = m_state.anchorY = m_state.rotation = 0.0f;
  m_state.playedCount = 0;
  m_state.repeatCount = 0;
  m_state.startTime = 0;
  m_pendingSeekOffset = 0.0;
  m_state.currentFrame = 0;
  m_state.flipType = kLottieFlipNone;
  m_state.speed = m_state.scale = m_state.scaleX = m_state.scaleY = 1.0f;
  m_state.minFrame = m_composition ? m_composition->startFrame : kLottieOpenMinFrame;
  m_state.maxFrame = m_composition ? m_composition->endFrame : kLottieOpenMaxFrame;
  m_state.markers.clear();
  m_state.isMarkersChanged = false;
  m_state.markerIndex = -1;
  m_placement.reset();
}

// Rewinds playback but keeps speed, range, repeat count and the marker list. With the time base at
// 0 the next time-driven frame starts at the first frame of the range.
void LottieAnimationImpl::resetProgress() {
  m_state.markerIndex = -1;
  m_state.startTime = 0;
  m_pendingSeekOffset = 0.0;
  m_state.currentFrame = 0;
  m_state.playedCount = 0;
  for (MarkerInfo& marker : m_state.markers) marker.repeated = 0;
}

void LottieAnimationImpl::resumeAt(int64_t now) {
  // A time base of 0 needs no shift, since the next time-driven frame sets it. A current frame
  // below the range, such as the -1 that update stores when nothing is shown, gives no position to
  // resume from.
  if (!m_composition || m_state.startTime == 0 || m_state.currentFrame < m_state.minFrame) return;
  // At 25 frames per second and speed 1 a frame lasts 40 ms. Resuming at frame 20 of a range that
  // starts at 10 puts the time base 400 ms before now.
  const double offset = static_cast<double>(frameDuration()) *
                        (static_cast<double>(m_state.currentFrame) - static_cast<double>(m_state.minFrame));
  m_state.startTime = StartTimeOf(now != -1 ? now : m_lastFrameTime >= 0 ? m_lastFrameTime : this->now(), offset);
}

void LottieAnimationImpl::setLottieState(const LottieState& state) {
  const float speed = m_state.speed;
  m_state = state;
  // The whole state has been overwritten by now, so the incoming speed goes through setSpeed, and
  // the earlier speed is put back if it is refused.
  if (!setSpeed(state.speed)) m_state.speed = speed;
  if (m_composition) {
    m_state.minFrame = ClampFrame(m_state.minFrame, m_composition->startFrame, m_composition->endFrame);
    m_state.maxFrame = ClampFrame(m_state.maxFrame, m_composition->startFrame, m_composition->endFrame);
  }
  // Without a marker change, the time base and current frame of the given state stay in effect.
  // With one, playback restarts at the first marker.
  if (!m_state.isMarkersChanged) return;
  std::string details;
  const int32_t count = static_cast<int32_t>(m_state.markers.size());
  for (int32_t i = 0; i < count; ++i) {
    char line[kMarkerLineBytes];
    const MarkerInfo& m = m_state.markers[static_cast<size_t>(i)];
    // snprintf cuts an overlong marker name to fit the buffer, so only the log text is shortened.
    snprintf(line, sizeof line, "marker[%d/%d],name:%s,repeatCount:%d", i + 1, count, m.name.c_str(), m.repeatCount);
    details += line;
  }
  VITREL_LOGI(kLottieGlThreadLogTag, "markers_size:%d,details(%s)", count, details.c_str());
  m_state.isMarkersChanged = false;
  m_state.markerIndex = -1;
  m_state.playedCount = 0;
  m_state.startTime = 0;
  m_pendingSeekOffset = 0.0;
  m_state.currentFrame = 0;
  applyMarker();
}

bool LottieAnimationImpl::setSpeed(float speed) {
  // Written as a negated comparison so that NaN is refused as well. A refused speed leaves the
  // current one in place.
  if (!(speed > 0.0f) || !isfinite(speed)) {
    LOTTIE_LOGW("speed %f refused", static_cast<double>(speed));
    return false;
  }
  m_state.speed = speed;
  return true;
}

void LottieAnimationImpl::setRotation(float degrees) {
  if (!isfinite(degrees)) return;
  if (degrees > kFullTurn) {
    float whole = 0.0f;
    // The whole degrees are reduced separately and the fraction is added back: 730.5 gives 10 +
    // 0.5 = 10.5. Exactly 360 and negative angles are stored as given.
    const float fraction = modff(degrees, &whole);
    degrees = fraction + fmodf(whole, kFullTurn);
  }
  m_state.rotation = degrees;
}

// Milliseconds per frame, with speed included: 30 frames per second at speed 2 gives about 16.7. A
// result of 0 stands for an unusable rate, and frameProgressFromTime then treats no time as
// elapsed.
float LottieAnimationImpl::frameDuration() const {
  const float rate = getFrameRate();
  if (!(rate > 0.0f) || !(m_state.speed > 0.0f)) return 0.0f;
  return static_cast<float>(kMillisPerSecond / rate / m_state.speed);
}

bool LottieAnimationImpl::setFrameRange(int32_t minFrame, int32_t maxFrame) {
  if (maxFrame < minFrame) return false;
  const double cs = m_composition ? m_composition->startFrame : kOpenRangeLow;
  const double ce = m_composition ? m_composition->endFrame : kOpenRangeHigh;
  // Both ends are clamped separately, so a range wholly outside the composition shrinks to one
  // frame: 70..90 in a composition of 0..59 becomes 59..59.
  const int32_t lo = ToFrame(std::min(std::max(static_cast<double>(minFrame), cs), ce));
  const int32_t hi = ToFrame(std::min(std::max(static_cast<double>(maxFrame), cs), ce));
  // The range it has already: the time base stays (users hand their range
  // over every frame).
  if (lo == m_state.minFrame && hi == m_state.maxFrame) return true;
  // Both limits must be stored before the seek, because seekFrame clamps to them and measures its
  // offset from minFrame.
  m_state.minFrame = lo;
  m_state.maxFrame = hi;
  // The time base follows the new first frame, so that time-driven playing
  // continues from the frame shown, not from the range's start.
  seekFrame(ClampFrame(m_state.currentFrame, m_state.minFrame, m_state.maxFrame), true);
  return true;
}

void LottieAnimationImpl::seekFrame(int32_t frame, bool rebase) {
  if (!m_composition) return;
  // The frame already shown needs no work unless the caller asks for a rebase and a time base is
  // running. After a change of minFrame the old time base would point at a different frame.
  if (frame == m_state.currentFrame && !(rebase && m_state.startTime != 0)) return;
  m_state.currentFrame = ClampFrame(frame, m_state.minFrame, m_state.maxFrame);
  const double offset = static_cast<double>(frameDuration()) *
                        (static_cast<double>(m_state.currentFrame) - static_cast<double>(m_state.minFrame));
  // Measured on the time the updates use (a frame clock other than the
  // host's would otherwise lose the frame at the next update); before the
  // first frame that one sets the time base.
  if (m_lastFrameTime < 0) {
    // The offset waits in m_pendingSeekOffset until frameProgressFromTime picks its first time
    // base.
    m_state.startTime = 0;
    m_pendingSeekOffset = offset;
    return;
  }
  m_state.startTime = StartTimeOf(m_lastFrameTime, offset);
}

bool LottieAnimationImpl::setStopedFrame(int32_t frame) {
  const int32_t lo = m_composition ? m_composition->startFrame : m_state.minFrame;
  const int32_t hi = m_composition ? m_composition->endFrame : m_state.maxFrame;
  // A negative frame is accepted without a range check. It makes frameAfterEnd report that nothing
  // is shown after the last pass.
  if (frame >= 0 && (frame < lo || frame > hi)) return false;
  m_state.stopedFrame = frame;
  return true;
}

void LottieAnimationImpl::setMarkers(const std::vector<MarkerInfo>& markers) {
  LOTTIE_LOGI("marker size=%d", static_cast<int32_t>(markers.size()));
  m_state.markers = markers;
  m_state.markerIndex = -1;
  applyMarker();
}

// The frame range set by the last applied marker stays in force.
void LottieAnimationImpl::clearMarkers() {
  m_state.markers.clear();
  m_state.markerIndex = -1;
}

// Moves to the next marker and takes over its range. Past the last marker it counts one pass of
// the whole list and, if passes remain, starts again at the first. Without a composition the names
// cannot be looked up, so the request is noted and update repeats it.
void LottieAnimationImpl::applyMarker() {
  if (!m_composition) {
    m_applyMarkerPending = true;
    return;
  }
  const int32_t size = static_cast<int32_t>(m_state.markers.size());
  LOTTIE_LOGI("markerIndex=%d, size=%d", m_state.markerIndex, size);
  if (m_state.markerIndex < size - 1) {
    m_state.markerIndex += 1;
    const MarkerInfo& marker = m_state.markers[static_cast<size_t>(m_state.markerIndex)];
    setMinAndMaxFrame(marker.name);
    LOTTIE_LOGI("marker name=%s, repeated=%d, repeat=%d ", marker.name.c_str(), marker.repeated, marker.repeatCount);
  } else {
    m_state.playedCount += 1;
    // With two markers and a repeatCount of 2, the first pass brings playedCount to 1 and the list
    // starts over. The second brings it to 2 and playback ends. A negative count repeats without
    // end.
    if (size > 0 && (m_state.repeatCount < 0 || m_state.playedCount < m_state.repeatCount)) {
      m_state.markerIndex = -1;
      for (MarkerInfo& marker : m_state.markers) marker.repeated = 0;
      // This recurses one level at most: the index is -1 and the list is not empty, so the call
      // takes the first branch.
      applyMarker();
    }
  }
  m_applyMarkerPending = false;
}

void LottieAnimationImpl::setMinAndMaxFrame(const std::string& name) {
  if (!m_composition) return;
  const Marker* marker = m_composition->FindMarker(name);
  // An unknown marker name leaves the range as it was, so the marker plays over the range already
  // set.
  if (marker == nullptr) return;
  const int32_t start = ToFrame(marker->startFrame);
  const int32_t duration = ToFrame(marker->durationFrames);
  LOTTIE_LOGI("marker start=%d, duration=%d", start, duration);
  // The sum is formed in double because two int32 values could overflow. A marker at 30 lasting 20
  // frames asks for 30..50, which setFrameRange then clamps.
  setFrameRange(start, ToFrame(static_cast<double>(start) + duration));
  LOTTIE_LOGI("marker nowFrame=%df, min&max Frame[%df, %df]", m_state.currentFrame, m_state.minFrame, m_state.maxFrame);
}

// Starts a segment that overrides the range and markers until resetSegment. A from greater than to
// plays backwards. The pass count is cleared because computeProgress compares it with repeatCount
// to decide whether the segment still runs.
void LottieAnimationImpl::playSegment(int32_t mode, float from, float to) {
  if (!m_composition || !isfinite(from) || !isfinite(to)) return;
  const float cs = static_cast<float>(m_composition->startFrame);
  const float ce = static_cast<float>(m_composition->endFrame);
  m_segmentMode = mode;
  m_segmentActive = true;
  m_state.startTime = 0;
  m_pendingSeekOffset = 0.0;
  m_state.playedCount = 0;
  m_segmentStart = std::min(std::max(from, cs), ce);
  m_segmentEnd = std::min(std::max(to, cs), ce);
}

void LottieAnimationImpl::resetSegment() {
  m_segmentActive = false;
  m_segmentMode = 0;
  m_state.startTime = 0;
  m_pendingSeekOffset = 0.0;
  m_state.playedCount = 0;
  m_segmentStart = m_segmentEnd = -1.0f;
  // Markers were suspended during the segment, so their list starts again from the first one with
  // fresh repeat counts.
  if (!m_state.markers.empty()) {
    m_state.markerIndex = -1;
    for (MarkerInfo& marker : m_state.markers) marker.repeated = 0;
    applyMarker();
  }
}

// Fixes the frame that getDisplayFrame reports, without moving playback. A negative value lifts
// the override, and other values are ignored until a composition can bound them.
void LottieAnimationImpl::setDrawFrame(int32_t frame) {
  if (frame < 0) {
    m_drawFrame = -1;
    return;
  }
  if (m_composition) m_drawFrame = ClampFrame(frame, m_composition->startFrame, m_composition->endFrame);
}

void LottieAnimationImpl::clearTextures() { m_replacedImages.clear(); }

// The frame to hold once all passes are done, negative for none. computeProgress deals with
// kSegmentRestart before calling this, so that mode does not reach the default case from there.
int32_t LottieAnimationImpl::frameAfterEnd() const {
  if (!m_segmentActive) return m_state.stopedFrame;
  switch (m_segmentMode) {
    case kSegmentShowStart:
      return ToFrame(m_segmentStart);
    case kSegmentShowEnd:
      return ToFrame(m_segmentEnd);
    case kSegmentShowNothing:
      return -1;
    default:
      return m_state.stopedFrame;
  }
}

float LottieAnimationImpl::progressOf(int32_t frame) const {
  const double cs = getStartFrame();
  const double span = static_cast<double>(getEndFrame()) - cs;
  // A composition of one frame shows it at progress 0.
  if (!(span > 0.0)) return 0.0f;
  // In a composition of 0..59, frame 30 gives 30 / 59, about 0.508, and frame 59 gives exactly 1.
  return static_cast<float>((static_cast<double>(frame) - cs) / span);
}

float LottieAnimationImpl::frameProgressFromTime(int64_t now) {
  if (!m_composition) return 0.0f;
  m_lastFrameTime = now;
  // A time base later than now means the clock went back, so a new one is taken instead of
  // producing negative elapsed time. The pending seek offset is used at most once, as the next
  // line clears it.
  if (m_state.startTime == 0 || m_state.startTime > now) m_state.startTime = StartTimeOf(now, m_pendingSeekOffset);
  m_pendingSeekOffset = 0.0;
  const float duration = frameDuration();
  const double elapsed = duration > 0.0f ? static_cast<double>(now - m_state.startTime) / duration : 0.0;
  int32_t frame = 0;
  if (m_segmentActive) {
    const double s = m_segmentStart;
    const double e = m_segmentEnd;
    const bool backwards = s > e;
    // Adding 0.5 before the truncation rounds to the nearest frame. From 10 to 20 with 3.6 frames
    // elapsed, 14.1 gives 14; from 20 down to 10, 16.9 gives 16.
    int32_t g = ToFrame(backwards ? s - elapsed + 0.5 : s + elapsed + 0.5);
    if (backwards ? g <= e : g >= e) {
      // The end of the segment is reached: the pass counts, and the time base is dropped so that a
      // following pass starts afresh. The clamp below removes any overshoot from a late frame.
      m_state.startTime = 0;
      m_state.playedCount += 1;
      g = ClampFrame(g, ToFrame(std::min(s, e)), ToFrame(std::max(s, e)));
    }
    frame = g;
  } else {
    const int32_t f = ToFrame(elapsed + m_state.minFrame + 0.5);
    // Stored before the end-of-pass handling because applyMarker may change the range, and
    // setFrameRange seeks from the current frame.
    m_state.currentFrame = f;
    // Fixed before any marker change, so this update still shows the last frame of the old range
    // and the next marker begins with the following update.
    frame = ClampFrame(f, m_state.minFrame, m_state.maxFrame);
    if (f >= m_state.maxFrame) {
      m_state.startTime = 0;
      const int32_t index = m_state.markerIndex;
      // Without a current marker the pass counts for the whole animation. Otherwise it counts for
      // the marker, and playedCount grows only when applyMarker reaches the end of the list.
      if (index < 0 || index >= static_cast<int32_t>(m_state.markers.size())) {
        m_state.playedCount += 1;
      } else {
        MarkerInfo& marker = m_state.markers[static_cast<size_t>(index)];
        if (marker.repeatCount != kLottieRepeatForever) {
          marker.repeated += 1;
          // A marker with a repeatCount of 1 moves on after its first pass. One that repeats
          // forever only has its time base cleared and so holds the list at this marker.
          if (marker.repeated >= marker.repeatCount) {
            applyMarker();
            // The next marker's range starts at the next frame, as a
            // repeat does (its range change moved the time base).
            m_state.startTime = 0;
          }
        }
      }
    }
  }
  // A marker change above may have altered currentFrame, so the frame chosen for this update is
  // written back.
  m_state.currentFrame = ClampFrame(frame, m_composition->startFrame, m_composition->endFrame);
  return progressOf(m_state.currentFrame);
}

void LottieAnimationImpl::computeProgress(float* progress, int64_t now) {
  if (!m_composition) return;
  const int32_t cs = m_composition->startFrame;
  const int32_t ce = m_composition->endFrame;
  // Passes remain while playedCount is below repeatCount. A repeatCount of 0 therefore goes
  // straight to the end handling, even with an explicit progress.
  if (m_state.repeatCount == kLottieRepeatForever || m_state.playedCount < m_state.repeatCount) {
    if (fabsf(*progress - kTimeDriven) > kProgressEpsilon) {
      const float p = isfinite(*progress) ? std::min(std::max(*progress, 0.0f), 1.0f) : 0.0f;
      *progress = p;
      // The frame is rounded but the progress is passed on unrounded, so rendering can fall
      // between frames. In 0..59 a progress of 0.5 gives 29.5 + 0.5, frame 30.
      const int32_t frame = ToFrame(static_cast<double>(p) * (static_cast<double>(ce) - cs) + 0.5 + cs);
      // Rounding never leaves the composition (frames near the 32-bit ends).
      m_state.currentFrame = ce >= cs ? ClampFrame(frame, cs, ce) : cs;
      return;
    }
    *progress = frameProgressFromTime(now == -1 ? this->now() : now);
    return;
  }
  if (m_segmentActive && m_segmentMode == kSegmentRestart) {
    // Ordinary playback takes over after the segment. minFrame is read only after the reset,
    // because restarting the markers can change the range.
    resetSegment();
    m_state.currentFrame = m_state.minFrame;
    *progress = progressOf(m_state.minFrame);
    return;
  }
  int32_t f = frameAfterEnd();
  *progress = kTimeDriven;
  if (f >= 0) {
    // A segment may lie outside the current range, so its final frame is bounded by the
    // composition. A stop frame is bounded by the range.
    f = m_segmentActive ? ClampFrame(f, cs, ce) : ClampFrame(f, m_state.minFrame, m_state.maxFrame);
    m_state.currentFrame = f;
    *progress = progressOf(f);
  }
}

void LottieAnimationImpl::update(const LottieRenderParam* params, int64_t now, float progress) {
  // Messages run before the checks and before the frame is computed, so queued calls take effect
  // in this same update, and they run even when params is null.
  m_messageQueue.ProcessPending();
  if (params == nullptr || !m_rootLayer) return;
  if (m_applyMarkerPending) applyMarker();
  computeProgress(&progress, now);
  // Nothing is recorded for a hidden frame. The -1 in both fields tells later callers that no
  // frame is shown.
  if (progress < 0.0f) {
    m_state.currentFrame = -1;
    m_lastProgress = -1.0f;
    return;
  }
  recordFrame(params, progress);
}

void LottieAnimationImpl::preRender(const LottieRenderParam* params) {
  m_messageQueue.ProcessPending();
  if (params == nullptr || params->renderSystem == nullptr || !m_rootLayer) return;
  // A copy carries the collect mode, so the caller's parameters keep their own render mode.
  LottieRenderParam collect = *params;
  collect.renderMode = kLottieRenderCollect;
  for (int32_t f = m_state.minFrame; f <= m_state.maxFrame; ++f) {
    m_state.currentFrame = f;
    recordFrame(&collect, progressOf(f));
    // Leaves before ++f could overflow when the range ends at the largest int32.
    if (f == INT32_MAX) break;
  }
}

// With the pre calls, the step written last acts first on a point: the anchor moves to the origin,
// then flip, scale and rotation act around it, and the translation comes last. Changing the order
// would move the pivot. The anchor is a fraction of the size, so 0.5 with a width of 200 shifts by
// -100.
Matrix LottieAnimationImpl::computePlacement(const LottieState& s, float width, float height) {
  Matrix m;
  if (fabsf(s.left) > kPlacementEpsilon || fabsf(s.top) > kPlacementEpsilon) m.preTranslate(s.left, s.top);
  m.preScale(s.scaleX, s.scaleY);
  if (fabsf(s.rotation) > kPlacementEpsilon) m.preRotate(s.rotation * kLottieDegreesToRadians);
  if (fabsf(s.scale - 1.0f) > kPlacementEpsilon) m.preScale(s.scale, s.scale);
  // Flip types are compared as whole values, not as bits, so at most one of the three flips
  // applies.
  if (s.flipType == static_cast<uint32_t>(kLottieFlipHorizontal)) m.preScale(-1.0f, 1.0f);
  if (s.flipType == static_cast<uint32_t>(kLottieFlipVertical)) m.preScale(1.0f, -1.0f);
  if (s.flipType == static_cast<uint32_t>(kLottieFlipBoth)) m.preScale(-1.0f, -1.0f);
  m.preTranslate(-(s.anchorX * width), -(s.anchorY * height));
  return m;
}

void LottieAnimationImpl::setBusy(bool busy) {
  if (busy) {
    m_flags.fetch_or(kLottieFlagBusy, std::memory_order_acq_rel);
  } else {
    // The atomic and clears just this bit, so a loaded flag set at the same time by another thread
    // is not lost.
    m_flags.fetch_and(~kLottieFlagBusy, std::memory_order_acq_rel);
  }
}

// This getter and the four below read the loaded composition first. Until there is one they take a
// locked copy of the header, so separate calls may see different headers if a new document is read
// in between.
int32_t LottieAnimationImpl::getStartFrame() const {
  return m_composition ? m_composition->startFrame : m_header.get().startFrame;
}
int32_t LottieAnimationImpl::getEndFrame() const {
  return m_composition ? m_composition->endFrame : m_header.get().endFrame;
}
float LottieAnimationImpl::getFrameRate() const {
  return m_composition ? m_composition->frameRate : m_header.get().frameRate;
}
int32_t LottieAnimationImpl::getWidth() const { return m_composition ? m_composition->width : m_header.get().width; }
int32_t LottieAnimationImpl::getHeight() const { return m_composition ? m_composition->height : m_header.get().height; }

}  // namespace lottie
}  // namespace orvo
