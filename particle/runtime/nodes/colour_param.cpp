/*
 * Reads a colour parameter from a node record, gives an instance its first colours from it, and
 * holds the colour arithmetic for easing, curves and HSV. ReadColourParam stores the kind that
 * InitColour later switches on, and InitColour leaves its draws in a ColourState before the
 * current colour is worked out from them. Colours are 32-bit words with channel i at bit 8 * i.
 * The random draws come from the PlayState passed in, so their number and order affect what later
 * draws return.
 */
#include "particle/runtime/nodes/colour_param.h"

#include <math.h>

#include <algorithm>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/node_record_constants.h"
#include "particle/runtime/particle_runtime_constants.h"
#include "particle/runtime/play_state.h"

namespace particle {

namespace {

uint32_t ReadColour(bmd::ByteCursor& c) { return c.U32(); }

void ReadRandomColour(bmd::ByteCursor& c, int32_t version, RandomColour* out) {
  // Versions before kVersionColourMode have no mode byte, so none is consumed; reading one would
  // shift every field after it. The upper bound is stored before the lower.
  out->mode = version >= kVersionColourMode ? c.U8() : kColourModeRgb;
  out->upper = ReadColour(c);
  out->lower = ReadColour(c);
}

}  // namespace

bool ReadColourParam(bmd::ByteCursor& cursor, int32_t version, bool curvesAllowed, ColourParam* out) {
  out->kind = cursor.I32();
  switch (out->kind) {
    case kColourFixed:
      out->fixed = ReadColour(cursor);
      break;
    case kColourRandom:
      ReadRandomColour(cursor, version, &out->random);
      break;
    case kColourEasing:
      ReadRandomColour(cursor, version, &out->start);
      ReadRandomColour(cursor, version, &out->end);
      out->easing.c1 = cursor.F32();
      out->easing.c2 = cursor.F32();
      out->easing.c3 = cursor.F32();
      break;
    case kColourCurves:
      // Nothing past the kind is read here and curves is left untouched, which is why InitColour
      // tests the pointer.
      if (!curvesAllowed) break;
      out->curves = std::make_unique<KeyCurveColour>();
      out->curves->Init();
      if (!out->curves->Read(cursor)) return false;
      break;
    default:
      // A kind outside the table stores no length to skip by.
      cursor.Fail();
      return false;
  }
  // One check covers the unchecked reads of the cases above; on false, out may be partly filled.
  return cursor.ok();
}

uint32_t DrawRandomColour(const RandomColour& c, PlayState& random) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const float lo = ColourChannel(c.lower, i);
    const float hi = ColourChannel(c.upper, i);
    const float v = lo + (hi - lo) * random.Random();
    out |= static_cast<uint32_t>(ColourByte(v)) << (8 * i);
  }
  return out;
}

uint32_t DrawRandomColourConverted(const RandomColour& c, PlayState& random) {
  const uint32_t drawn = DrawRandomColour(c, random);
  // Converting after the draw keeps the range in hue, saturation and value; converted bounds would
  // be mixed as red, green and blue instead.
  return c.mode == kColourModeHsv ? HsvToRgb(drawn) : drawn;
}

// Works in batches so that the weights fit a fixed stack array for any n. The output must not
// overlap start or end, because each batch of it is zeroed before its colours are read.
void EaseColours(const EasingCoefficients& k, int32_t n, const float* livingTime, const float* life,
                 const uint32_t* start, const uint32_t* end, uint32_t* out) {
  float w[kColourBatch];
  for (int32_t first = 0; first < n; first += kColourBatch) {
    const int32_t count = n - first < kColourBatch ? n - first : kColourBatch;
    const float* t = livingTime + first;
    const float* l = life + first;
    for (int32_t i = 0; i < count; ++i) {
      // Every lane divides (by 1 where the life is not positive, a quotient
      // then dropped), so that the loop runs in vector registers.
      const bool lives = l[i] > 0.0f;
      const float q = t[i] / (lives ? l[i] : 1.0f);
      const float u = lives ? q : 0.0f;
      // With coefficients 0, 0, 1, time 5 of life 20 gives u = 0.25 and w = 0.25, so a channel
      // going from 100 to 200 reaches 125. A life of 0 gives w = 0, the start colour.
      w[i] = k.c1 * u * u * u + k.c2 * u * u + k.c3 * u;
    }
    const uint32_t* x = start + first;
    const uint32_t* y = end + first;
    uint32_t* o = out + first;
    for (int32_t i = 0; i < count; ++i) o[i] = 0;
    // LerpColours per channel: a + (b - a) w, no number and below 0 to 0,
    // above 255 to 255, truncated (a value in 0..255 converts the same
    // through a signed integer, which vector registers have).
    for (int c = 0; c < 4; ++c) {
      const int shift = 8 * c;
      for (int32_t i = 0; i < count; ++i) {
        const float a = static_cast<float>((x[i] >> shift) & 0xFFu);
        const float b = static_cast<float>((y[i] >> shift) & 0xFFu);
        float v = a + (b - a) * w[i];
        // The comparison is false for NaN, which therefore becomes 0; testing v < 0 instead would
        // let it through to the integer cast.
        v = v > 0.0f ? v : 0.0f;
        v = v > kColourChannelMax ? kColourChannelMax : v;
        o[i] |= static_cast<uint32_t>(static_cast<int32_t>(v)) << shift;
      }
    }
  }
}

// Channels 0 to 2 are hue, saturation and value; channel 3 passes through unchanged. For sector
// 1.5, full saturation and value 200, k = 1, f = 0.5, p = 0 and q = 100, giving 100, 200, 0.
uint32_t HsvToRgb(uint32_t hsv) {
  const int32_t hue = std::min<int32_t>(ColourChannel(hsv, 0), kMaxHue);
  const float s = static_cast<float>(ColourChannel(hsv, 1)) / kColourChannelMax;
  const float v = ColourChannel(hsv, 2);
  const float sector = static_cast<float>(hue) / kHueSector;
  int32_t k = static_cast<int32_t>(floorf(sector));
  const float f = sector - floorf(sector);
  constexpr int32_t kSectorCount = 6;
  // A hue at the full turn wraps to the first sector, as index 6 would lie past the table.
  if (k >= kSectorCount) k = 0;
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - f * s);
  const float t = v * (1.0f - (1.0f - f) * s);
  // Red, green and blue in each sector of the hue circle.
  const float sectors[kSectorCount][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  const float* rgb = sectors[k];
  return PackColour(ColourByte(rgb[0]), ColourByte(rgb[1]), ColourByte(rgb[2]), ColourChannel(hsv, 3));
}

uint32_t CurveColour(const KeyCurveColour& curves, const float base[4], float livingTime) {
  // Curves are sampled at whole frames: time 7.9 still uses frame 7.
  const int32_t frame = static_cast<int32_t>(floorf(livingTime));
  const KeyCurve* channels[4] = {&curves.r, &curves.g, &curves.b, &curves.a};
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    out |= static_cast<uint32_t>(ColourByte(base[i] + channels[i]->Evaluate(frame))) << (8 * i);
  }
  return out;
}

void InitColour(const ColourParam& param, PlayState& random, const ColourContext& context, ColourState* state,
                bool easeAtBirth) {
  switch (param.kind) {
    case kColourFixed:
      state->startColour = param.fixed;
      break;
    case kColourRandom:
      state->startColour = DrawRandomColourConverted(param.random, random);
      break;
    case kColourEasing:
      state->startColour = DrawRandomColour(param.start, random);
      state->endColour = DrawRandomColour(param.end, random);
      break;
    case kColourCurves:
      if (param.curves) {
        const KeyCurve* channels[4] = {&param.curves->r, &param.curves->g, &param.curves->b, &param.curves->a};
        // The offset is drawn once per channel and kept in the state, so it does not change from
        // frame to frame.
        for (int i = 0; i < 4; ++i) state->base[i] = random.RandomRange(channels[i]->offsetMin, channels[i]->offsetMax);
      }
      break;
    default:
      break;
  }
  // This must follow the switch, since CurrentColour works from the state filled there. An easing
  // colour without easeAtBirth takes its start colour directly.
  state->currentColour =
      param.kind == kColourEasing && !easeAtBirth ? state->startColour : CurrentColour(param, context, *state);
  // currentColour stays free of the context's colour; only colour has it applied.
  state->colour = InheritContextColour(state->currentColour, context);
}

}  // namespace particle
