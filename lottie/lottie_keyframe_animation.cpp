/*
 * Blends the two ends of one keyframe into an integer, point, scale or colour, as start + (end -
 * start) * f. The base template in the header finds the keyframe and the eased fraction, then
 * calls these overrides, so they keep no state. A null keyframe gives a fixed fallback.
 */
#include "lottie/lottie_keyframe_animation.h"

namespace orvo {
namespace lottie {

namespace {

// A float truncated toward zero, saturated to 32 bits.
int32_t TruncateToInt(float v) {
  if (!isfinite(v)) return 0;
  // 2147483647.0f rounds up to 2^31, so >= catches every value the cast could not hold; an
  // out-of-range cast is undefined.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

uint8_t LerpChannel(uint8_t start, uint8_t end, float f) {
  // Signed, so a falling channel works: 200 to 100 at 0.25 gives 175.
  const int32_t difference = static_cast<int32_t>(end) - static_cast<int32_t>(start);
  return static_cast<uint8_t>(TruncateToInt(static_cast<float>(start) + f * static_cast<float>(difference)) & 0xFF);
}

}  // namespace

int32_t IntegerKeyframeAnimation::getValue(Keyframe<int32_t>* k, float f) {
  if (k == nullptr) return 0;
  // Subtracting as floats keeps distant ends from overflowing int32_t.
  const float start = static_cast<float>(k->startValue);
  return TruncateToInt(start + (static_cast<float>(k->endValue) - start) * f);
}

Vector2_f PointKeyframeAnimation::getValue(Keyframe<Vector2_f>* k, float f) {
  if (k == nullptr) return Vector2_f{};
  return Vector2_f{k->startValue.x + (k->endValue.x - k->startValue.x) * f,
                   k->startValue.y + (k->endValue.y - k->startValue.y) * f};
}

Vector2_f ScaleKeyframeAnimation::getValue(Keyframe<Vector2_f>* k, float f) {
  // The fallback is full size, not the zero a point gets.
  if (k == nullptr) return Vector2_f{1.0f, 1.0f};
  return Vector2_f{k->startValue.x + (k->endValue.x - k->startValue.x) * f,
                   k->startValue.y + (k->endValue.y - k->startValue.y) * f};
}

Color ColorKeyframeAnimation::getValue(Keyframe<Color>* k, float f) {
  if (k == nullptr) return Color{255, 255, 255, 255};
  Color c;
  c.a = LerpChannel(k->startValue.a, k->endValue.a, f);
  c.r = LerpChannel(k->startValue.r, k->endValue.r, f);
  c.g = LerpChannel(k->startValue.g, k->endValue.g, f);
  c.b = LerpChannel(k->startValue.b, k->endValue.b, f);
  return c;
}

}  // namespace lottie
}  // namespace orvo
