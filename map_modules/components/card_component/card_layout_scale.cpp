/*
 * Chooses the scale a card is laid out at together with the factor that brings the result to its
 * drawn size, and turns such values into cache keys and compact stored numbers. The choice depends
 * only on its arguments, so equal inputs give an equal pair, whose factor EffectiveCardScale takes
 * at drawing time. The one shared state is the atomic screen density, which orders no other
 * memory.
 */
#include "map_modules/components/card_component/card_layout_scale.h"

#include <math.h>

#include <atomic>
#include <limits>

#include "glyph/text/string_hash_key.h"

namespace veld {

namespace {

std::atomic<float> g_screenDensity{1.0f};

bool Near(double a, double b) { return fabs(a - b) <= kCardScaleEpsilon; }

// The decimal text of the integer part of value × 1000; values outside the
// 64-bit range (and NaN) give "0" rather than an undefined conversion.
std::string Thousandths(float value) {
  // The cast below truncates, so close values share a key: 1.5001 and 1.5004 both give "1500".
  const double v = static_cast<double>(value) * kCardScaleKeyUnits;
  if (!(fabs(v) < 9.0e18)) return "0";
  return std::to_string(static_cast<int64_t>(v));
}

void Feed(const std::string& text, HashState& state) {
  HashString64(text.data(), static_cast<int32_t>(text.size()), &state);
}

}  // namespace

void SetCardScreenDensity(float density) { g_screenDensity.store(density, std::memory_order_relaxed); }

float CardScreenDensity() { return g_screenDensity.load(std::memory_order_relaxed); }

CardLayoutScale ChooseLayoutScale(float s, float d, float screen, bool densityAdapt) {
  CardLayoutScale out;
  if (!(s > 0.0f)) {
    out.layout = d;
    return out;
  }
  out.layout = s;
  if (!densityAdapt) return out;
  // Each branch below keeps layout × fbo at the asked scale. With d = 2.75, s = 1.375 and a screen
  // of 2.75 the ratio is 2, so layout is 1.5 and fbo 2.75 / 3, about 0.917, and their product is
  // 1.375 again.
  const float r = d / s;
  if (Near(kCardDoubleRatio, r)) {
    if (s < 1.0f && d < 2.0f) {
      out.layout = 1.0f;
      out.fbo = s;
    } else if (static_cast<double>(d) >= kCardHighDensity && s > kCardReducedLayoutScale &&
               static_cast<double>(screen) >= kCardHighDensity) {
      out.layout = kCardReducedLayoutScale;
      out.fbo = s / kCardReducedLayoutScale;
    } else if (d >= kCardMidDensityLow && d < kCardMidDensityHigh && screen >= kCardMidDensityLow &&
               screen < kCardMidDensityHigh) {
      out.layout = kCardReducedLayoutScale;
      out.fbo = d / kCardTripleRatio;
    }
  } else if (d < kCardMidDensityHigh && s < 1.0f && Near(kCardTripleRatio, r)) {
    out.layout = 1.0f;
    out.fbo = s;
  }
  return out;
}

float EffectiveCardScale(bool densityAdapt, float fboScale, float screenDensity, float scale, float autoScaleFactor) {
  const float base = scale * autoScaleFactor;
  // The factor itself drops out here: an fbo of 0.5 on a screen of density 4 draws at 3 / 4 = 0.75
  // of the base.
  if (densityAdapt && fboScale < 1.0f && screenDensity > kCardReferenceScreenDensity) {
    return static_cast<float>(kCardReferenceScreenDensity / screenDensity * base);
  }
  return fboScale * base;
}

uint64_t CardTemplateKey(const std::string& text, float scale, float density) {
  HashState state;
  Feed(text, state);
  Feed(Thousandths(scale), state);
  Feed(Thousandths(density), state);
  return MakeLabelKey(state);
}

uint64_t CardTemplateKeyForDensity(const std::string& text, float density) {
  HashState state;
  Feed(text, state);
  Feed(Thousandths(density), state);
  return MakeLabelKey(state);
}

uint16_t StoreCardFboScale(float fboScale) {
  const float v = fboScale * kCardScaleKeyUnits;
  // Negated so that NaN is stored as 0 too.
  if (!(v > 0.0f)) return 0;
  if (v >= static_cast<float>(std::numeric_limits<uint16_t>::max())) return std::numeric_limits<uint16_t>::max();
  return static_cast<uint16_t>(v);
}

float ReadCardFboScale(uint16_t stored) { return static_cast<float>(stored) / kCardScaleKeyUnits; }

}  // namespace veld
