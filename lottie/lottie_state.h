// The play state that every user of a Lottie animation shares with the
// player: what to play, where, how fast, how often and how far it has got,
// and the marker play list. Plain copyable records; the player gives the
// fields their effect.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace orvo {
namespace lottie {

// The open frame bounds of a state that asks for no range: the player
// clamps them into the composition's range.
inline constexpr int32_t kLottieOpenMinFrame = -2147483647;
inline constexpr int32_t kLottieOpenMaxFrame = 2147483647;
// A repeat count that never ends.
inline constexpr int32_t kLottieRepeatForever = -1;
// The stopped frame that shows nothing.
inline constexpr int32_t kLottieNoFrame = -1;

// Flip types 0 to 3.
inline constexpr int32_t kLottieFlipNone = 0;
inline constexpr int32_t kLottieFlipHorizontal = 1;
inline constexpr int32_t kLottieFlipVertical = 2;
inline constexpr int32_t kLottieFlipBoth = 3;

// One entry of a marker play list: the named frame range of the
// composition, played `repeatCount` times (-1 without end).
struct MarkerInfo {
  int32_t repeatCount = 0;
  int32_t repeated = 0;
  std::string name;
};

inline bool operator==(const MarkerInfo& a, const MarkerInfo& b) {
  return a.repeatCount == b.repeatCount && a.repeated == b.repeated && a.name == b.name;
}

struct LottieState {
  // Screen offset in pixels.
  float left = 0.0f;
  float top = 0.0f;
  // Anchor as fractions of the composition's width and height.
  float anchorX = 0.0f;
  float anchorY = 0.0f;
  float speed = 1.0f;
  // Passes to play; -1 without end.
  int32_t repeatCount = 0;
  int32_t playedCount = 0;
  float scale = 1.0f;
  // Degrees.
  float rotation = 0.0f;
  float alpha = 1.0f;
  int32_t minFrame = kLottieOpenMinFrame;
  int32_t maxFrame = kLottieOpenMaxFrame;
  // Wall-clock milliseconds at which the range's first frame is shown; 0
  // not started.
  int64_t startTime = 0;
  // The frame shown last; -1 after an update that shows nothing.
  int32_t currentFrame = 0;
  uint32_t flipType = kLottieFlipNone;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  std::vector<MarkerInfo> markers;
  // A new marker list is in the state; the player takes it once and clears
  // the flag.
  bool isMarkersChanged = false;
  int32_t markerIndex = -1;
  // Shown when all passes are done; -1 shows nothing.
  int32_t stopedFrame = kLottieNoFrame;
};

}  // namespace lottie
}  // namespace orvo
