// How one user of a Lottie animation wants it played: the anchor, repeat
// count, frame bounds, play range and stopped frame, kept apart from the
// player so that they survive a reload of the animation.
#pragma once

#include <stdint.h>

#include "lottie/lottie_impl.h"

namespace orvo {
namespace lottie {

class LottiePlayContext {
 public:
  // A maximum frame that asks for no bound: the animation keeps its own.
  static constexpr int32_t kNoFrameBound = INT32_MAX;

  LottiePlayContext() { m_state.lastFrame = kNoFrameBound; }
  LottieState& GetState() { return m_state; }
  const LottieState& GetState() const { return m_state; }

 private:
  LottieState m_state;
};

}  // namespace lottie
}  // namespace orvo
