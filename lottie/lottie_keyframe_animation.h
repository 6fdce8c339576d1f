// Keyframe animations: the progress of an animated property, the keyframe
// that covers it, the fraction inside that keyframe (linear, then eased)
// and the value of each type at that fraction. Animations point to the
// keyframes of the value holder that made them; the holder outlives them.
#pragma once

#include <math.h>
#include <stdint.h>

#include <vector>

#include "lottie/lottie_composition.h"
#include "lottie/lottie_keyframe.h"
#include "lottie/lottie_log.h"
#include "lottie/lottie_ref.h"
#include "qtk/refcount.h"

namespace orvo {
namespace lottie {

// The callback carries no value: a listener that needs it has to ask the animation itself.
class AnimationListener {
 public:
  virtual ~AnimationListener() {}
  virtual void onValueChanged() = 0;
};

// The part that does not depend on the value type, so animations of different types can be held
// and driven through one pointer.
class KeyframeAnimationBase : public qtk::RefBase {
 public:
  // A null listener is ignored; listeners outlive the animation.
  void addUpdateListener(AnimationListener* listener) {
    // Duplicates are not filtered: a listener added twice is called twice per change.
    if (listener != nullptr) m_listeners.push_back(listener);
  }
  // Stores the progress as given; the override in the template below clamps it and notifies
  // listeners.
  virtual void setProgress(float progress) { m_progress = progress; }
  float getProgress() const { return m_progress; }
  // The holder whose keyframes the animation reads: kept alive as long as
  // the animation, so that no keyframe is read after its holder went.
  void keepKeyframeOwner(const qtk::RefBase* owner) { m_keyframeOwner = LottieRef<const qtk::RefBase>(owner); }

 protected:
  // Protected, so code outside the hierarchy can neither delete an animation directly nor put one
  // on the stack.
  ~KeyframeAnimationBase() override {}
  void notifyListeners() {
    // A listener must not add another from inside its callback: growing the vector would
    // invalidate this loop.
    for (AnimationListener* listener : m_listeners) listener->onValueChanged();
  }

  std::vector<AnimationListener*> m_listeners;
  float m_progress = 0.0f;
  LottieRef<const qtk::RefBase> m_keyframeOwner;
};

// T is the type stored in the keyframes, A the type handed out. setProgress only moves the
// position; the value is worked out when getValue is called. The keyframes must be in ascending
// order of progress, because the first one gives the lower bound and the last one the upper.
template <typename T, typename A>
class BaseKeyframeAnimation : public KeyframeAnimationBase {
 public:
  explicit BaseKeyframeAnimation(const KeyframeList<T>& keyframes) {
    m_keyframes.reserve(keyframes.size());
    for (const auto& keyframe : keyframes) m_keyframes.push_back(keyframe.get());
  }

  // A discrete animation holds the linear fraction at 0 throughout a keyframe, so its value
  // changes only when the keyframe does. Listeners are not told of the switch.
  void setDiscrete(bool discrete) { m_isDiscrete = discrete; }

  void setProgress(float p) override {
    // Without keyframes the progress stays at its old value and no listener is called.
    if (m_keyframes.empty()) return;
    const float lo = getStartDelayProgress();
    const float hi = getEndProgress();
    // With keyframes covering 0.2 to 0.8, a progress of 0.1 becomes 0.2 and 0.95 becomes 0.8.
    if (p < lo) {
      p = lo;
    } else if (p > hi) {
      p = hi;
    }
    // Written as a negation so that a NaN progress, which passes both range tests, is dropped here
    // too. The comparison is with the last stored progress, so small steps in one direction add up
    // until they count.
    if (!(fabsf(m_progress - p) > kKeyframeEpsilon)) return;
    m_progress = p;
    notifyListeners();
  }

  // Subclasses override only the two-argument form, which would hide this one; their
  // using-declarations keep it callable.
  virtual A getValue() { return getValue(getCurrentKeyframe(), getInterpolatedCurrentKeyframeProgress()); }

  Keyframe<T>* getCurrentKeyframe() {
    // The cached keyframe is tested again because the progress may have moved since it was found.
    if (m_current != nullptr && m_current->containsProgress(m_progress)) return m_current;
    if (m_keyframes.empty()) return nullptr;
    Keyframe<T>* found = m_keyframes.back();
    // From the start of the last keyframe onwards that keyframe is taken without asking
    // containsProgress. Earlier progress is searched from the back, and if no keyframe contains it
    // the loop ends on the first one.
    if (m_progress < found->getStartProgress()) {
      // Testing before the decrement lets the unsigned index reach 0 without wrapping.
      for (size_t i = m_keyframes.size(); i-- > 0;) {
        found = m_keyframes[i];
        if (found->containsProgress(m_progress)) break;
      }
    }
    m_current = found;
    return found;
  }

  float getLinearCurrentKeyframeProgress() {
    if (m_isDiscrete) {
      logOnce(&m_discreteLogged, "linear progress: 0.0, isDiscrete\n");
      return 0.0f;
    }
    Keyframe<T>* keyframe = getCurrentKeyframe();
    if (keyframe != nullptr && keyframe->easing) {
      const float start = keyframe->getStartProgress();
      const float span = keyframe->getEndProgress() - start;
      // A keyframe from 0.2 to 0.6 at progress 0.3 gives 0.25; one of zero length gives 0 instead
      // of a division by zero.
      return span > 0.0f ? (m_progress - start) / span : 0.0f;
    }
    logOnce(&m_staticLogged, "linear progress: 0.0, isStatic\n");
    return 0.0f;
  }

  float getInterpolatedCurrentKeyframeProgress() {
    Keyframe<T>* keyframe = getCurrentKeyframe();
    // A keyframe without easing is static: fraction 0 yields its start value.
    if (keyframe == nullptr || !keyframe->easing) return 0.0f;
    return keyframe->easing->getInterpolation(getLinearCurrentKeyframeProgress());
  }

  float getStartDelayProgress() { return m_keyframes.empty() ? 0.0f : m_keyframes.front()->getStartProgress(); }
  float getEndProgress() { return m_keyframes.empty() ? 1.0f : m_keyframes.back()->getEndProgress(); }

  virtual A getValue(Keyframe<T>* keyframe, float fraction) = 0;

 protected:
  ~BaseKeyframeAnimation() override {}

 private:
  // The progress lines go out once per animation, at debug level.
  static void logOnce(bool* logged, const char* line) {
    if (*logged) return;
    *logged = true;
    LOTTIE_LOGD("%s", line);
  }

  std::vector<Keyframe<T>*> m_keyframes;
  // Points to one of the keyframes above, so it is valid only as long as they are.
  Keyframe<T>* m_current = nullptr;
  bool m_isDiscrete = false;
  bool m_staticLogged = false;
  bool m_discreteLogged = false;
};

class FloatKeyframeAnimation : public BaseKeyframeAnimation<float, float> {
 public:
  using BaseKeyframeAnimation::BaseKeyframeAnimation;
  using BaseKeyframeAnimation::getValue;
  float getValue(Keyframe<float>* k, float f) override {
    // fmaf rounds once, after both the product and the sum.
    return k == nullptr ? 0.0f : fmaf(k->endValue - k->startValue, f, k->startValue);
  }

 protected:
  ~FloatKeyframeAnimation() override {}
};

class IntegerKeyframeAnimation : public BaseKeyframeAnimation<int32_t, int32_t> {
 public:
  using BaseKeyframeAnimation::BaseKeyframeAnimation;
  using BaseKeyframeAnimation::getValue;
  int32_t getValue(Keyframe<int32_t>* k, float f) override;

 protected:
  ~IntegerKeyframeAnimation() override {}
};

class PointKeyframeAnimation : public BaseKeyframeAnimation<Vector2_f, Vector2_f> {
 public:
  using BaseKeyframeAnimation::BaseKeyframeAnimation;
  using BaseKeyframeAnimation::getValue;
  Vector2_f getValue(Keyframe<Vector2_f>* k, float f) override;

 protected:
  ~PointKeyframeAnimation() override {}
};

// Differs from the point animation only in its result for a null keyframe.
class ScaleKeyframeAnimation : public BaseKeyframeAnimation<Vector2_f, Vector2_f> {
 public:
  using BaseKeyframeAnimation::BaseKeyframeAnimation;
  using BaseKeyframeAnimation::getValue;
  Vector2_f getValue(Keyframe<Vector2_f>* k, float f) override;

 protected:
  ~ScaleKeyframeAnimation() override {}
};

class ColorKeyframeAnimation : public BaseKeyframeAnimation<Color, Color> {
 public:
  using BaseKeyframeAnimation::BaseKeyframeAnimation;
  using BaseKeyframeAnimation::getValue;
  Color getValue(Keyframe<Color>* k, float f) override;

 protected:
  ~ColorKeyframeAnimation() override {}
};

}  // namespace lottie
}  // namespace orvo
