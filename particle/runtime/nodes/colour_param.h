// Colour parameters of the drawable node kinds: a fixed colour, a random
// colour (RGB or HSV), an eased pair of random colours or four curves, and
// the per-instance colour state they drive. Colours are packed RGBA with
// red in the lowest byte.
#pragma once

#include <math.h>
#include <stdint.h>

#include <memory>

#include "particle/runtime/key_curve.h"
#include "particle/runtime/node_record_constants.h"
#include "particle/runtime/particle_runtime_constants.h"
#include "particle/runtime/particle_values.h"

namespace bmd {
class ByteCursor;
}

namespace particle {

class PlayState;

// Colour parameter kinds.
constexpr int32_t kColourFixed = 0;
constexpr int32_t kColourRandom = 1;
constexpr int32_t kColourEasing = 2;
constexpr int32_t kColourCurves = 3;
// Random colour modes.
constexpr int32_t kColourModeRgb = 0;
constexpr int32_t kColourModeHsv = 1;
// The random colour record carries its mode from this version on.
constexpr int32_t kVersionColourMode = 4;
// HSV: hues from 252 on count as 252; a sector spans 42 hue steps.
constexpr int32_t kMaxHue = 252;
constexpr float kHueSector = 42.0f;
// Fades closer to 1 than this leave the alpha alone.
constexpr float kFadeTolerance = 1e-8f;
// Colours eased in one pass are taken this many at a time.
constexpr int32_t kColourBatch = 64;

struct RandomColour {
  int32_t mode = kColourModeRgb;
  uint32_t upper = 0xFFFFFFFFu;
  uint32_t lower = 0xFFFFFFFFu;
};

struct ColourParam {
  int32_t kind = kColourFixed;
  uint32_t fixed = 0xFFFFFFFFu;
  RandomColour random;
  RandomColour start;
  RandomColour end;
  EasingCoefficients easing;
  std::unique_ptr<KeyCurveColour> curves;
};

// Reads a colour parameter. With `curvesAllowed` clear (ribbons, rings) a
// kind 3 reads no data. False (cursor failed) when the record runs past
// the bytes or a curve is refused.
bool ReadColourParam(bmd::ByteCursor& cursor, int32_t version, bool curvesAllowed, ColourParam* out);

// One colour between the bounds: red, green, blue, alpha in that order.
uint32_t DrawRandomColour(const RandomColour& c, PlayState& random);
// The same, read as HSV and converted when the mode is HSV.
uint32_t DrawRandomColourConverted(const RandomColour& c, PlayState& random);
// Hue, saturation, value and alpha bytes to RGBA.
uint32_t HsvToRgb(uint32_t hsv);
// The blend of start and end at the eased living time (converted from HSV
// when `hsv`). This and the steps below are inline: every particle of a
// drawn kind runs them each update.
inline uint32_t EaseColour(const EasingCoefficients& k, uint32_t start, uint32_t end, bool hsv, float livingTime,
                           float life) {
  const float u = life > 0.0f ? livingTime / life : 0.0f;
  const float w = k.c1 * u * u * u + k.c2 * u * u + k.c3 * u;
  const uint32_t blended = LerpColours(start, end, w);
  return hsv ? HsvToRgb(blended) : blended;
}
// EaseColour without the HSV conversion for `n` particles at once, the
// same sums in the same order over arrays (so the compiler keeps the
// channels and particles in vector registers): out[i] is the blend of
// start[i] and end[i] at livingTime[i] of life[i].
void EaseColours(const EasingCoefficients& k, int32_t n, const float* livingTime, const float* life,
                 const uint32_t* start, const uint32_t* end, uint32_t* out);
// base + curve(floor(livingTime)) per channel, clamped to 0..255.
uint32_t CurveColour(const KeyCurveColour& curves, const float base[4], float livingTime);
// A channel value to a byte: 0 below (and for no number), 255 from 255.
inline uint8_t ColourByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= kColourChannelMax) return 255;
  return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// What the colour steps of an instance read.
struct ColourContext {
  float livingTime = 0.0f;
  float life = 0.0f;
  int32_t inheritance = 0;
  uint32_t inheritedColour = 0xFFFFFFFFu;
  // The node's fade factor now (UpdateColour only).
  float fade = 1.0f;
};

// The colour state of one parameter of one instance (kind data).
struct ColourState {
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t currentColour = 0xFFFFFFFFu;
  uint32_t startColour = 0xFFFFFFFFu;
  uint32_t endColour = 0xFFFFFFFFu;
  float base[4] = {0, 0, 0, 0};
};

// The steps of a single colour parameter at birth and every update;
// `colour` ends up multiplied by the inherited colour when the node
// inherits. Rings ask `easeAtBirth` false: their eased colours start at
// the start colour.
void InitColour(const ColourParam& param, PlayState& random, const ColourContext& context, ColourState* state,
                bool easeAtBirth = true);

// The colour times the inherited colour when the context inherits.
inline uint32_t InheritContextColour(uint32_t colour, const ColourContext& context) {
  if (context.inheritance == kInheritAtCreation || context.inheritance == kInheritAlways) {
    return MultiplyColours(colour, context.inheritedColour);
  }
  return colour;
}
// The alpha times the fade, unless the fade is (almost) 1.
inline uint32_t Faded(uint32_t colour, float fade) {
  if (fabsf(1.0f - fade) <= kFadeTolerance) return colour;
  const float a = static_cast<float>(ColourChannel(colour, 3)) * fade;
  return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(ColourByte(a)) << 24);
}
// The parameter's colour now, before the fade and the inheritance.
inline uint32_t CurrentColour(const ColourParam& param, const ColourContext& context, const ColourState& state) {
  switch (param.kind) {
    case kColourEasing:
      return EaseColour(param.easing, state.startColour, state.endColour, param.start.mode == kColourModeHsv,
                        context.livingTime, context.life);
    case kColourCurves:
      return param.curves ? CurveColour(*param.curves, state.base, context.livingTime) : state.startColour;
    default:
      return state.startColour;
  }
}
inline void UpdateColour(const ColourParam& param, const ColourContext& context, ColourState* state) {
  state->currentColour = Faded(CurrentColour(param, context, *state), context.fade);
  state->colour = InheritContextColour(state->currentColour, context);
}

}  // namespace particle
