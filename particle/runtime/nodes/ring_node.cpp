/*
 * Loads ring parameters, draws their random values at birth, advances them on update and hands the
 * results to the ring builder. Each instance keeps a RingState in its kind data, where slot 0 of a
 * parameter's array is the current value and the later slots hold what was drawn at birth.
 * InitInstance must construct that state before UpdateInstance or DrawInstance reads it. Within a
 * draw, BeginDraw stores the node record that each DrawInstance passes on.
 */
#include "particle/runtime/nodes/ring_node.h"

#include <new>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/effect_manager.h"
#include "particle/runtime/nodes/instance_colour.h"
#include "particle/runtime/nodes/render_fields.h"
#include "particle/runtime/particle_instance.h"
#include "particle/runtime/particle_runtime_constants.h"
#include "particle/runtime/play_state.h"
#include "particle/runtime/value_readers.h"

namespace particle {

// The state is constructed directly in the instance's fixed-size kind data, so a larger one would
// write past its end.
static_assert(sizeof(RingState) <= kInstanceKindDataBytes, "the ring state fits the kind data");

namespace {

// Versions before this carry the alpha blend and texture index in the ring
// record.
constexpr int32_t kVersionRingRenderCommon = 3;

// The kind decides how much data follows, so the branches must match the record's layout exactly.
// A kind that matches none of them reads nothing more.
void ReadFloatParam(bmd::ByteCursor& c, FloatParam* p) {
  p->kind = c.I32();
  if (p->kind == kRingParamFixed) {
    p->fixed = c.F32();
  } else if (p->kind == kRingParamRandom) {
    p->random = ReadRangeF32(c);
  } else if (p->kind == kRingParamEasing) {
    p->start = ReadRangeF32(c);
    p->end = ReadRangeF32(c);
    p->easing = ReadEasing(c);
  }
}

void ReadVec2Param(bmd::ByteCursor& c, Vec2Param* p) {
  p->kind = c.I32();
  if (p->kind == kRingParamFixed) {
    p->fixed = ReadVec2(c);
  } else if (p->kind == kRingParamRandom) {
    p->position = ReadRangeVec2(c);
    p->velocity = ReadRangeVec2(c);
    p->acceleration = ReadRangeVec2(c);
  } else if (p->kind == kRingParamEasing) {
    p->start = ReadRangeVec2(c);
    p->end = ReadRangeVec2(c);
    p->easing = ReadEasing(c);
  }
}

// Applies f to every pair of the parameter.
template <typename F>
void ForEachPair(Vec2Param* p, F f) {
  // Visits the pairs of every kind, not only the one that was read. This needs no kind check,
  // because InitPair uses only the pairs that belong to the parameter's kind.
  f(p->fixed);
  for (RangeVec2* r : {&p->position, &p->velocity, &p->acceleration, &p->start, &p->end}) {
    f(r->first);
    f(r->second);
  }
}

// Fills out[0] with the value at birth. Easing also keeps its drawn start in out[1] and end in
// out[2], which UpdateFloat blends on each update.
void InitFloat(const FloatParam& p, PlayState& s, float out[3]) {
  if (p.kind == kRingParamFixed) {
    out[0] = p.fixed;
  } else if (p.kind == kRingParamRandom) {
    out[0] = Draw(s, p.random);
  } else if (p.kind == kRingParamEasing) {
    out[1] = Draw(s, p.start);
    out[2] = Draw(s, p.end);
    out[0] = out[1];
  }
}

// Slots 1 to 3 hold position, velocity and acceleration for the random kind, but start and end in
// slots 1 and 2 for easing. UpdatePair must read them by the same kind.
void InitPair(const Vec2Param& p, PlayState& s, Vector2 out[4]) {
  if (p.kind == kRingParamFixed) {
    out[0] = p.fixed;
  } else if (p.kind == kRingParamRandom) {
    out[1] = Draw(s, p.position);
    out[2] = Draw(s, p.velocity);
    out[3] = Draw(s, p.acceleration);
    out[0] = out[1];
  } else if (p.kind == kRingParamEasing) {
    out[1] = Draw(s, p.start);
    out[2] = Draw(s, p.end);
    out[0] = out[1];
  }
}

// There is no constant term, so a fraction of 0 gives weight 0 and the value begins exactly at its
// start, as InitFloat and InitPair set it.
float Eased(const EasingCoefficients& k, float u) { return k.c1 * u * u * u + k.c2 * u * u + k.c3 * u; }

void UpdateFloat(const FloatParam& p, float u, float v[3]) {
  // Fixed and random floats keep their birth value for life. With start 10, end 20 and a weight of
  // 0.25, the eased value is 12.5. It is computed from the stored ends each time, so no error
  // builds up between updates.
  if (p.kind == kRingParamEasing) v[0] = v[1] + (v[2] - v[1]) * Eased(p.easing, u);
}

// Random pairs move by the living time t itself, while eased pairs use u, the fraction of life.
// One weight serves both axes, so an eased point stays on the line between start and end.
void UpdatePair(const Vec2Param& p, float t, float u, Vector2 v[4]) {
  if (p.kind == kRingParamEasing) {
    const float w = Eased(p.easing, u);
    v[0].x = v[1].x + (v[2].x - v[1].x) * w;
    v[0].y = v[1].y + (v[2].y - v[1].y) * w;
  } else if (p.kind == kRingParamRandom) {
    v[0].x = Motion(t, v[1].x, v[2].x, v[3].x);
    v[0].y = Motion(t, v[1].y, v[2].y, v[3].y);
  }
}

void SetChildColour(uint32_t colour, ParticleInstance* instance) {
  for (int i = 0; i < 4; ++i) instance->childColour()[i] = ColourChannel(colour, i);
}

RingState* MutableState(ParticleInstance* instance) {
  return std::launder(reinterpret_cast<RingState*>(instance->kindData));
}

}  // namespace

const RingState* RingEmitterNode::StateOf(const ParticleInstance* instance) {
  return std::launder(reinterpret_cast<const RingState*>(instance->kindData));
}

bool RingEmitterNode::LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) {
  const int32_t version = options.version;
  cursor.I32();
  drawOrder = cursor.I32();
  // Older records hold the alpha blend here, but the texture index only after the three colours,
  // so the two version checks cannot be merged.
  if (version < kVersionRingRenderCommon) alphaBlend = cursor.I32();
  billboard = cursor.I32();
  divisionCount = cursor.I32();
  ReadFloatParam(cursor, &viewingAngle);
  ReadVec2Param(cursor, &outerLocation);
  ReadVec2Param(cursor, &innerLocation);
  ReadFloatParam(cursor, &centreRatio);
  // Stops before the colours if any read so far has failed.
  if (!cursor.ok()) return false;
  for (ColourParam* c : {&outerColour, &centreColour, &innerColour}) {
    if (!ReadColourParam(cursor, version, false, c)) return false;
  }
  if (version < kVersionRingRenderCommon) textureIndex = cursor.I32();
  if (!cursor.ok()) return false;
  // Mirrors y for left-handed loading. The locations are changed once here, so instances draw from
  // ranges already in the target coordinates.
  if (options.coordinateSystem == kCoordinateLeftHanded) {
    for (Vec2Param* p : {&outerLocation, &innerLocation}) ForEachPair(p, [](Vector2& v) { v.y = -v.y; });
  }
  // Only the locations are lengths, so the viewing angle and centre ratio stay unscaled. With
  // magnification 2 a location of (1, 3) becomes (2, 6), or (2, -6) if it was also mirrored.
  if (version >= kVersionMagnifiedFrom) {
    const float m = options.magnification;
    for (Vec2Param* p : {&outerLocation, &innerLocation}) {
      ForEachPair(p, [m](Vector2& v) {
        v.x *= m;
        v.y *= m;
      });
    }
  }
  return true;
}

RingNodeParams RingEmitterNode::NodeParams(EffectManager* manager) const {
  RingNodeParams p;
  SetPlacedRenderFields(*this, *manager, &p);
  p.billboard = billboard;
  p.divisionCount = divisionCount;
  return p;
}

void RingEmitterNode::BeginDraw(void* drawContext, int32_t liveCount, EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  if (RingBuilder* b = builders.ring.get()) {
    builders.drawing.ring = NodeParams(manager);
    b->BeginBuild(drawContext, builders.drawing.ring, liveCount, rendererUserData);
  }
}

void RingEmitterNode::DrawInstance(ParticleInstance* instance, ParticleInstance*, EffectManager* manager) {
  RingBuilder* b = manager->builders().ring.get();
  if (!b) return;
  // Rings are not culled by the visible areas.
  const RingState& s = *StateOf(instance);
  RingInstanceRecord r;
  r.world = instance->globalMatrix();
  r.viewingAngle = s.angle[0];
  r.outerLocation = s.outer[0];
  r.innerLocation = s.inner[0];
  r.centreRatio = s.ratio[0];
  // Each colour is taken before inheritance, then multiplied by the inherited colour and by the
  // effect's override if one is set. Using the state's `colour` instead would apply the
  // inheritance twice.
  r.outerColour = WithOverride(InheritColour(*this, *instance, s.outerColour.currentColour), *instance);
  r.centreColour = WithOverride(InheritColour(*this, *instance, s.centreColour.currentColour), *instance);
  r.innerColour = WithOverride(InheritColour(*this, *instance, s.innerColour.currentColour), *instance);
  r.uv = instance->GetUvRect();
  b->BuildInstance(manager->builders().drawing.ring, r, rendererUserData);
}

void RingEmitterNode::EndDraw(void* drawContext, EffectManager* manager) {
  if (RingBuilder* b = manager->builders().ring.get()) {
    b->EndBuild(drawContext, NodeParams(manager), rendererUserData);
  }
}

void RingEmitterNode::InitInstance(ParticleInstance* instance, EffectManager*) {
  RingState* s = ::new (instance->kindData) RingState();
  PlayState& random = *instance->playState();
  // All values are drawn from the one play state, so the order of these calls decides which draw
  // each parameter receives.
  InitFloat(viewingAngle, random, s->angle);
  InitPair(outerLocation, random, s->outer);
  InitPair(innerLocation, random, s->inner);
  InitFloat(centreRatio, random, s->ratio);
  const ColourContext context = InstanceColourContext(*this, *instance, false);
  InitColour(outerColour, random, context, &s->outerColour, false);
  InitColour(centreColour, random, context, &s->centreColour, false);
  InitColour(innerColour, random, context, &s->innerColour, false);
  // A ring has three colours but an instance has one child colour, so the centre's is used, with
  // inheritance included. UpdateInstance makes the same choice.
  SetChildColour(s->centreColour.colour, instance);
}

void RingEmitterNode::UpdateInstance(ParticleInstance* instance, EffectManager*) {
  RingState* s = MutableState(instance);
  const float t = instance->livingTime();
  // A life of zero or less gives fraction 0, which avoids the division and holds eased values at
  // their start.
  const float u = instance->life() > 0.0f ? t / instance->life() : 0.0f;
  UpdateFloat(viewingAngle, u, s->angle);
  UpdatePair(outerLocation, t, u, s->outer);
  UpdatePair(innerLocation, t, u, s->inner);
  UpdateFloat(centreRatio, u, s->ratio);
  // One context serves all three colours, so they share the same times, fade and inherited colour,
  // and the fade is computed once.
  const ColourContext context = InstanceColourContext(*this, *instance, true);
  UpdateColour(outerColour, context, &s->outerColour);
  UpdateColour(centreColour, context, &s->centreColour);
  UpdateColour(innerColour, context, &s->innerColour);
  SetChildColour(s->centreColour.colour, instance);
}

}  // namespace particle
