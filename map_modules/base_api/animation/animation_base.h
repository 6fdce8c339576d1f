// A view animation: an engine reference-counted object that a view
// animation manager advances once per logic frame with the view's posture.
// Animations can be chained: a successor starts when its predecessor has
// ended, and the chain ends with its last member.
//
// Validity: an animation is valid until it is invalidated. `finish` marks an
// animation (and its successors) so that only a forced invalidation drops it.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace veld {

class AnimationBase;
class IMapViewPosture;

// Status codes a listener receives (5: the animation left its manager).
inline constexpr int32_t kAnimationStatusRemoved = 5;

// What a listener receives about its animation.
struct AnimationNotifyParam {
  AnimationBase* animation = nullptr;
  int32_t status = 0;
  int32_t reserved = 0;
  int32_t engineId = 0;
};

class IAnimationListener {
 public:
  virtual ~IAnimationListener() {}
  virtual void onAnimationNotify(const AnimationNotifyParam& param) = 0;
};

class AnimationBase : public vitrel::RefCounted {
 public:
  // `type` 20001 to 20010 marks the tracked animation types.
  explicit AnimationBase(int32_t type = 0) : m_type(type) {}
  ~AnimationBase() override {}
  AnimationBase(const AnimationBase&) = delete;
  AnimationBase& operator=(const AnimationBase&) = delete;

  // Advances the chain by one frame: this animation while it has not ended,
  // else its successor. Nothing once the chain is invalid or has ended.
  virtual void doAnimation(int32_t engineId, IMapViewPosture* posture);

  // The status listener (not owned) or null.
  virtual IAnimationListener* getListener() const { return m_listener; }
  virtual void setListener(IAnimationListener* listener) { m_listener = listener; }
  virtual int32_t getType() const { return m_type; }
  // True when this animation and every successor have ended.
  virtual bool isEnd() const;
  // Clears the valid flag, unless the animation was finished and the call
  // is not forced.
  virtual void setInvalid(bool force);
  // True when this animation or a successor is no longer valid.
  virtual bool isInvalid() const;
  virtual vitrel::SmartPtr<AnimationBase> getNext() const { return m_next; }
  virtual void setNext(AnimationBase* next) { m_next = next; }
  // Marks this animation and its successors as finished.
  virtual void finish();
  bool isFinished() const { return m_finished; }

  // Whether the view may raise its frame rate while this animation runs.
  bool getAutoLiftFps() const { return m_autoLiftFps; }
  void setAutoLiftFps(bool on) { m_autoLiftFps = on; }
  // Whether the animation asks for frames of its own (counted by the
  // parallel manager).
  bool getNeedFrames() const { return m_needFrames; }
  void setNeedFrames(bool on) { m_needFrames = on; }

 protected:
  // One frame of this animation; true when it has ended.
  virtual bool doAnimationInner(int32_t engineId, IMapViewPosture* posture) = 0;

 private:
  int32_t m_type;
  IAnimationListener* m_listener = nullptr;
  vitrel::SmartPtr<AnimationBase> m_next;
  bool m_ended = false;
  bool m_valid = true;
  bool m_finished = false;
  bool m_autoLiftFps = true;
  bool m_needFrames = false;
};

}  // namespace veld
