/*
 * Builds a light and shadow style from name and value pairs. Light masks and ids are resolved
 * against the light lists during the call, and the style records only the kinds of the lights
 * found. The lists must therefore be filled beforehand; a light added later does not change a
 * finished style.
 */
#include "map_base/core/style/light_shadow_style.h"

#include <stdlib.h>

#include <limits>

#include "render/pipeline/lighting/light.h"

namespace maco {

namespace {

// Text without a leading number gives 0, and values beyond 32 bits are clamped to the nearest
// limit.
int32_t PairInt(const std::string& text) {
  long long value = strtoll(text.c_str(), nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

float PairFloat(const std::string& text) { return static_cast<float>(strtod(text.c_str(), nullptr)); }

void AddMaskedKinds(LightShadowStyle* style, vitrel::LightList* list, int32_t mask) {
  if (list == nullptr || list->Size() == 0) return;
  list->ForEach([style, mask](vitrel::LightObj* light) {
    // One common bit is enough: a light with layer mask 6 matches mask 2 but not mask 1.
    if ((light->GetLayerMask() & mask) != 0) style->AddLightKind(light->GetKind());
  });
}

vitrel::LightObj* FindLight(vitrel::LightList* directional, vitrel::LightList* pointSpot, int32_t id) {
  // The directional list is asked first, so its light wins when both lists hold the id.
  vitrel::LightObj* light = directional != nullptr ? directional->FindById(id) : nullptr;
  if (light == nullptr && pointSpot != nullptr) light = pointSpot->FindById(id);
  return light;
}

struct FlagName {
  const char* name;
  uint32_t bit;
};

// Names are compared letter for letter as they stand here; a name that matches none is ignored.
constexpr FlagName kFlagNames[] = {
    {"environment", kLightShadowEnvironment},
    {kStyleShadowProduce, kLightShadowShadowProduce},
    {kStyleShadowReceive, kLightShadowShadowReceive},
    {kStyleAoProduce, kLightShadowAoProduce},
    {kStyleAoReceive, kLightShadowAoReceive},
    {"reflectionProduce", kLightShadowReflectionProduce},
    {"reflectionRecive", kLightShadowReflectionReceive},
};

}  // namespace

vitrel::SmartPtr<LightShadowStyle> CreateLightShadowStyle(const StylePairs& pairs, vitrel::LightList* directional,
                                                          vitrel::LightList* pointSpot) {
  vitrel::SmartPtr<LightShadowStyle> style = vitrel::MakeSmart<LightShadowStyle>();
  for (const std::pair<std::string, std::string>& pair : pairs) {
    const std::string& name = pair.first;
    const std::string& value = pair.second;
    if (name == "lightLayerMask") {
      // An empty value is skipped, so it does not set the mask to 0.
      if (value.empty()) continue;
      const int32_t mask = PairInt(value);
      style->SetLightLayerMask(mask);
      AddMaskedKinds(style.Get(), directional, mask);
      AddMaskedKinds(style.Get(), pointSpot, mask);
    } else if (name == "lightIds") {
      if (value.empty()) continue;
      size_t start = 0;
      // The bound includes the end so that a trailing comma yields a last, empty item, which is
      // skipped. For "3,7" the starts are 0 and 2, then 4 ends the loop.
      while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        std::string item = value.substr(start, comma - start);
        if (!item.empty()) {
          if (vitrel::LightObj* light = FindLight(directional, pointSpot, PairInt(item))) {
            style->AddLightKind(light->GetKind());
          }
        }
        start = comma + 1;
      }
    } else if (name == "reflectionIntensity") {
      style->SetReflectionIntensity(PairFloat(value));
    } else if (name == "reflectionHeight") {
      style->SetReflectionHeight(PairFloat(value));
    } else if (name == "metallic") {
      style->SetMetallic(PairFloat(value));
    } else if (name == "roughness") {
      style->SetRoughness(PairFloat(value));
    } else {
      for (const FlagName& flag : kFlagNames) {
        if (name == flag.name) {
          // Only the exact text "true" passes true; "1" counts as false.
          style->SetFlag(flag.bit, value == "true");
          break;
        }
      }
    }
  }
  return style;
}

// Kinds accumulate as bits, so mask and id matches add up, repeats change nothing, and an unknown
// kind is ignored.
void LightShadowStyle::AddLightKind(int32_t lightKind) {
  switch (lightKind) {
    case vitrel::kLightDirectional:
      flags_ |= kLightShadowDirectional;
      break;
    case vitrel::kLightPoint:
      flags_ |= kLightShadowPoint;
      break;
    case vitrel::kLightSpot:
      flags_ |= kLightShadowSpot;
      break;
    default:
      break;
  }
}

}  // namespace maco
