#include "particle/runtime/nodes/instance_colour.h"

#include <new>

#include "particle/runtime/emitter_node.h"
#include "particle/runtime/particle_instance.h"
#include "particle/runtime/play_state.h"

namespace particle {

static_assert(sizeof(ColourState) <= kInstanceKindDataBytes, "the colour state fits the kind data");

namespace {

void Unpack(uint32_t colour, uint8_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = ColourChannel(colour, i);
}

}  // namespace

void InitInstanceColour(const ColourParam& param, const EmitterNode& node, ParticleInstance* instance) {
  ColourState* state = ::new (instance->kindData) ColourState();
  InitColour(param, *instance->playState(), InstanceColourContext(node, *instance, false), state);
  Unpack(state->colour, instance->childColour);
}

}  // namespace particle
