// The ring builder: each ring instance is a flat annulus (or an arc of
// one) of two bands of quads, outer to centre and centre to inner, around
// the instance's origin, oriented like a sprite by the node's billboard
// type. A node of one instance keeps its ring in the ring's own frame and
// draws it on its own with the ring's model-view matrix; rings of larger
// nodes are placed in world space vertex by vertex and share the batch.
#pragma once

#include <stdint.h>

#include "particle/runtime/nodes/node_builders.h"

namespace particle {

class EffectRenderer;

class RingRenderer : public RingBuilder {
 public:
  explicit RingRenderer(EffectRenderer* renderer);

  // Reserves 8 vertices per division and instance; a node of one instance
  // flushes what is pending first.
  void BeginBuild(void* drawContext, const RingNodeParams& params, int32_t count, void* userData) override;
  void BuildInstance(const RingNodeParams& params, const RingInstanceRecord& record, void* userData) override;
  // One instance: its ring drawn with model-view = kept matrix x camera.
  void EndBuild(void* drawContext, const RingNodeParams& params, void* userData) override;

  int32_t GetQuadCount() const { return quads_; }
  const float* GetKeptMatrix() const { return kept_; }

 private:
  EffectRenderer* renderer_;
  int32_t offset_ = 0;
  uint8_t* cursor_ = nullptr;
  int32_t* written_ = nullptr;
  int32_t quads_ = 0;
  int32_t reservedQuads_ = 0;
  int32_t count_ = 0;
  float kept_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

}  // namespace particle
