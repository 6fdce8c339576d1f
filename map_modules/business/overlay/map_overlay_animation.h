// Overlay animations as items hold them: a counted animation with its state
// flags and the chain of animations behind it, the alpha animation, and the
// factory object of preset animations that every item and the overlays
// facet own.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "map_modules/base_api/animation/animation_base.h"
#include "render/base/ref_counted.h"

namespace veld {

class MapOverlayItemProxy;
class OverlayAnimation;

using OverlayAnimationWrap = vitrel::SmartPtr<OverlayAnimation>;

// An overlay animation as items hold it: an animation (so the view's
// animation managers can run its chain) with what items ask of it: an id,
// not started until start(), running until it ends or is stopped, and the
// item it animates. Items step it once per frame through stepItem; the
// alpha fade runs on the base's timing, the radar-wave and skeleton-blend
// kinds keep their own.
// Placeholder: the plain form animates nothing (stepItem answers false and
// a manager's step ends it at once); kinds that animate override stepItem.
class OverlayAnimation : public AnimationBase {
 public:
  explicit OverlayAnimation(int32_t id) : AnimationBase(0, InterpolatorDesc()), m_id(id) {}
  // A kind timed by the base: its duration and curve.
  OverlayAnimation(int32_t id, int32_t duration, const InterpolatorDesc& curve)
      : AnimationBase(duration, curve), m_id(id) {}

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
  void setTarget(MapOverlayItemProxy* item) { m_target.store(item); }
  MapOverlayItemProxy* getTarget() const { return m_target.load(); }
  // The next overlay animation of the chain (empty at its end or when the
  // successor is not an overlay animation).
  OverlayAnimationWrap getNextOverlay() const;

  // One step for `item` at `frame`; true while the animation changed
  // something.
  virtual bool stepItem(int32_t frame, MapOverlayItemProxy* item);

 protected:
  // A manager's step: stepItem on the target; the animation ends when
  // nothing changed or the kind ended.
  void doAnimationInner(uint32_t engineId, void* userData) override;
  void onDoAnimation(void* /*userData*/, double /*t*/) override {}

 private:
  const int32_t m_id;
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_ended{false};
  std::atomic<MapOverlayItemProxy*> m_target{nullptr};
};

// Fades an item's alpha from its value at the first running step to the
// target of its parameter block, timed and eased by the animation base (its
// delay, duration and curve). The item that steps it is the target; a
// manager's step uses the target set with setTarget.
class AnimationOverlayAlpha : public OverlayAnimation {
 public:
  static constexpr int32_t kKind = 2048;

  AnimationOverlayAlpha(int32_t id, const AnimationParam& param);
  int32_t getKind() const override { return kKind; }
  // One step of the base for `item`: true while the animation has not
  // ended (it may still be waiting out its delay).
  bool stepItem(int32_t frame, MapOverlayItemProxy* item) override;

 protected:
  void doAnimationInner(uint32_t engineId, void* userData) override;
  void onDoAnimation(void* userData, double t) override;

 private:
  AnimationParam m_param;
  AnimatedValue m_value;
  bool m_haveFrom = false;
};

// The factory of preset animations.
// Placeholder: knows no preset; every start fails (false, no ids).
class AnimationFactory {
 public:
  bool startPresetAnimation(MapOverlayItemProxy* item, int32_t presetType, int32_t param, std::vector<int32_t>* ids);
  bool startPresetAnimationEx(MapOverlayItemProxy* item, int32_t presetType, const std::vector<double>& params);
};

}  // namespace veld
