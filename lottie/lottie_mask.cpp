/*
 * Turns one mask element of a layer's JSON into a Mask. The mode string is mapped to a constant,
 * while outline and opacity go through keyframe parsers that yield animatable values.
 */
#include "lottie/lottie_mask.h"

#include <string.h>

#include "lottie/lottie_log.h"

namespace orvo {
namespace lottie {

// The keyframes are moved into the new value, not copied.
LottieRef<AnimatableShapeValue> ParseShapeValue(const cJSON* property, const Composition* composition) {
  KeyframeList<ShapeData> keyframes;
  KeyframesParser<ShapeData>::parse(property, composition, ShapeDataParser(), &keyframes);
  return LottieRef<AnimatableShapeValue>::New(std::move(keyframes));
}

std::unique_ptr<Mask> MaskParser::parse(const Composition* composition, const cJSON* json) {
  if (json == nullptr) return nullptr;
  auto mask = std::make_unique<Mask>();
  const cJSON* mode = cJSON_GetObjectItemCaseSensitive(json, "mode");
  if (mode != nullptr) {
    // A mode that is no string becomes "", matches no branch and leaves the default, add.
    const char* text = cJSON_IsString(mode) && mode->valuestring != nullptr ? mode->valuestring : "";
    if (strcmp(text, "a") == 0) {
      mask->mode = kMaskModeAdd;
    } else if (strcmp(text, "s") == 0) {
      mask->mode = kMaskModeSubtract;
    } else if (strcmp(text, "i") == 0) {
      mask->mode = kMaskModeIntersect;
      // The mode is still stored; only the log line tells of it.
      LOTTIE_LOGI("Lottie MaskParser::parse masks MaskModeIntersect not suppoted");
    } else {
      LOTTIE_LOGI("Lottie MaskParser::parse masks false");
    }
  }
  // Without "pt" or "o" the matching reference stays unset.
  if (const cJSON* pt = cJSON_GetObjectItemCaseSensitive(json, "pt")) mask->path = ParseShapeValue(pt, composition);
  if (const cJSON* o = cJSON_GetObjectItemCaseSensitive(json, "o")) mask->opacity = ParseIntegerValue(o, composition);
  return mask;
}

}  // namespace lottie
}  // namespace orvo
