/*
 * Sets up and advances the packed colour of an instance that has a single colour parameter, and
 * copies each result to the child colour bytes. InitInstanceColour must run first, since it
 * constructs the ColourState that the updates read. A run of plain eased colours is blended in one
 * pass over arrays, and everything else goes particle by particle through UpdateInstanceColour.
 */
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
  // Constructs the state in the instance's raw storage. InstanceColourState launders a pointer to
  // this object, so it must exist before any update or draw.
  ColourState* state = ::new (instance->colourStorage()) ColourState();
  InitColour(param, *instance->playState(), InstanceColourContext(node, *instance, false), state);
  Unpack(state->colour, instance->childColour());
}

void UpdateInstanceColours(const ColourParam& param, const EmitterNode& node, ParticleInstance* const* run, int32_t n) {
  // EaseColours does no HSV conversion, so HSV easing takes the single path along with the other
  // kinds.
  if (param.kind != kColourEasing || param.start.mode == kColourModeHsv) {
    for (int32_t i = 0; i < n; ++i) {
      if (run[i]->IsActive()) UpdateInstanceColour(param, node, run[i]);
    }
    return;
  }
  // The blends of the run first, from its times and end colours side by
  // side; then each particle's fade and inheritance as UpdateColour takes
  // them.
  float times[kColourBatch], lives[kColourBatch];
  uint32_t starts[kColourBatch], ends[kColourBatch], blended[kColourBatch];
  ParticleInstance* active[kColourBatch];
  int32_t count = 0;
  // Active particles are packed to the front, so index i below refers to `active`, not to `run`.
  for (int32_t i = 0; i < n && count < kColourBatch; ++i) {
    ParticleInstance* p = run[i];
    if (!p->IsActive()) continue;
    const ColourState* state = InstanceColourState(p);
    times[count] = p->livingTime();
    lives[count] = p->life();
    starts[count] = state->startColour;
    ends[count] = state->endColour;
    active[count++] = p;
  }
  EaseColours(param.easing, count, times, lives, starts, ends, blended);
  // Without a fade in or out the fade is 1, which leaves the colour alone.
  const RenderCommon& r = node.params.renderCommon;
  const bool fades = r.fadeInKind == kFadeOn || r.fadeOutKind == kFadeOn;
  for (int32_t i = 0; i < count; ++i) {
    ParticleInstance* p = active[i];
    ColourState* state = InstanceColourState(p);
    const ColourContext context = InstanceColourContext(node, *p, fades);
    // Kept without the inherited colour, because drawing multiplies that in itself.
    state->currentColour = fades ? Faded(blended[i], context.fade) : blended[i];
    state->colour = InheritContextColour(state->currentColour, context);
    Unpack(state->colour, p->childColour());
  }
}

}  // namespace particle
