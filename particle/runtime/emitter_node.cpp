/*
 * Supplies what node kinds share: child lookup, the exchange of render values with a renderer, and
 * do-nothing hooks for kinds to override. NodeContainer::Draw runs the hooks as BeginDraw, then
 * BeginGroupDraw, DrawGroup and EndGroupDraw for each group, then EndDraw. It skips them when no
 * particle is live.
 */
#include "particle/runtime/emitter_node.h"

#include "map_data/bmd/byte_cursor.h"

namespace particle {

EmitterNode::EmitterNode(Effect* effect) : effect_(effect) {}

EmitterNode::~EmitterNode() = default;

EmitterNode* EmitterNode::GetChild(int32_t index) const {
  // Tested while still signed: a negative index cast to size_t would become a huge offset.
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

// A copy: edits to it reach the node only through SetRenderCommon.
RenderCommonValues EmitterNode::GetRenderCommon() const {
  const RenderCommon& r = params.renderCommon;
  RenderCommonValues v;
  v.textureIndex = r.textureIndex;
  v.alphaBlend = r.alphaBlend;
  v.filterMode = r.filterMode;
  v.wrapMode = r.wrapMode;
  v.depthTest = r.depthTest;
  v.depthWrite = r.depthWrite;
  v.distortion = r.distortion;
  v.distortionIntensity = r.distortionIntensity;
  return v;
}

void EmitterNode::SetRenderCommon(const RenderCommonValues& values) {
  RenderCommon& r = params.renderCommon;
  r.textureIndex = values.textureIndex;
  r.alphaBlend = values.alphaBlend;
  r.filterMode = values.filterMode;
  r.wrapMode = values.wrapMode;
  r.depthTest = values.depthTest;
  r.depthWrite = values.depthWrite;
  if (nodeOption == kNodeOptionPlain) {
    r.distortion = false;
    r.distortionIntensity = 0.0f;
  }
}

bool EmitterNode::LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) {
  (void)options;
  // The value is unused, but reading it moves the cursor past the record.
  cursor.I32();
  return cursor.ok();
}

void EmitterNode::BeginDraw(void*, int32_t, EffectManager*) {}
void EmitterNode::BeginGroupDraw(void*, SiblingGroup*, EffectManager*) {}
void EmitterNode::EndGroupDraw(SiblingGroup*, EffectManager*) {}
void EmitterNode::DrawInstance(ParticleInstance*, ParticleInstance*, EffectManager*) {}
void EmitterNode::EndDraw(void*, EffectManager*) {}
void EmitterNode::OnGroupCreated(SiblingGroup*, EffectManager*, NodeContainer*, PlayState*) {}
void EmitterNode::InitInstance(ParticleInstance*, EffectManager*) {}
void EmitterNode::UpdateInstance(ParticleInstance*, EffectManager*) {}

}  // namespace particle
