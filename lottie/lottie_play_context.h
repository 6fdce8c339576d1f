// How one user of a Lottie animation wants it played: the anchor, repeat
// count, frame bounds, play range and stopped frame, kept apart from the
// player so that they survive a reload of the animation.
#pragma once

#include "lottie/lottie_impl.h"

namespace orvo {
namespace lottie {

class LottiePlayContext {
 public:
  LottiePlayContext() = default;
  LottieState& GetState() { return m_state; }
  const LottieState& GetState() const { return m_state; }

 private:
  LottieState m_state;
};

}  // namespace lottie
}  // namespace orvo
