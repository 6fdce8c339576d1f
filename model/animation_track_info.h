// The track record every animated model takes: a list of named animations
// that play one after the other, what the track shows after its end and how
// often the whole list repeats. The glTF track set plays it; the skeleton
// entity and the skeleton component keep copies of it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace renderer {

// Item types: an animation of the model, a UV animation, or either (by name).
inline constexpr int32_t kAnimationItemGltf = 0;
inline constexpr int32_t kAnimationItemUv = 1;
inline constexpr int32_t kAnimationItemEither = 2;
// What a track shows after its end.
inline constexpr int32_t kFinishFirstFrame = 0;
inline constexpr int32_t kFinishLastFrame = 1;
inline constexpr int32_t kFinishRestPose = 2;
// Play modes: repeat the sequence loopCount times, for ever; others once.
inline constexpr int32_t kPlayRepeat = 0;
inline constexpr int32_t kPlayForever = 1;

// One item of a track.
struct AnimationItemDesc {
  std::string name;
  int32_t type = kAnimationItemGltf;
  int32_t loop = 0;  // 1: the item plays for ever
  int32_t count = 1;
};

// A track as a caller describes it.
struct AnimationTrackInfo {
  std::vector<AnimationItemDesc> items;
  int32_t finishMode = kFinishLastFrame;
  int32_t playMode = kPlayRepeat;
  int32_t loopCount = 1;
};

}  // namespace renderer
