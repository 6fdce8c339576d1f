// The overlay animation kinds beside the alpha fade: scale, compass and
// marker scale, rotation angle, drop-in, water wave, route line sizes, hop,
// effect start, arrow progress and sector growth. Each kind keeps a copy of
// its parameter block and reads its start value on its first running step
// (its `started` flag), then writes the eased value on every step; the
// timing, easing, events and repeat are the animation base's.
//
// User data of a step: an item's outer object (MapOverlayItemProxy), for
// AnimationOverlaySizeGrow an overlay's outer object (MapOverlayProxy).
// All run on the logic thread and take no locks of their own.
#pragma once

#include <stdint.h>

#include "overlay/core/map_overlay_animation.h"

namespace veld {

class IMapViewPosture;

// The scale of one scale type of a point item; the repeat step turns it
// round like the alpha fade.
class AnimationOverlayZoomScale : public OverlayAnimation {
 public:
  AnimationOverlayZoomScale(const AnimationParam& param, int32_t scaleType, double from);
  int32_t getScaleType() const { return m_scaleType; }

 protected:
  void onDoAnimation(void* userData, double t) override;
  void reverseValues() override;
  void resetValues() override;

 private:
  AnimationParam m_param;
  AnimatedValue m_value;
  int32_t m_scaleType;
  double m_from;
  bool m_started = false;
  bool m_swapped = false;
};

// The compass and marker scales of the own-position or car marker: the
// compass target is the block's `to`, the marker's `markerTo`; the time is
// split between the two (compass first when growing, marker first when
// shrinking).
class AnimationCompassMarkerZoomScale : public OverlayAnimation {
 public:
  AnimationCompassMarkerZoomScale(int32_t duration, const AnimationParam& param, int32_t scaleType, double markerTo);
  // The split of the time, known after the first running step.
  double getSplit() const { return m_split; }
  bool isShrinking() const { return m_shrinking; }
  // The compass and marker times of normalised time `t`.
  void splitTime(double t, double& compassT, double& markerT) const;

 protected:
  void onDoAnimation(void* userData, double t) override;

 private:
  AnimationParam m_param;
  AnimatedValue m_compass;
  AnimatedValue m_marker;
  double m_markerTo;
  int32_t m_scaleType;
  bool m_started = false;
  bool m_shrinking = false;
  double m_split = 0.0;
};

// A rotation angle: a skeleton item's roll (attribute 1), second angle
// (attribute 0) or yaw (otherwise), every other item's rotation angle. In
// angle mode the turn takes the short way round.
class AnimationOverlayAttibuteChange : public OverlayAnimation {
 public:
  AnimationOverlayAttibuteChange(const AnimationParam& param, double from, bool angleMode, int32_t attribute);
  // Start and target of the turn in angle mode (whole degrees; the target
  // brought within half a turn of the start).
  static void AngleEnds(double from, double to, double& start, double& target);

 protected:
  void onDoAnimation(void* userData, double t) override;

 private:
  AnimationParam m_param;
  AnimatedValue m_value;
  double m_from;
  bool m_angleMode;
  int32_t m_attribute;
  bool m_started = false;
};

// The item falls from a screen point to its position, each axis with its
// own curve.
class AnimationOverlayDropIn : public OverlayAnimation {
 public:
  AnimationOverlayDropIn(const AnimationParam& xParam, const AnimationParam& yParam, double screenX, double screenY);

 protected:
  void onDoAnimation(void* userData, double t) override;

 private:
  struct InterpolatorRelease {
    void operator()(::Animation::Interpolator* curve) const;
  };
  AnimationParam m_param;
  AnimationParam m_yParam;
  std::unique_ptr<::Animation::Interpolator, InterpolatorRelease> m_yCurve;
  AnimatedValue m_x;
  AnimatedValue m_y;
  double m_screenX;
  double m_screenY;
  bool m_started = false;
};

// Alpha and uniform scale of a 3D point item: one wave of `duration` after
// `waveDelay`, every `period`, without end (only invalidate stops it).
class AnimationOverlayWaterWave : public OverlayAnimation {
 public:
  AnimationOverlayWaterWave(const AnimationParam& param, int32_t waveDelay, int32_t period);
  void restart() override;

 protected:
  void onDoAnimation(void* userData, double t) override;
  double normalizedTime() override;

 private:
  void doAnimationReal(MapBaseOverlayItem* item, double t);
  AnimationParam m_param;
  AnimatedValue m_value;
  int32_t m_waveDelay;
  int32_t m_period;
  bool m_started = false;
};

// The two line sizes of the route overlay, grown from 0 to `to` times the
// stored ones.
class AnimationOverlaySizeGrow : public TargetValueAnimation {
 public:
  explicit AnimationOverlaySizeGrow(const AnimationParam& param);
  int32_t getKind() const override { return kAnimationKindSizeGrow; }

 protected:
  void onDoAnimation(void* userData, double t) override;
};

// Three phases: grow while rising by a screen offset, fall back, then
// stretch the y scale.
class AnimationOverlayJump : public OverlayAnimation {
 public:
  struct Phase {
    AnimationParam param;
    int32_t offsetFrom = 0;  // screen pixels (phases 1 and 2)
    int32_t offsetTo = 0;
  };
  AnimationOverlayJump(const Phase& phase1, const Phase& phase2, const AnimationParam& phase3);

 protected:
  void onDoAnimation(void* userData, double t) override;

 private:
  struct InterpolatorRelease {
    void operator()(::Animation::Interpolator* curve) const;
  };
  struct PhaseState {
    bool started = false;
    AnimatedValue scale;
    AnimatedValue offset;
    Coord3D<double> saved;
    bool use3D = false;
  };
  void runPhase1(MapBaseOverlayItem* item, IMapView* view, double t);
  void runPhase2(MapBaseOverlayItem* item, IMapView* view, double t);
  void runPhase3(MapBaseOverlayItem* item, IMapView* view, double t);
  void writeOffset(MapBaseOverlayItem* item, IMapView* view, const PhaseState& state, double offset);

  Phase m_phase1;
  Phase m_phase2;
  AnimationParam m_phase3;
  std::unique_ptr<::Animation::Interpolator, InterpolatorRelease> m_curves[3];
  PhaseState m_state[3];
};

// Starts a Lottie item (overlay type 11) or runs a particle item (type 13)
// while the animation runs.
class AnimationOverlayEffectPlay : public OverlayAnimation {
 public:
  explicit AnimationOverlayEffectPlay(int32_t duration);
  bool isTriggered() const { return m_triggered; }

 protected:
  void onDoAnimation(void* userData, double t) override;

 private:
  bool m_triggered = false;
  bool m_started = false;
};

// The draw progress of a twisted or winged 3D arrow.
class AnimationArrowProgress : public TargetValueAnimation {
 public:
  AnimationArrowProgress(const AnimationParam& param, double from);
  int32_t getKind() const override { return kAnimationKindArrowProgress; }

 protected:
  void onDoAnimation(void* userData, double t) override;

 private:
  double m_from;
};

// What the sector growth drives: the radius and span of a curve-meet
// sector item.
class SectorGrowTarget {
 public:
  virtual ~SectorGrowTarget() = default;
  virtual double growRadius() const = 0;
  virtual void setGrowRadius(double radius) = 0;
  virtual double growSpan() const = 0;
  virtual void setGrowSpan(double span) = 0;
};

// The radius (grow type 0) or span (1) of a curve-meet sector item (a
// SectorGrowTarget).
class AnimationSectorGrown : public TargetValueAnimation {
 public:
  AnimationSectorGrown(const AnimationParam& param, double from, int32_t growType);
  int32_t getKind() const override { return kAnimationKindSectorGrown; }
  virtual void setGrowType(int32_t growType) { m_growType = growType; }
  int32_t getGrowType() const { return m_growType; }
  // The start value as given (kAnimationFromCurrent: the item's value at
  // the first running step) and the target.
  double getFrom() const { return m_from; }
  double getTo() const { return m_param.to; }

 protected:
  void onDoAnimation(void* userData, double t) override;

 private:
  double m_from;
  int32_t m_growType;
};

}  // namespace veld
