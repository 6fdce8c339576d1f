// The fields every drawable kind's node record takes from the node's common
// render parameters, for the records of node_builders.h.
#pragma once

#include "particle/runtime/effect_manager.h"
#include "particle/runtime/emitter_node.h"
#include "particle/runtime/particle_runtime_constants.h"

namespace particle {

// Effect, texture, blending, sampling, depth test and write, distortion.
template <typename NodeParams>
void SetRenderFields(const EmitterNode& node, NodeParams* p) {
  const RenderCommon& r = node.params.renderCommon;
  p->effect = node.GetEffect();
  p->textureIndex = r.textureIndex;
  p->alphaBlend = r.alphaBlend;
  p->filterMode = r.filterMode;
  p->wrapMode = r.wrapMode;
  p->depthTest = r.depthTest;
  p->depthWrite = r.depthWrite;
  p->distortion = r.distortion;
  p->distortionIntensity = r.distortionIntensity;
}

// The render fields and, for the kinds placed by their own matrix (sprites,
// models, rings), the manager's handedness and the depth offsets.
template <typename NodeParams>
void SetPlacedRenderFields(const EmitterNode& node, const EffectManager& manager, NodeParams* p) {
  SetRenderFields(node, p);
  const DepthParameters& d = node.params.depth;
  p->rightHanded = manager.GetSettings()->GetCoordinateSystem() == kCoordinateRightHanded;
  p->depthOffset = d.depthOffset;
  p->depthOffsetScaledByCamera = d.depthOffsetScaledByCamera;
  p->depthOffsetScaledByParticle = d.depthOffsetScaledByParticle;
}

}  // namespace particle
