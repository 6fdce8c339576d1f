// Ring nodes: each live instance becomes a flat ring or ring segment with
// an outer edge, a centre line and an inner edge, handed to the manager's
// ring builder.
#pragma once

#include <stdint.h>

#include "particle/runtime/emitter_node.h"
#include "particle/runtime/nodes/colour_param.h"
#include "particle/runtime/nodes/node_builders.h"

namespace particle {

// Kinds of the ring's float and pair parameters.
constexpr int32_t kRingParamFixed = 0;
constexpr int32_t kRingParamRandom = 1;  // pairs: position-velocity-acceleration
constexpr int32_t kRingParamEasing = 2;

struct FloatParam {
  int32_t kind = kRingParamFixed;
  float fixed = 0.0f;
  RangeF32 random;
  RangeF32 start;
  RangeF32 end;
  EasingCoefficients easing;
};

struct Vec2Param {
  int32_t kind = kRingParamFixed;
  Vector2 fixed;
  RangeVec2 position, velocity, acceleration;
  RangeVec2 start, end;
  EasingCoefficients easing;
};

// The ring's state of one instance (its kind data).
struct RingState {
  float angle[3] = {0, 0, 0};  // current, start, end
  float ratio[3] = {0, 0, 0};
  Vector2 outer[4];  // current, start or position, end or velocity, acceleration
  Vector2 inner[4];
  ColourState outerColour, centreColour, innerColour;
};

class RingEmitterNode : public EmitterNode {
 public:
  explicit RingEmitterNode(Effect* effect) : EmitterNode(effect) {}

  bool LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) override;
  void BeginDraw(void* drawContext, int32_t liveCount, EffectManager* manager) override;
  void DrawInstance(ParticleInstance* instance, ParticleInstance* next, EffectManager* manager) override;
  void EndDraw(void* drawContext, EffectManager* manager) override;
  void InitInstance(ParticleInstance* instance, EffectManager* manager) override;
  void UpdateInstance(ParticleInstance* instance, EffectManager* manager) override;
  int32_t GetKind() const override { return kNodeRing; }

  RingNodeParams NodeParams(EffectManager* manager) const;
  static const RingState* StateOf(const ParticleInstance* instance);

  int32_t alphaBlend = 0;
  int32_t textureIndex = 0;
  int32_t billboard = 0;
  int32_t divisionCount = 0;
  FloatParam viewingAngle;
  Vec2Param outerLocation;
  Vec2Param innerLocation;
  FloatParam centreRatio;
  ColourParam outerColour, centreColour, innerColour;
};

}  // namespace particle
