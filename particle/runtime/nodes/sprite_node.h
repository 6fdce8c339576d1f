// Sprite nodes: each live instance becomes a quad, handed to the manager's
// sprite builder with its colour, corners and UV rectangle.
#pragma once

#include <stdint.h>

#include "particle/runtime/emitter_node.h"
#include "particle/runtime/nodes/colour_param.h"
#include "particle/runtime/nodes/node_builders.h"

namespace particle {

// Corner colour and position kinds of the sprite record.
constexpr int32_t kCornerColoursGiven = 1;
constexpr int32_t kCornersDefault = 0;
constexpr int32_t kCornersGiven = 1;
// The corner record: four (x, y) pairs.
constexpr size_t kCornerPositionBytes = 32;
// Versions before this carry the alpha blend and texture index in the
// sprite record.
constexpr int32_t kVersionSpriteRenderCommon = 3;

class SpriteEmitterNode : public EmitterNode {
 public:
  explicit SpriteEmitterNode(Effect* effect);

  bool LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) override;
  void BeginDraw(void* drawContext, int32_t liveCount, EffectManager* manager) override;
  void DrawInstance(ParticleInstance* instance, ParticleInstance* next, EffectManager* manager) override;
  int32_t DrawGroup(SiblingGroup* group, bool isDrawn, EffectManager* manager) override;
  void EndDraw(void* drawContext, EffectManager* manager) override;
  void InitInstance(ParticleInstance* instance, EffectManager* manager) override;
  void UpdateInstance(ParticleInstance* instance, EffectManager* manager) override;
  const ColourParam* SingleColour() const override { return &colour; }
  int32_t GetKind() const override { return kNodeSprite; }

  // The node's record for the builder; `up` stays zero.
  SpriteNodeParams NodeParams(EffectManager* manager) const;

  int32_t billboard = 0;
  ColourParam colour;
  int32_t cornerColourKind = 0;
  uint32_t cornerColours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  int32_t cornerPositionKind = kCornersDefault;
  Vector2 cornerPositions[4];
};

}  // namespace particle
