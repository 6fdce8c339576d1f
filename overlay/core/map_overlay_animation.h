// Overlay animations as items hold them: a counted animation with its state
// flags and the chain of animations behind it, the alpha animation, and the
// factory object of the animation kinds that every item, the overlays facet
// and the map controller own. The other kinds live in animation/.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "map_modules/base_api/animation/animation_base.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/core/overlay_animation_constants.h"
#include "render/base/ref_counted.h"

namespace veld {

class IAnimationListener;
class IMapView;
class MapBaseOverlay;
class MapBaseOverlayItem;
class MapOverlayItemProxy;
class OverlayAnimation;

using OverlayAnimationWrap = vitrel::SmartPtr<OverlayAnimation>;

// An overlay animation as items hold it: an animation (so the view's
// animation managers can run its chain) with what items ask of it: an id,
// not started until its first step, running until it ends or is stopped,
// and the item it animates.
//
// The kinds are timed by the base: a step (stepItem from the item that
// holds the chain, or doAnimation from a manager) runs the base's step with
// the item's outer object as user data, and the kind's onDoAnimation reads
// its start value on its first running step and writes the eased value.
// stepItem steps the whole chain side by side.
// The plain form (constructed from an id alone) writes nothing itself: it
// heads a chain of kinds, which its steps run side by side, and ends in
// the first step that finds the rest of its chain ended (or finds no
// chain).
//
// Every animation counts the steps in which it ran (its counter); an item
// that hides it for a while saves the counters of its chain, resets the
// chain and gives the counters back.
class OverlayAnimation : public AnimationBase {
 public:
  explicit OverlayAnimation(int32_t id) : AnimationBase(0, InterpolatorDesc()), m_id(id), m_timed(false) {}
  // A kind timed by the base: its duration and curve.
  OverlayAnimation(int32_t id, int32_t duration, const InterpolatorDesc& curve)
      : AnimationBase(duration, curve), m_id(id), m_timed(true) {}

  int32_t getId() const { return m_id; }
  // Marks the animation started and running.
  void start();
  // Marks the animation ended (and no longer running).
  void end();
  bool isNotStarted() const { return !m_started.load(); }
  bool isRunning() const { return m_running.load(); }
  bool hasEnded() const { return m_ended.load(); }
  // Clears the running flag when the animation has not started or `force`.
  void stop(bool force);
  // Forgets the item it animates.
  void detachTarget() { m_target.store(nullptr); }
  // The steps in which the animation ran since it was made or reset.
  int32_t getCounter() const { return m_counter; }
  void setCounter(int32_t counter) { m_counter = counter; }
  // Back to its state before the first step: not started, not running, not
  // ended, start times cleared, counter 0 (valid again unless invalidated).
  void reset();
  void setTarget(MapOverlayItemProxy* item) { m_target.store(item); }
  MapOverlayItemProxy* getTarget() const { return m_target.load(); }
  // The next overlay animation of the chain (empty at its end or when the
  // successor is not an overlay animation).
  OverlayAnimationWrap getNextOverlay() const;

  // One step for `item` at `frame`; true while the animation changed
  // something (a timed kind: while any member of its chain has not ended).
  virtual bool stepItem(int32_t frame, MapOverlayItemProxy* item);

 protected:
  // A manager's step. A timed kind runs the base's step with the user data
  // (or, without, the target set with setTarget) and keeps the item flags;
  // the plain form ends when stepItem changed nothing.
  void doAnimationInner(uint32_t engineId, void* userData) override;
  void onDoAnimation(void* /*userData*/, double /*t*/) override {}
  // The kind's write as the sole writer of its item's owner overlay: the
  // item's reads and setters of the step take no lock, the overlay's
  // writes lock untimed (see MapBaseOverlayItem::SoleWriterScope).
  void applyStep(void* userData, double t) override;

  // --- the common shape of the kinds
  // The implementation behind an item's outer object (null for null).
  static MapBaseOverlayItem* ItemOf(void* userData);
  // The refresh request: one more frame from the item's view when its owner
  // overlay's layer priority is at most 80. With `logErrors`, a missing
  // owner or view (or a priority above 80) is logged, once per animation.
  void requestRefresh(MapBaseOverlayItem* item, bool logErrors);
  // The owner overlay's view when the priority allows a frame; null else.
  static IMapView* FrameViewOf(MapBaseOverlayItem* item, MapBaseOverlay** owner);

 private:
  const int32_t m_id;
  const bool m_timed;
  bool m_ownerErrorLogged = false;
  bool m_viewErrorLogged = false;
  int32_t m_counter = 0;
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_ended{false};
  std::atomic<MapOverlayItemProxy*> m_target{nullptr};
};

// A kind that runs one value to its parameter block's target, from a start
// taken on its first running step.
class TargetValueAnimation : public OverlayAnimation {
 protected:
  TargetValueAnimation(int32_t duration, const AnimationParam& param)
      : OverlayAnimation(0, duration, param.interpolator), m_param(param) {}
  // The value at `t` (reflected with `reversed`) into `*value`, the run
  // starting from `from` on the first call (later calls ignore it); false
  // while the value does not run.
  bool valueAt(double from, bool reversed, double t, double* value) {
    if (!m_valueStarted) {
      m_valueStarted = true;
      m_value.set(getInterpolator(), from, m_param.to);
    }
    if (!m_value.active) return false;
    *value = m_value.value(reversed, t);
    return true;
  }
  bool valueStarted() const { return m_valueStarted; }

  AnimationParam m_param;

 private:
  AnimatedValue m_value;
  bool m_valueStarted = false;
};

// Fades an item's alpha from `from` (the item's current alpha when `from`
// is kAnimationFromCurrent) to the target of its parameter block. The
// repeat step turns it round (reverseValues) or starts it afresh
// (resetValues).
class AnimationOverlayAlpha : public OverlayAnimation {
 public:
  static constexpr int32_t kKind = kAnimationKindAlpha;

  AnimationOverlayAlpha(const AnimationParam& param, double from);
  // The same with an item-side id; the fade starts from the current alpha
  // unless `from` says otherwise.
  AnimationOverlayAlpha(int32_t id, const AnimationParam& param, double from = kAnimationFromCurrent);
  int32_t getKind() const override { return kKind; }

 protected:
  void onDoAnimation(void* userData, double t) override;
  void reverseValues() override;
  void resetValues() override;

 private:
  AnimationParam m_param;
  AnimatedValue m_value;
  double m_from;
  bool m_started = false;
  bool m_swapped = false;
};

// Creates the animation kinds. Stateless; every item, the overlays facet
// and the map controller own one. Each creator answers the animation with
// the creator's one reference. Unless said otherwise a creator's curve has
// factor1 1.0, factor2 2.0 and factor3 1.0.
class AnimationFactory {
 public:
  AnimationFactory() = default;
  virtual ~AnimationFactory() = default;
  AnimationFactory(const AnimationFactory&) = delete;
  AnimationFactory& operator=(const AnimationFactory&) = delete;

  // The curve description of `type` with the creators' defaults.
  static InterpolatorDesc Curve(int32_t type);

  // Both axes 300 ms with curve 1, from the screen point (a coordinate of
  // kAnimationScreenAuto takes the item's projected one).
  virtual MapAnimationWrap createDropIn(double screenX, double screenY);
  // Curve 0, target 1.0; the delay is also the animation's delay.
  virtual MapAnimationWrap createWaterWave(int32_t duration, int32_t delay, int32_t period);
  virtual MapAnimationWrap createAlpha(int32_t duration, int32_t interpolatorType, double from, double to);
  // Null `repeat`: no repeat setting.
  virtual MapAnimationWrap createAlpha(int32_t duration, const AnimationRepeatSetting* repeat, int32_t interpolatorType,
                                       double from, double to);
  virtual MapAnimationWrap createZoomScale(int32_t duration, const AnimationRepeatSetting* repeat,
                                           int32_t interpolatorType, int32_t scaleType, double from, double to,
                                           float factor1);
  // factor1 becomes the curve's factor1.
  virtual MapAnimationWrap createZoomScale(int32_t duration, int32_t interpolatorType, int32_t scaleType, double from,
                                           double to, float factor1);
  // A path of two longitude/latitude points, no heading, the mode kept.
  virtual MapAnimationWrap createPathMove(int32_t duration, const Coord3D<double>& from, const Coord3D<double>& to);
  // Longitude/latitude points; empty for fewer than 2.
  virtual MapAnimationWrap createPathMove(const Coord3D<double>* points, int32_t count, bool followHeading,
                                          int32_t duration, bool keepMode);
  // Curve 0.
  virtual MapAnimationWrap createAttributeChange(int32_t duration, bool angleMode, int32_t attribute, float from,
                                                 float to);
  // Curve 0, target 1.0.
  virtual MapAnimationWrap createSizeGrow(int32_t duration);
  virtual MapAnimationWrap createSectorGrow(int32_t growType, int32_t duration, int32_t interpolatorType, float from,
                                            float to);
  // Two creators without a kind: both answer no animation.
  virtual MapAnimationWrap createNone1();
  virtual MapAnimationWrap createNone2();
  virtual AnimationFactory* getFactory() { return this; }
  // Destroys a factory that was handed out as a bare pointer.
  static void Release(AnimationFactory* factory);

  // The item presets (see the constants): the animations go to the item
  // through its add-animation operation, the view records through the
  // view's animation facet (their ids to `ids`, when given). False for the
  // types without a preset.
  bool startPresetAnimation(MapOverlayItemProxy* item, int32_t presetType, int32_t arg, IAnimationListener* listener,
                            std::vector<int32_t>* ids);
  bool startPresetAnimation(MapOverlayItemProxy* item, int32_t presetType, int32_t arg, std::vector<int32_t>* ids) {
    return startPresetAnimation(item, presetType, arg, nullptr, ids);
  }
  // The item's own animation of `type` (fade in, scale up, scale down)
  // over `durationMs` (the preset's when not positive) after `delayMs`,
  // under a new id of the view's animation sequence: its end (finished,
  // cancelled, or dropped for a newer animation) reaches the observers of
  // the view's animation facet under that id with `sourceKind` as trace.
  // The id goes to `ids`. False for other types and without the view's
  // animation facet.
  bool startTypedAnimation(MapOverlayItemProxy* item, int32_t type, int32_t durationMs, int32_t delayMs,
                           int32_t sourceKind, std::vector<uint32_t>* ids);
  // The path move of an item along `points` (level-20 world units, at
  // least 2) over `durationMs`, keeping its rotate mode, its end reported
  // as startTypedAnimation's; the id goes to `ids`.
  bool startReportedPathAnimation(MapOverlayItemProxy* item, const Coord3D<double>* points, int32_t count,
                                  bool followHeading, int32_t durationMs, int32_t sourceKind,
                                  std::vector<uint32_t>* ids);
  // The timelines' form: params[0] is the argument.
  bool startPresetAnimationEx(MapOverlayItemProxy* item, int32_t presetType, const std::vector<double>& params);
  // The path move of an item (nothing without points or with fewer than
  // 2); without `followHeading` the item's rotation angle is set to
  // `startAngle` once.
  bool startPathAnimation(MapOverlayItemProxy* item, const Coord3D<double>* points, int32_t count, bool followHeading,
                          bool keepRotateMode, bool worldCoordinates, IAnimationListener* listener, float startAngle,
                          double duration);
};

// The data key of a name and point comparison, as the kinds use them.
bool Coord3DIsDifferent(const Coord3D<double>& a, const Coord3D<double>& b);

}  // namespace veld
