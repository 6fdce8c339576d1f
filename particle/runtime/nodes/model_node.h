// Model nodes: each live instance becomes one mesh of the effect's model
// table, handed to the manager's model builder.
#pragma once

#include <stdint.h>

#include "particle/runtime/emitter_node.h"
#include "particle/runtime/nodes/colour_param.h"
#include "particle/runtime/nodes/node_builders.h"

namespace particle {

// Model records carry a second unused i32 from this version on, and the
// billboard from the next; before it models are drawn fixed.
constexpr int32_t kVersionModelSecondField = 7;
constexpr int32_t kVersionModelBillboard = 12;
constexpr int32_t kBillboardFixed = 2;

class ModelEmitterNode : public EmitterNode {
 public:
  explicit ModelEmitterNode(Effect* effect);

  bool LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) override;
  void BeginDraw(void* drawContext, int32_t liveCount, EffectManager* manager) override;
  void DrawInstance(ParticleInstance* instance, ParticleInstance* next, EffectManager* manager) override;
  void EndDraw(void* drawContext, EffectManager* manager) override;
  void InitInstance(ParticleInstance* instance, EffectManager* manager) override;
  void UpdateInstance(ParticleInstance* instance, EffectManager* manager) override;
  const ColourParam* SingleColour() const override { return &colour; }
  bool IsLitModel() const override { return lighting; }
  int32_t GetKind() const override { return kNodeModel; }

  ModelNodeParams NodeParams(EffectManager* manager) const;

  int32_t modelIndex = 0;
  int32_t normalTextureIndex = 0;
  int32_t billboard = 0;
  bool lighting = true;
  int32_t culling = 0;
  ColourParam colour;
};

}  // namespace particle
