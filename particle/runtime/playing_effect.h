// The record of one playing effect, and the copy of it a flip keeps for
// the draws that follow.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "particle/runtime/affine43.h"
#include "particle/runtime/effect.h"
#include "particle/runtime/instance_constants.h"
#include "particle/runtime/play_state.h"

namespace particle {

class EffectManager;

using EffectHandle = int32_t;
using RemovedCallback = std::function<void(EffectManager*, EffectHandle, bool shuttingDown)>;

struct PlayingEffect {
  EffectRef effect;
  std::unique_ptr<PlayState> state;
  bool paused = false;
  bool shown = true;
  bool drawInAll = true;
  bool removeRequested = false;
  bool dirty = false;
  bool hasBaseTransform = false;
  bool stopAll = false;
  bool stopRoots = false;
  RemovedCallback removedCallback;
  Affine43 baseTransform;
  Affine43 transform;
  float speed = 1.0f;
  bool created = false;
  int32_t startFrame = 0;
};

struct DrawEntry {
  EffectHandle handle = kNoHandle;
  Effect* effect = nullptr;
  PlayState* state = nullptr;
  bool shown = true;
  bool drawInAll = true;
  int32_t drawnCount = 0;
};

}  // namespace particle
