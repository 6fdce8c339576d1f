/*
 * Moves animation attributes from start to end values along timed tracks that run one after
 * another. start resets a track and writes progress 0; each stepAt then asks activeAt whether to
 * run, gets a fraction from progressAt and passes it through applyAll to the kind's apply, which
 * eases it, writes the value and sets the matching flag. m_state links the calls: stepAt goes on
 * to m_next only once the state is kTrackFinished, and the pause and resume calls save and restore
 * it along the chain.
 */
#include "map_modules/base_api/animation/attribute_track.h"

#include <math.h>

#include <algorithm>
#include <atomic>

#include "qtk/clock.h"

namespace Animation {

namespace {

constexpr double kTrackEpsilon = 1e-8;
constexpr double kTrackPi = 3.1415926535898;

std::atomic<AnimationClockFn> g_trackClock{nullptr};

// The comparison is strict and false for NaN, so a NaN at either end counts as no change.
bool TrackDiffers(double a, double b) { return fabs(b - a) > kTrackEpsilon; }

bool TrackDiffers3(const double* a, const double* b) {
  return TrackDiffers(a[0], b[0]) || TrackDiffers(a[1], b[1]) || TrackDiffers(a[2], b[2]);
}

}  // namespace

int64_t AnimationNowMillis() {
  // The acquire load pairs with the release store in SetAnimationClock, so data the caller
  // prepared before installing a clock is visible when the clock runs.
  AnimationClockFn clock = g_trackClock.load(std::memory_order_acquire);
  return clock != nullptr ? clock() : qtk::WallClockMillis();
}

void SetAnimationClock(AnimationClockFn clock) { g_trackClock.store(clock, std::memory_order_release); }

int32_t AttributeKeyOfTrack(int32_t attributeId) {
  static const int32_t kKeys[10] = {2, 2, 2, 3, 4, 5, 6, 7, 8, 10};
  // Ids 1 to 3 share key 2, and id 9 gives 8 while id 10 gives 10, so key 9 is never answered. Ids
  // outside 1 to 10 give 0.
  if (attributeId < 1 || attributeId > 10) return 0;
  return kKeys[attributeId - 1];
}

// Picks the equivalent of `to` that gives the shorter turn: from 350 to 10 answers 370, and from
// 10 to 350 answers -10. At most one turn is added or removed, so the result lies within 180
// degrees of `from` only if `from` is between -180 and 540.
double nearestAngleDegrees(double from, double to) {
  double result = to - 360.0 * floor(to / 360.0);
  if (fabs(result) <= kTrackEpsilon && from > 180.0) result = 360.0;
  if (result - from > 180.0) {
    result -= 360.0;
  } else if (from - result > 180.0) {
    result += 360.0;
  }
  return result;
}

double nearestAngleRadians(double angle, double reference) {
  const double turn = 2.0 * kTrackPi;
  double a = fmod(angle + kTrackPi, turn);
  if (a < 0.0) a += turn;
  a -= kTrackPi;
  // The two tests work as a pair: a value near +pi becomes -pi and then +pi again, so both ends of
  // the range come out as exactly +pi.
  if (fabs(a - kTrackPi) <= kTrackEpsilon) a = -kTrackPi;
  if (fabs(a + kTrackPi) <= kTrackEpsilon) a = kTrackPi;
  // One turn to either side covers references up to two pi in size. For angle 3.0 and reference
  // -3.0 the choice is about -3.283, which is 0.283 away instead of 6.
  const double candidates[3] = {a - turn, a, a + turn};
  double best = candidates[0];
  for (double c : candidates) {
    if (fabs(c - reference) < fabs(best - reference)) best = c;
  }
  return best;
}

// ---------------------------------------------------------------------------
// Timing.

void AttributeTrack::reset() {
  m_state = kTrackStarted;
  m_startTime = -1;
  m_pausedElapsed = -1;
}

void AttributeTrack::start(const AttributeList& attributes) {
  reset();
  // Has to run before applyAll: TranslationTrack clears its running sums here, and the write at
  // progress 0 is already their first sample.
  onStart();
  applyAll(attributes, 0.0f);
  if (m_next) {
    static const AttributeList kNoAttributes;
    // Successors are reset but get no attributes, because writing their start values now would
    // overwrite those of this track.
    m_next->start(kNoAttributes);
  }
}

void AttributeTrack::step(const AttributeList& attributes) { stepAt(attributes, AnimationNowMillis()); }

void AttributeTrack::stepAt(const AttributeList& attributes, int64_t nowMs) {
  // A finished track with a positive duration stays active once its delay has passed, so it is
  // applied again on later steps. Its successor is stepped afterwards and wins where both write
  // the same value.
  if (activeAt(nowMs)) {
    bool done = false;
    const float progress = progressAt(nowMs, &done);
    m_state = done ? kTrackFinished : kTrackStepped;
    applyAll(attributes, progress);
  }
  // The state may have changed just above, so a successor begins in the very step that finishes
  // this track, with no frame lost and on the same clock value.
  if (m_state == kTrackFinished && m_next) m_next->stepAt(attributes, nowMs);
}

bool AttributeTrack::activeAt(int64_t nowMs) {
  if (m_duration < 1) {
    // A track without duration finishes without a write, and stepAt moves straight on to the
    // successor.
    m_state = kTrackFinished;
    return false;
  }
  if (m_state == kTrackIdle || m_state == kTrackPaused) return false;
  if (m_state == kTrackStarted) m_state = kTrackRunning;
  // Time counts from the first step, not from start(). With a delay of 200 and a first step at
  // 1000, the first stepped write comes at 1200.
  if (m_startTime < 0) m_startTime = nowMs;
  if (m_delay > 0 && nowMs - m_startTime < m_delay) return false;
  return true;
}

float AttributeTrack::progressAt(int64_t nowMs, bool* done) const {
  if (m_state == kTrackFinished || m_duration <= 0) {
    *done = true;
    return 1.0f;
  }
  int64_t elapsed = nowMs - (m_startTime + m_delay);
  *done = false;
  // The default clock is wall time and can be set back; progress then holds at 0 instead of going
  // negative.
  if (elapsed < 0) return 0.0f;
  if (m_repeatMode != kTrackRepeatNone && (m_repeatCount > 1 || m_repeatCount == -1)) {
    // Widened before adding so that a long duration plus gap cannot overflow 32 bits. With
    // duration 1000 and gap 200, elapsed 1500 falls in cycle 1 at 300, which gives 0.3, or 0.7
    // when that cycle is reversed.
    const int64_t period = static_cast<int64_t>(m_duration) + m_repeatGap;
    const int64_t cycle = period != 0 ? elapsed / period : 0;
    const bool reverse = m_repeatMode == kTrackRepeatReverse && (cycle % 2) == 1;
    if (m_repeatCount == -1 || cycle < m_repeatCount) {
      elapsed -= cycle * period;
      if (elapsed < m_duration) {
        const float p = static_cast<float>(static_cast<double>(elapsed) / m_duration);
        return reverse ? 1.0f - p : p;
      }
      return reverse ? 0.0f : 1.0f;  // in the gap between two cycles
    }
    *done = true;
    return reverse ? 0.0f : 1.0f;
  }
  const double p = std::min(1.0, std::max(0.0, static_cast<double>(elapsed) / m_duration));
  *done = fabs(1.0 - p) <= kTrackEpsilon;
  return static_cast<float>(p);
}

void AttributeTrack::applyAll(const AttributeList& attributes, float progress) {
  for (const vitrel::SmartPtr<veld::AnimationAttribute>& attribute : attributes) apply(attribute.Get(), progress);
}

void AttributeTrack::forceEndChain() {
  // Only the state changes here. The next step still writes progress 1 for members whose delay has
  // passed, since progressAt answers 1 for a finished track.
  for (AttributeTrack* t = this; t != nullptr; t = t->m_next.Get()) t->m_state = kTrackFinished;
}

void AttributeTrack::pauseChain() { pauseChainAt(AnimationNowMillis()); }

void AttributeTrack::pauseChainAt(int64_t nowMs) {
  // Stopping at a paused member keeps a second pause from storing kTrackPaused as the state to
  // return to.
  for (AttributeTrack* t = this; t != nullptr && t->m_state != kTrackPaused; t = t->m_next.Get()) {
    t->m_stateBeforePause = t->m_state;
    t->m_state = kTrackPaused;
    t->m_pausedElapsed = t->m_startTime >= 0 ? nowMs - t->m_startTime : -1;
  }
}

void AttributeTrack::resumeChain() { resumeChainAt(AnimationNowMillis()); }

void AttributeTrack::resumeChainAt(int64_t nowMs) {
  for (AttributeTrack* t = this; t != nullptr; t = t->m_next.Get()) {
    if (t->m_state != kTrackPaused) continue;
    if (t->m_stateBeforePause == kTrackFinished) {
      // A finished track stays finished.
      t->m_state = kTrackFinished;
    } else if (t->m_pausedElapsed >= 0) {
      // Elapsed time continues where it stopped.
      t->m_state = kTrackRunning;
      // The saved time includes the delay, so a pause during the delay resumes with the rest of
      // it. Started at 1000, paused at 1300 and resumed at 5000, the start becomes 4700.
      t->m_startTime = nowMs - t->m_pausedElapsed;
    } else {
      // Paused before its first active frame: it has no time to restore and
      // goes back to where it was (it starts at its next step).
      t->m_state = t->m_stateBeforePause;
    }
    t->m_pausedElapsed = -1;
  }
}

int32_t AttributeTrack::chainState() const {
  for (const AttributeTrack* t = this; t != nullptr; t = t->m_next.Get()) {
    // The first unfinished track speaks for the chain, because the ones behind it are still
    // waiting for their turn.
    if (t->m_state != kTrackFinished) return t->m_state;
  }
  return kTrackFinished;
}

// ---------------------------------------------------------------------------
// Kinds.

void TranslationTrack::setValues(const double start[3], const double end[3], int32_t coordType) {
  for (int i = 0; i < 3; ++i) {
    m_start[i] = start[i];
    m_end[i] = end[i];
  }
  m_coordType = coordType;
}

bool TranslationTrack::changes() const { return TrackDiffers3(m_start, m_end); }

void TranslationTrack::onStart() {
  m_offsetCount = 0;
  m_offsetSum[0] = m_offsetSum[1] = m_offsetSum[2] = 0.0;
  m_offsetSquares = 0.0;
}

void TranslationTrack::apply(veld::AnimationAttribute* attribute, float progress) {
  // An unchanged track leaves the attribute's value and flags untouched and adds no sample for
  // deviation().
  if (attribute == nullptr || !changes()) return;
  const double p = ease(progress);
  double value[3];
  double squares = 0.0;
  for (int i = 0; i < 3; ++i) {
    value[i] = m_start[i] + (m_end[i] - m_start[i]) * p;
    const double offset = value[i] - m_start[i];
    m_offsetSum[i] += offset;
    squares += offset * offset;
  }
  m_offsetSquares += squares;
  // Counts writes, not steps: a step over three attributes adds three samples.
  ++m_offsetCount;
  attribute->setTranslation(value[0], value[1], value[2]);
  attribute->setCoordType(m_coordType);
  attribute->setFlag(veld::kAnimAttrFlagTranslation);
}

double TranslationTrack::deviation() const {
  if (m_offsetCount == 0) return 0.0;
  // mean over i of |d_i - D/n|^2 with D = end - start, expanded into the
  // running sums: (sum |d_i|^2 - 2 D . sum d_i / n + |D|^2 / n) / n.
  const double n = static_cast<double>(m_offsetCount);
  double dot = 0.0;
  double total = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = m_end[i] - m_start[i];
    dot += d * m_offsetSum[i];
    total += d * d;
  }
  // For D = (2, 0, 0) and offsets of 0 and 2 along x, this is (4 - 4 + 2) / 2 = 1. Rounding can
  // push the result just below zero, hence the clamp.
  const double mean = (m_offsetSquares - 2.0 * dot / n + total / n) / n;
  return mean > 0.0 ? mean : 0.0;
}

void TripleTrack::setValues(const double start[3], const double end[3]) {
  for (int i = 0; i < 3; ++i) {
    m_start[i] = start[i];
    m_end[i] = end[i];
  }
}

bool TripleTrack::changes() const { return TrackDiffers3(m_start, m_end); }

void RotationTrack::apply(veld::AnimationAttribute* attribute, float progress) {
  if (attribute == nullptr || !changes()) return;
  const double p = ease(progress);
  // Each axis is tested alone, so a turn in yaw only leaves pitch and roll of the attribute as
  // they were.
  if (TrackDiffers(m_start[0], m_end[0])) {
    attribute->setPitch(valueAt(0, p));
    attribute->setFlag(veld::kAnimAttrFlagPitch);
  }
  if (TrackDiffers(m_start[1], m_end[1])) {
    attribute->setYaw(valueAt(1, p));
    attribute->setFlag(veld::kAnimAttrFlagYaw);
  }
  if (TrackDiffers(m_start[2], m_end[2])) {
    attribute->setRoll(valueAt(2, p));
    attribute->setFlag(veld::kAnimAttrFlagRoll);
  }
}

void ScaleTrack::apply(veld::AnimationAttribute* attribute, float progress) {
  if (attribute == nullptr || !changes()) return;
  const double p = ease(progress);
  // Unlike rotation, one changed axis writes all three, because setScale takes them together.
  attribute->setScale(valueAt(0, p), valueAt(1, p), valueAt(2, p));
  attribute->setFlag(veld::kAnimAttrFlagScale);
}

bool ScalarTrack::changes() const { return TrackDiffers(m_start, m_end); }

void ScalarTrack::apply(veld::AnimationAttribute* attribute, float progress) {
  if (attribute == nullptr || !changes()) return;
  const float p = ease(progress);
  attribute->setValue(m_start + (m_end - m_start) * p);
  // Any id other than kTrackScalarB is flagged as scalar A.
  attribute->setFlag(getAttributeId() == kTrackScalarB ? veld::kAnimAttrFlagScalarB : veld::kAnimAttrFlagScalarA);
}

// Answers false for equal levels even when a fly-to curve makes apply() move the zoom, so it does
// not tell whether apply() writes.
bool ZoomTrack::changes() const { return m_end > 0.0f && TrackDiffers(m_start, m_end); }

void ZoomTrack::apply(veld::AnimationAttribute* attribute, float progress) {
  if (attribute == nullptr || !(m_end > 0.0f)) return;
  if (!TrackDiffers(m_start, m_end)) {
    // Same level at both ends: only a fly-to curve moves the zoom (out and
    // back in), as an offset to the start level.
    Interpolator* curve = getCurve();
    if (curve != nullptr && curve->getType() == kInterpolatorFlyTo) {
      // The curve's result is added as it is, not scaled by a span: level 12 with a result of -1.5
      // gives 10.5.
      attribute->setValue(m_start + curve->getInterpolation(progress));
      attribute->setFlag(veld::kAnimAttrFlagZoom);
    }
    return;
  }
  const float p = ease(progress);
  attribute->setValue(m_start + (m_end - m_start) * p);
  attribute->setFlag(veld::kAnimAttrFlagZoom);
}

void ScreenPointTrack::setValues(float startX, float startY, float endX, float endY) {
  m_start[0] = startX;
  m_start[1] = startY;
  m_end[0] = endX;
  m_end[1] = endY;
}

bool ScreenPointTrack::differs() const {
  return TrackDiffers(m_start[0], m_end[0]) || TrackDiffers(m_start[1], m_end[1]);
}

bool ScreenPointTrack::changes() const {
  // A pivot that stands still counts as a change if its end x is not negative, since apply() still
  // has a fixed point to write.
  if (getAttributeId() == kTrackPivot) return differs() || m_end[0] >= 0.0f;
  return differs();
}

void ScreenPointTrack::apply(veld::AnimationAttribute* attribute, float progress) {
  if (attribute == nullptr) return;
  const int32_t flag = getAttributeId() == kTrackPivot ? veld::kAnimAttrFlagPivot : veld::kAnimAttrFlagProjectionCenter;
  if (differs()) {
    const float p = ease(progress);
    attribute->setValuePair(m_start[0] + (m_end[0] - m_start[0]) * p, m_start[1] + (m_end[1] - m_start[1]) * p);
    attribute->setFlag(flag);
  } else if (m_end[0] >= 0.0f) {
    attribute->setValuePair(m_end[0], m_end[1]);
    attribute->setFlag(flag);
  }
}

}  // namespace Animation
