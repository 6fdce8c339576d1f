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
// item it animates. Items step it frame by frame through stepItem.
// Placeholder: items still step these animations by frames, not by the
// base's clock; the base form steps nothing (stepItem answers false and a
// manager's step ends it at once); kinds that animate override stepItem.
class OverlayAnimation : public AnimationBase {
 public:
  explicit OverlayAnimation(int32_t id) : AnimationBase(0, InterpolatorDesc()), m_id(id) {}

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

// Fades an item's alpha from its value at the first step to a target over
// a number of steps (linear).
class AnimationOverlayAlpha : public OverlayAnimation {
 public:
  AnimationOverlayAlpha(int32_t id, int32_t steps, double targetAlpha);
  bool stepItem(int32_t frame, MapOverlayItemProxy* item) override;

 private:
  const int32_t m_steps;
  int32_t m_done = 0;
  double m_from = 0.0;
  const double m_to;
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
