// Java marker animations turned into the overlay engine's animations: the
// kind chosen by the animation's type name, groups built child by child,
// the common properties that Java flagged applied, and the two call-back
// objects through which a native animation reaches Java (its listener and
// its easing).
//
// Threads: BuildAnimation runs on the Java thread of the property call; the
// call-back objects are called on the thread that draws the overlay layer
// and use that thread's environment, global references and process-wide
// method ids only.
#pragma once

#include <jni.h>

#include <memory>
#include <string>

#include "OrvoCommon/gl_overlay_animation.h"
#include "jni/overlay/animation_bindings.h"
#include "jni/values/java_ref_holders.h"

namespace orvo_jni {

// The type names of the Java animation kinds.
inline constexpr char kAlphaAnimationType[] = "AlphaAnimation";
inline constexpr char kRotateAnimationType[] = "RotateAnimation";
inline constexpr char kScaleAnimationType[] = "ScaleAnimation";
inline constexpr char kTranslateAnimationType[] = "TranslateAnimation";
inline constexpr char kAnimationSetType[] = "AnimationSet";

// Calls the Java Animation$AnimationListener.
class JavaAnimationListener : public GLAnimationListener {
 public:
  explicit JavaAnimationListener(GlobalRefHolder listener) : listener_(std::move(listener)) {}
  void onAnimationStart() override;
  void onAnimationEnd() override;
  jobject object() const { return listener_.get(); }

 private:
  void Call(bool start);
  GlobalRefHolder listener_;
};

// Calls the Java android.view.animation.Interpolator; a Java exception
// gives the fraction back unchanged.
class JavaInterpolator : public GLInterpolator {
 public:
  explicit JavaInterpolator(GlobalRefHolder interpolator) : interpolator_(std::move(interpolator)) {}
  float getInterpolation(float fraction) override;
  jobject object() const { return interpolator_.get(); }

 private:
  GlobalRefHolder interpolator_;
};

// The animation of a Java Animation (a local or global reference); none for
// a null reference.
std::shared_ptr<GLOverlayAnimation> BuildAnimation(jobject animation);

// The kind named by `typeName` (exact comparison), read from `animation`;
// a plain animation for any other name. Never none.
std::shared_ptr<GLOverlayAnimation> CreateAnimationOfType(const std::string& typeName, jobject animation);

// Applies the common properties whose update flag Java set, in the fixed
// order (duration, easing, fill mode, fill-after, fill-before,
// fill-enabled, repeat count, repeat mode, listener).
void ApplyAnimationUpdateFlags(const std::shared_ptr<GLOverlayAnimation>& animation, AnimationBinding& binding);

}  // namespace orvo_jni
