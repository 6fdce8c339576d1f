// Attribute tracks: the timing of one animated quantity (duration, delay,
// repetition, pause), eased through an optional curve and written into the
// animation attributes of its key. Tracks can be chained: a successor takes
// over in the frame its predecessor finishes.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_modules/base_api/animation/interpolator.h"
#include "map_modules/components/animation_attribute.h"
#include "render/base/ref_counted.h"

namespace Animation {

using AttributeList = std::vector<vitrel::SmartPtr<veld::AnimationAttribute>>;

// The clock of the animations: wall-clock milliseconds unless a test set its
// own source (null restores the wall clock).
using AnimationClockFn = int64_t (*)();
int64_t AnimationNowMillis();
void SetAnimationClock(AnimationClockFn clock);

enum TrackState : int32_t {
  kTrackIdle = 0,
  kTrackStarted = 1,
  kTrackRunning = 2,
  kTrackStepped = 3,
  kTrackPaused = 4,
  kTrackFinished = 5,
};

enum TrackRepeatMode : int32_t {
  kTrackRepeatNone = 0,
  kTrackRepeatRestart = 1,
  kTrackRepeatReverse = 2,  // every odd cycle runs backwards
};

// Track kinds (the attribute id of a track).
enum TrackKind : int32_t {
  kTrackTranslation = 1,
  kTrackRotation = 2,
  kTrackScale = 3,
  kTrackScalarA = 5,
  kTrackScalarB = 6,
  kTrackZoom = 7,
  kTrackProjectionCenter = 8,
  kTrackPivot = 9,
};

// The attribute key a track kind writes: 2, 2, 2, 3, 4, 5, 6, 7, 8, 10 for
// kinds 1 to 10, 0 for any other.
int32_t AttributeKeyOfTrack(int32_t attributeId);

// Angles of rotation animations.
// `to` moved by whole turns to lie within 180 degrees of `from`.
double nearestAngleDegrees(double from, double to);
// `angle` moved by whole turns to lie closest to `reference` (radians).
double nearestAngleRadians(double angle, double reference);

class AttributeTrack : public vitrel::RefCounted {
 public:
  explicit AttributeTrack(int32_t attributeId) : m_attributeId(attributeId) {}
  ~AttributeTrack() override {}
  AttributeTrack(const AttributeTrack&) = delete;
  AttributeTrack& operator=(const AttributeTrack&) = delete;

  // Resets the timing and writes progress 0 into every attribute; a
  // successor is reset without writing.
  virtual void start(const AttributeList& attributes);
  // One frame at the animation clock.
  virtual void step(const AttributeList& attributes);
  // Writes the value at the (linear) progress into one attribute.
  virtual void apply(veld::AnimationAttribute* attribute, float progress) = 0;
  // Whether the track would change anything.
  virtual bool changes() const = 0;

  // One frame at `nowMs`: the frame of `step` with an explicit time.
  void stepAt(const AttributeList& attributes, int64_t nowMs);

  // Chain operations (this track and its successors).
  void forceEndChain();
  void pauseChain();
  void pauseChainAt(int64_t nowMs);
  void resumeChain();
  void resumeChainAt(int64_t nowMs);
  // The state of the first unfinished track of the chain; 5 when all are.
  int32_t chainState() const;

  int32_t getAttributeId() const { return m_attributeId; }
  int32_t getAttributeKey() const { return AttributeKeyOfTrack(m_attributeId); }
  int32_t getState() const { return m_state; }
  int32_t getDuration() const { return m_duration; }
  int32_t getDelay() const { return m_delay; }
  int32_t getRepeatMode() const { return m_repeatMode; }
  int32_t getRepeatCount() const { return m_repeatCount; }
  int32_t getRepeatGap() const { return m_repeatGap; }
  int64_t getStartTime() const { return m_startTime; }
  int64_t getPausedElapsed() const { return m_pausedElapsed; }
  AttributeTrack* getNext() const { return m_next.Get(); }
  Interpolator* getCurve() const { return m_curve.Get(); }

  void setDuration(int32_t ms) { m_duration = ms; }
  void setDelay(int32_t ms) { m_delay = ms; }
  void setRepeatMode(int32_t mode) { m_repeatMode = mode; }
  void setRepeatCount(int32_t count) { m_repeatCount = count; }
  void setRepeatGap(int32_t ms) { m_repeatGap = ms; }
  void setNext(AttributeTrack* next) { m_next = next; }
  void setCurve(Interpolator* curve) { m_curve = curve; }
  // Options of the caller's parameter record, kept for the track's owner.
  void setOptions(int64_t a, int32_t b) {
    m_optionA = a;
    m_optionB = b;
  }
  int64_t getOptionA() const { return m_optionA; }
  int32_t getOptionB() const { return m_optionB; }

  // Progress at `nowMs` for the current timing; `done` tells whether the
  // track has ended. Exposed for tests of the timing rules.
  float progressAt(int64_t nowMs, bool* done) const;

 protected:
  // The eased progress.
  float ease(float progress) const { return m_curve ? m_curve->getInterpolation(progress) : progress; }
  // Called by start before progress 0 is written (kinds reset their records).
  virtual void onStart() {}

 private:
  bool activeAt(int64_t nowMs);
  void applyAll(const AttributeList& attributes, float progress);
  void reset();

  int32_t m_attributeId;
  int32_t m_duration = 0;
  int32_t m_delay = 0;
  int32_t m_repeatMode = kTrackRepeatNone;
  int32_t m_repeatCount = 1;
  int32_t m_repeatGap = 0;
  int32_t m_state = kTrackIdle;
  int32_t m_stateBeforePause = kTrackIdle;
  int64_t m_startTime = -1;
  int64_t m_pausedElapsed = -1;
  int64_t m_optionA = 0;
  int32_t m_optionB = 0;
  vitrel::SmartPtr<AttributeTrack> m_next;
  vitrel::SmartPtr<Interpolator> m_curve;
};

// Kind 1: moves the translation of the transform attribute (key 2).
class TranslationTrack : public AttributeTrack {
 public:
  TranslationTrack() : AttributeTrack(kTrackTranslation) {}
  void setValues(const double start[3], const double end[3], int32_t coordType);
  void apply(veld::AnimationAttribute* attribute, float progress) override;
  bool changes() const override;
  // Mean squared distance of the recorded per-frame offsets from an even
  // advance; 0 without records.
  double deviation() const;
  const double* getStart() const { return m_start; }
  const double* getEnd() const { return m_end; }

 protected:
  void onStart() override;

 private:
  double m_start[3] = {0.0, 0.0, 0.0};
  double m_end[3] = {0.0, 0.0, 0.0};
  int32_t m_coordType = 1;
  // Running sums of the offsets d_i (value - start): count, sum of d_i and
  // sum of |d_i|^2; enough for the deviation without keeping every offset.
  int64_t m_offsetCount = 0;
  double m_offsetSum[3] = {0.0, 0.0, 0.0};
  double m_offsetSquares = 0.0;
};

// A track of three values of the transform attribute, each running from
// its start to its end.
class TripleTrack : public AttributeTrack {
 public:
  void setValues(const double start[3], const double end[3]);
  bool changes() const override;
  const double* getStart() const { return m_start; }
  const double* getEnd() const { return m_end; }

 protected:
  explicit TripleTrack(int32_t attributeId) : AttributeTrack(attributeId) {}
  // Value `i` at eased progress `p`.
  double valueAt(int i, double p) const { return m_start[i] + (m_end[i] - m_start[i]) * p; }

  double m_start[3] = {0.0, 0.0, 0.0};
  double m_end[3] = {0.0, 0.0, 0.0};
};

// Kind 2: pitch, yaw and roll of the transform attribute (key 2); each angle
// is written only when its start and end differ. Values are pitch, yaw,
// roll in degrees.
class RotationTrack : public TripleTrack {
 public:
  RotationTrack() : TripleTrack(kTrackRotation) {}
  void apply(veld::AnimationAttribute* attribute, float progress) override;
};

// Kind 3: the scale of the transform attribute (key 2).
class ScaleTrack : public TripleTrack {
 public:
  ScaleTrack() : TripleTrack(kTrackScale) {}
  void apply(veld::AnimationAttribute* attribute, float progress) override;
};

// Kinds 5 and 6: a scalar (keys 4 and 5).
class ScalarTrack : public AttributeTrack {
 public:
  // `attributeId` is kTrackScalarA or kTrackScalarB.
  explicit ScalarTrack(int32_t attributeId) : AttributeTrack(attributeId) {}
  void setValues(float start, float end) {
    m_start = start;
    m_end = end;
  }
  void apply(veld::AnimationAttribute* attribute, float progress) override;
  bool changes() const override;

 private:
  float m_start = 1.0f;
  float m_end = 1.0f;
};

// Kind 7: the zoom level (key 6). Writes nothing for an end level <= 0; with
// equal levels only a fly-to curve writes (its offset to the start level).
class ZoomTrack : public AttributeTrack {
 public:
  ZoomTrack() : AttributeTrack(kTrackZoom) {}
  void setValues(float start, float end) {
    m_start = start;
    m_end = end;
  }
  void apply(veld::AnimationAttribute* attribute, float progress) override;
  bool changes() const override;
  float getStart() const { return m_start; }
  float getEnd() const { return m_end; }

 private:
  float m_start = 0.0f;
  float m_end = 0.0f;
};

// Screen points used by the projection-centre and pivot tracks; -9999 marks
// an unset point.
inline constexpr float kAnimUnsetScreenPoint = -9999.0f;

// Kinds 8 and 9: a screen point (keys 7 and 8). A point that stays put is
// still written when it is a real screen point (x >= 0).
class ScreenPointTrack : public AttributeTrack {
 public:
  // `attributeId` is kTrackProjectionCenter or kTrackPivot.
  explicit ScreenPointTrack(int32_t attributeId) : AttributeTrack(attributeId) {}
  void setValues(float startX, float startY, float endX, float endY);
  void apply(veld::AnimationAttribute* attribute, float progress) override;
  bool changes() const override;
  const float* getStart() const { return m_start; }
  const float* getEnd() const { return m_end; }

 private:
  bool differs() const;

  float m_start[2] = {kAnimUnsetScreenPoint, kAnimUnsetScreenPoint};
  float m_end[2] = {kAnimUnsetScreenPoint, kAnimUnsetScreenPoint};
};

}  // namespace Animation
