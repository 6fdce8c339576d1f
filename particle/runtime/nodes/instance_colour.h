// The colour steps of nodes with one colour parameter (sprites, models,
// ribbons): the colour state lives at the start of the instance's kind
// data, and the instance's child colour follows its colour.
#pragma once

#include <stdint.h>

#include <new>

#include "particle/runtime/emitter_node.h"
#include "particle/runtime/nodes/colour_param.h"
#include "particle/runtime/particle_instance.h"
#include "particle/runtime/play_state.h"

namespace particle {

class EmitterNode;
class ParticleInstance;

// What the colour steps read of an instance; the fade only when asked.
inline ColourContext InstanceColourContext(const EmitterNode& node, const ParticleInstance& instance, bool withFade) {
  ColourContext c;
  c.livingTime = instance.livingTime();
  c.life = instance.life();
  c.inheritance = node.params.renderCommon.colourInheritance;
  const uint8_t* i = instance.inheritedColour();
  c.inheritedColour = PackColour(i[0], i[1], i[2], i[3]);
  c.fade = withFade ? node.GetFadeAlpha(FadeTimes{instance.livingTime(), instance.life()}) : 1.0f;
  return c;
}
// The colour times the inherited colour when the node inherits. This and
// the small steps below are inline: each drawn particle runs them.
inline uint32_t InheritColour(const EmitterNode& node, const ParticleInstance& instance, uint32_t colour) {
  const int32_t inherit = node.params.renderCommon.colourInheritance;
  if (inherit == kInheritAtCreation || inherit == kInheritAlways) {
    const uint8_t* c = instance.inheritedColour();
    return MultiplyColours(colour, PackColour(c[0], c[1], c[2], c[3]));
  }
  return colour;
}
inline ColourState* InstanceColourState(ParticleInstance* instance) {
  return std::launder(static_cast<ColourState*>(instance->colourStorage()));
}
inline const ColourState* InstanceColourState(const ParticleInstance* instance) {
  return std::launder(static_cast<const ColourState*>(instance->colourStorage()));
}
void InitInstanceColour(const ColourParam& param, const EmitterNode& node, ParticleInstance* instance);
// Inline: every particle of a drawn kind runs it each update.
inline void UpdateInstanceColour(const ColourParam& param, const EmitterNode& node, ParticleInstance* instance) {
  ColourState* state = InstanceColourState(instance);
  UpdateColour(param, InstanceColourContext(node, *instance, true), state);
  for (int i = 0; i < 4; ++i) instance->childColour()[i] = ColourChannel(state->colour, i);
}
// UpdateInstanceColour for the active particles among the `n` of `run`
// (at most kColourBatch), eased colours blended in one pass.
void UpdateInstanceColours(const ColourParam& param, const EmitterNode& node, ParticleInstance* const* run, int32_t n);
// currentColour times the inherited colour when the node inherits.
inline uint32_t InheritedCurrentColour(const EmitterNode& node, const ParticleInstance& instance) {
  return InheritColour(node, instance, InstanceColourState(&instance)->currentColour);
}
// The colour times the playing effect's override colour when it is set.
inline uint32_t WithOverride(uint32_t colour, const ParticleInstance& instance) {
  const PlayState* s = instance.playState();
  if (!s->colourOverride) return colour;
  const uint8_t* c = s->overrideColour;
  return MultiplyColours(colour, PackColour(c[0], c[1], c[2], c[3]));
}

}  // namespace particle
