/*
 * Reads a model node's record and hands its live instances to the manager's model builder.
 * BeginDraw stores the node record in the builders' drawing slot, DrawInstance passes that record
 * on with each instance's own values, and EndDraw closes the run. Without a model builder all
 * three do nothing. Colour is set at birth and advanced on update by the shared instance colour
 * steps.
 */
#include "particle/runtime/nodes/model_node.h"

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/effect.h"
#include "particle/runtime/effect_manager.h"
#include "particle/runtime/nodes/instance_colour.h"
#include "particle/runtime/nodes/render_fields.h"
#include "particle/runtime/particle_instance.h"
#include "particle/runtime/particle_runtime_constants.h"

namespace particle {

ModelEmitterNode::ModelEmitterNode(Effect* effect) : EmitterNode(effect) {}

bool ModelEmitterNode::LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) {
  const int32_t version = options.version;
  // The value is dropped, but it has to be read to keep the cursor aligned with the fields after
  // it.
  cursor.I32();
  if (version >= kVersionModelSecondField) cursor.I32();
  modelIndex = cursor.I32();
  normalTextureIndex = cursor.I32();
  billboard = version >= kVersionModelBillboard ? cursor.I32() : kBillboardFixed;
  lighting = cursor.I32() > 0;
  culling = cursor.I32();
  return cursor.ok() && ReadColourParam(cursor, version, true, &colour);
}

ModelNodeParams ModelEmitterNode::NodeParams(EffectManager* manager) const {
  ModelNodeParams p;
  SetPlacedRenderFields(*this, *manager, &p);
  p.billboard = billboard;
  p.lighting = lighting;
  p.culling = culling;
  p.modelIndex = modelIndex;
  p.normalTextureIndex = normalTextureIndex;
  p.magnification = GetEffect() ? GetEffect()->GetMagnification() : 1.0f;
  return p;
}

void ModelEmitterNode::BeginDraw(void* drawContext, int32_t liveCount, EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  if (ModelBuilder* b = builders.model.get()) {
    // Must be set before the first DrawInstance, which reads this slot instead of building the
    // record again.
    builders.drawing.model = NodeParams(manager);
    b->BeginBuild(drawContext, builders.drawing.model, liveCount, rendererUserData);
  }
}

void ModelEmitterNode::DrawInstance(ParticleInstance* instance, ParticleInstance*, EffectManager* manager) {
  ModelBuilder* b = manager->builders().model.get();
  if (!b) return;
  // Models are not culled by the visible areas.
  ModelInstanceParams ip;
  ip.world = instance->globalMatrix();
  ip.uv = instance->GetUvRect();
  // Starts from currentColour, since the state's `colour` already contains the inherited colour
  // and would have it multiplied in twice.
  ip.colour = WithOverride(InheritedCurrentColour(*this, *instance), *instance);
  // The cast drops the fraction: a living time of 12.7 gives 12.
  ip.time = static_cast<int32_t>(instance->livingTime());
  b->BuildInstance(manager->builders().drawing.model, ip, rendererUserData);
}

void ModelEmitterNode::EndDraw(void* drawContext, EffectManager* manager) {
  if (ModelBuilder* b = manager->builders().model.get()) {
    b->EndBuild(drawContext, NodeParams(manager), rendererUserData);
  }
}

void ModelEmitterNode::InitInstance(ParticleInstance* instance, EffectManager*) {
  InitInstanceColour(colour, *this, instance);
}

void ModelEmitterNode::UpdateInstance(ParticleInstance* instance, EffectManager*) {
  UpdateInstanceColour(colour, *this, instance);
}

}  // namespace particle
