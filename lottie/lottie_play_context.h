// How one user of a Lottie animation wants it played: the anchor, repeat
// count, frame bounds, play range and stopped frame, kept apart from the
// player so that they survive a reload of the animation; beside the state,
// where the animation stands (a geographic or screen position), how it
// follows the map, and the frame it reached.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "lottie/lottie_impl.h"

namespace orvo {
namespace lottie {

// The open frame bounds of a play context that asks for no range.
inline constexpr int32_t kLottieOpenMinFrame = -2147483647;
inline constexpr int32_t kLottieOpenMaxFrame = 2147483647;

class LottiePlayContext {
 public:
  // A maximum frame that asks for no bound: the animation keeps its own.
  static constexpr int32_t kNoFrameBound = INT32_MAX;

  LottiePlayContext() { m_state.lastFrame = kNoFrameBound; }
  LottieState& GetState() { return m_state; }
  const LottieState& GetState() const { return m_state; }

  // Longitude, latitude and height in metres; or screen x and y with the
  // screen-position flag.
  double position[3] = {0.0, 0.0, 0.0};
  bool screenPos = false;
  bool scaleWithMap = false;
  bool rotateWithMap = false;
  bool pitchWithMap = false;
  bool paused = false;
  bool inDrawTime = true;
  bool playing = false;
  int32_t currentFrame = -1;
  // Image asset key to replacement URI.
  std::map<std::string, std::string> replaceTextures;
  // Raised to make the animation start over at its next layout.
  int32_t restartCounter = 0;

 private:
  LottieState m_state;
};

}  // namespace lottie
}  // namespace orvo
