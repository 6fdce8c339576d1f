/*
 * Reads property JSON into reference-counted holders of typed keyframes. Each factory at the end
 * picks a value type, an animation type and a value parser, and hands them to one shared template,
 * which collects the keyframes and moves them into a new holder. The value parsers keep no state
 * and ignore the scale argument. They return false for null JSON, and in that case leave the
 * output as it was.
 */
#include "lottie/lottie_animatable_value.h"

#include <math.h>

#include "lottie/lottie_json.h"
#include "lottie/lottie_log.h"

namespace orvo {
namespace lottie {

namespace {

// An array of four or more entries brings its own alpha. One of exactly three gets kLottieOpaque.
constexpr int kColorComponents = 4;
constexpr int kLottieOpaqueComponents = 3;

// A component in 0..1 as a byte: times 255, truncated, its low 8 bits.
uint8_t ChannelOf(double v) {
  const float scaled = JsonToFloat(v) * kColorChannelMax;
  // Converting a float outside the int32 range is undefined in C++, so such values and non-finite
  // ones become 0 before the cast. Within the range the byte wraps instead of saturating: 0.5
  // gives 127.5 and then 127, while 2.0 gives 510 and then 254.
  if (!isfinite(scaled) || scaled >= 2147483647.0f || scaled <= -2147483648.0f) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF);
}

// The parser is passed by reference to a temporary of the factory, which lives until this call
// returns. The list is moved, so the holder becomes the owner of the keyframes.
template <typename T, typename Animation>
LottieRef<AnimatableValue<T, Animation>> ParseValue(const cJSON* property, const Composition* composition,
                                                    const ValueParser<T>& parser) {
  KeyframeList<T> keyframes;
  KeyframesParser<T>::parse(property, composition, parser, &keyframes);
  return LottieRef<AnimatableValue<T, Animation>>::New(std::move(keyframes));
}

}  // namespace

bool FloatParser::parse(const cJSON* json, float, float& out) const {
  if (json == nullptr) return false;
  out = JsonUtils::valueFromObject(json);
  return true;
}

bool IntegerParser::parse(const cJSON* json, float, int32_t& out) const {
  if (json == nullptr) return false;
  const float v = JsonUtils::valueFromObject(json);
  // As a float, 2147483647 rounds up to 2147483648, so the >= test catches the first value that no
  // longer fits. Values in range are truncated toward zero: 2.9 gives 2.
  out = v >= 2147483647.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(v);
  return true;
}

bool PointParser::parse(const cJSON* json, float, Vector2_f& out) const {
  if (json == nullptr) return false;
  return JsonUtils::jsonToPoint(json, &out);
}

bool ScaleParser::parse(const cJSON* json, float, Vector2_f& out) const {
  if (json == nullptr) return false;
  if (cJSON_IsArray(json)) {
    // The size is checked before child->next is followed. Entries after the second are ignored,
    // and [50, 200] gives the factors 0.5 and 2.
    if (cJSON_GetArraySize(json) < 2) {
      LOTTIE_LOGI("cJson array size too small\n");
      return false;
    }
    out.x = JsonToFloat(JsonReadFloat(json->child)) / kLottieScalePercent;
    out.y = JsonToFloat(JsonReadFloat(json->child->next)) / kLottieScalePercent;
    return true;
  }
  out.x = JsonUtils::valueFromObject(cJSON_GetObjectItemCaseSensitive(json, "x")) / kLottieScalePercent;
  out.y = JsonUtils::valueFromObject(cJSON_GetObjectItemCaseSensitive(json, "y")) / kLottieScalePercent;
  return true;
}

bool ColorParser::parse(const cJSON* json, float, Color& out) const {
  if (json == nullptr) return false;
  if (cJSON_IsArray(json)) {
    const int count = cJSON_GetArraySize(json);
    // At least three entries must exist because the reads below follow the sibling links without
    // testing them.
    if (count < kLottieOpaqueComponents) {
      LOTTIE_LOGI("cJson array size too small\n");
      return false;
    }
    const cJSON* c = json->child;
    out.r = ChannelOf(JsonReadFloat(c));
    out.g = ChannelOf(JsonReadFloat(c->next));
    out.b = ChannelOf(JsonReadFloat(c->next->next));
    // The fourth link is followed only when the count proves that it exists.
    out.a = count >= kColorComponents ? ChannelOf(JsonReadFloat(c->next->next->next)) : kLottieOpaque;
    return true;
  }
  out.r = ChannelOf(JsonUtils::valueFromObject(cJSON_GetObjectItemCaseSensitive(json, "r")));
  out.g = ChannelOf(JsonUtils::valueFromObject(cJSON_GetObjectItemCaseSensitive(json, "g")));
  out.b = ChannelOf(JsonUtils::valueFromObject(cJSON_GetObjectItemCaseSensitive(json, "b")));
  out.a = ChannelOf(JsonUtils::valueFromObject(cJSON_GetObjectItemCaseSensitive(json, "a")));
  return true;
}

LottieRef<AnimatableFloatValue> ParseFloatValue(const cJSON* property, const Composition* composition) {
  return ParseValue<float, FloatKeyframeAnimation>(property, composition, FloatParser());
}
LottieRef<AnimatableIntegerValue> ParseIntegerValue(const cJSON* property, const Composition* composition) {
  return ParseValue<int32_t, IntegerKeyframeAnimation>(property, composition, IntegerParser());
}
LottieRef<AnimatablePointValue> ParsePointValue(const cJSON* property, const Composition* composition) {
  return ParseValue<Vector2_f, PointKeyframeAnimation>(property, composition, PointParser());
}
// Scales share Vector2_f with points, so only the parser and the animation type tell them apart.
// Using PointParser here would skip the division by 100.
LottieRef<AnimatableScaleValue> ParseScaleValue(const cJSON* property, const Composition* composition) {
  return ParseValue<Vector2_f, ScaleKeyframeAnimation>(property, composition, ScaleParser());
}
LottieRef<AnimatableColorValue> ParseColorValue(const cJSON* property, const Composition* composition) {
  return ParseValue<Color, ColorKeyframeAnimation>(property, composition, ColorParser());
}

}  // namespace lottie
}  // namespace orvo
