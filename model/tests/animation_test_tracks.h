// The animations and the track the animation tests share: a linear slide of
// one node's x from 0 to 1, and the track "A twice, then B once".
#pragma once

#include <stdint.h>

#include "model/animation_track_info.h"
#include "model/gltf_resource.h"

namespace model_test {

// A linear translation channel on `node`: x goes 0 -> 1 over `seconds`.
inline md::GLTFAnimation Slide(const char* name, int32_t node, float seconds) {
  md::GLTFAnimation animation;
  animation.name = name;
  md::GLTFAnimationSampler sampler;
  sampler.times = {0.0f, seconds};
  sampler.values = {0, 0, 0, 1, 0, 0};
  sampler.components = 3;
  animation.samplers.push_back(sampler);
  animation.channels.push_back({0, node, md::kGltfPathTranslation});
  animation.duration = seconds;
  return animation;
}

// Items A (count 2) and B (count 1), finishing on the last frame.
inline renderer::AnimationTrackInfo TwoItems(int32_t play_mode, int32_t loop_count) {
  renderer::AnimationTrackInfo info;
  info.items = {{"A", renderer::kAnimationItemGltf, 0, 2}, {"B", renderer::kAnimationItemGltf, 0, 1}};
  info.playMode = play_mode;
  info.loopCount = loop_count;
  info.finishMode = renderer::kFinishLastFrame;
  return info;
}

}  // namespace model_test
