/*
 * Parses the attribute texts of a light configuration and writes the numbers into the render
 * settings of a view's main pipeline. LightConfigTargetOf gathers pointers to the live settings,
 * and the writer keeps a copy of those pointers, so a setter takes effect directly and passes over
 * a null part. The fog setters share one fog record: each changes its own fields, then copies the
 * whole record to the configured fog. Depth and height fog also share one overall switch, computed
 * so that the order of the two calls does not matter.
 */
#include "map_base/core/style/environment_settings.h"

#include <math.h>
#include <stdlib.h>

#include <limits>

#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_pipeline.h"

namespace maco {

namespace {

constexpr int kMaxComponents = 4;
constexpr int kColorComponents = 3;
// The float nearest 1/255 that light colours are multiplied by.
constexpr float kInverseColorByte = 1.0f / 255.0f;
// Shadow factors of the configured directional lights: the main light casts
// the shadows, the others none.
constexpr float kMainLightShadowFactor = 1.0f;
constexpr float kOtherLightShadowFactor = 0.0f;

// Null means the attribute is absent. An empty text counts as present here and then reads as 0,
// whereas Given treats an empty std::string as absent.
bool Present(const char* text) { return text != nullptr; }
bool Given(const std::string& text) { return !text.empty(); }

// Parsing stops at the first character that is not part of a whole number: "12.7" gives 12, and
// "true" or an empty text gives 0. Values beyond 32 bits are clamped, so "3000000000" gives
// 2147483647; strtoll itself saturates beyond its own range, so the clamp holds there too.
int32_t TextInt(const char* text) {
  if (text == nullptr) return 0;
  long long value = strtoll(text, nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// A text without a leading number gives 0, the same result as null.
float TextFloat(const char* text) { return text != nullptr ? static_cast<float>(strtod(text, nullptr)) : 0.0f; }

// Splits a comma-separated text into at most kMaxComponents numbers (whole
// numbers when `integers`); returns how many components the text has.
int SplitComponents(const char* text, bool integers, double out[kMaxComponents]) {
  // Null has no components, but an empty text has one: the loop handles an item before it looks
  // for the terminator, and the empty item reads as 0.
  if (text == nullptr) return 0;
  int count = 0;
  const char* at = text;
  for (;;) {
    const char* end = at;
    while (*end != '\0' && *end != ',') ++end;
    std::string item(at, static_cast<size_t>(end - at));
    // Components past the fourth are counted but not stored, which keeps the write inside `out`.
    // "1,2,3,4,5" therefore returns 5, and callers that test for exactly kMaxComponents do not
    // take its fourth number.
    if (count < kMaxComponents) {
      out[count] = integers ? static_cast<double>(TextInt(item.c_str())) : strtod(item.c_str(), nullptr);
    }
    ++count;
    if (*end == '\0') break;
    // A trailing comma leaves one more empty item: "1,2," yields the three components 1, 2 and 0.
    at = end + 1;
  }
  return count;
}

void SetBool(vitrel::StateMachine* states, int32_t id, bool value) {
  if (states != nullptr) states->SetBool(id, value);
}

// Reads the environment block, lets `edit` change it and writes it back,
// which marks the block changed.
template <class Edit>
void EditEnvironment(vitrel::EnvironmentParam* environment, Edit&& edit) {
  // The edit works on a local copy, so fields it leaves alone go back with their old values and a
  // group of changes is written in one call, even if nothing was changed.
  if (environment == nullptr) return;
  vitrel::EnvParamBlockData values = environment->GetValues();
  edit(&values);
  environment->SetValues(values);
}

vitrel::PipelineContext* MainPipelineContext(vitrel::Framework* framework) {
  vitrel::RenderView* view = framework != nullptr ? framework->GetRenderView() : nullptr;
  // The cast gives null when the main pipeline is absent or of another class; either way there is
  // no context to configure.
  auto* pipeline = view != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(view->GetMainPipeline()) : nullptr;
  return pipeline != nullptr ? pipeline->GetContext() : nullptr;
}

}  // namespace

// The target holds raw pointers and owns nothing, so it may be used only while the framework's
// pipeline context and its parts exist.
LightConfigTarget LightConfigTargetOf(vitrel::Framework* framework) {
  LightConfigTarget target;
  if (framework == nullptr) return target;
  // Taken before the pipeline is looked up, so sky and bloom states can still be set when there is
  // no main pipeline.
  target.states = framework->GetStateMachine();
  vitrel::PipelineContext* context = MainPipelineContext(framework);
  if (context == nullptr) return target;
  target.environment = context->GetEnvironmentRegistry()->GetOwn();
  if (vitrel::FogParameters* fog = context->GetFogParameters()) {
    target.fog = &fog->Values();
    target.configuredFog = &fog->Configured();
  }
  target.settings = &context->Settings();
  target.ibl = context->GetDefaultIbl();
  // Points into the same settings record as `settings`, so both paths change one object.
  target.featureWord = &context->Settings().frame_flags;
  target.directionalLights = context->GetDirectionalLights();
  target.pointSpotLights = context->GetConfiguredLights();
  return target;
}

void EnvironmentSettingsWriter::SetEnvironmentColors(const char* ambientColor, const char* ambientEnergy,
                                                     const char* bgColor, const char* bgEnergy) {
  auto color = [](const char* text, float target[4]) {
    double parts[kMaxComponents] = {};
    int count = SplitComponents(text, true, parts);
    if (count < kColorComponents) return false;
    // The factor is slightly below 1/255: "255,128,0" becomes 0.9996, 0.50176 and 0. The fourth
    // value changes only when the text has exactly four components.
    for (int i = 0; i < kColorComponents; ++i) target[i] = static_cast<float>(parts[i]) * kEnvironmentColorFactor;
    if (count == kMaxComponents) target[3] = static_cast<float>(parts[3]) * kEnvironmentColorFactor;
    return true;
  };
  auto energy = [](const char* text, float target[4]) {
    float e = TextFloat(text);
    // One number drives all three channels, and the fourth is fixed at 1.
    target[0] = target[1] = target[2] = e;
    target[3] = 1.0f;
  };
  EditEnvironment(target_.environment, [&](vitrel::EnvParamBlockData* values) {
    // An absent attribute keeps the block's current value; there is no reset to a default here.
    if (Present(ambientColor)) color(ambientColor, values->ambient_light_color);
    if (Present(ambientEnergy)) energy(ambientEnergy, values->ambient_energy);
    if (Present(bgColor)) color(bgColor, values->bg_color);
    if (Present(bgEnergy)) energy(bgEnergy, values->bg_energy);
  });
}

void EnvironmentSettingsWriter::SetReflection(const char* multiplier, const char* distance, const char* minPercent,
                                              const char* height) {
  // The multiplier is kept when absent, while the three values below fall back to defaults, so a
  // call without them resets what an earlier call set.
  if (Present(multiplier)) {
    EditEnvironment(target_.environment,
                    [&](vitrel::EnvParamBlockData* values) { values->reflection_multiplier = TextFloat(multiplier); });
  }
  if (target_.settings == nullptr) return;
  target_.settings->SetReflectionDistance(Present(distance) ? TextFloat(distance) * vitrel::kSettingsWorldUnitsPerMetre
                                                            : vitrel::kDefaultReflectionDistance);
  target_.settings->SetReflectionStrength(Present(minPercent) ? TextFloat(minPercent) : 0.0f);
  target_.settings->SetReflectionHeightRange(Present(height) ? TextFloat(height) * vitrel::kSettingsWorldUnitsPerMetre
                                                             : vitrel::kDefaultReflectionHeight);
}

void EnvironmentSettingsWriter::SetIbl(const char* enable, const char* ambientContrib) {
  EditEnvironment(target_.environment, [&](vitrel::EnvParamBlockData* values) {
    // The flag is stored as a float. An absent text turns it off, and so does "true", which parses
    // as 0.
    values->use_radiance_map = Present(enable) && TextFloat(enable) > 0.5f ? 1.0f : 0.0f;
  });
  if (target_.ibl != nullptr) {
    target_.ibl->SetAmbientContribution(Present(ambientContrib) ? TextFloat(ambientContrib) : 1.0f);
  }
}

void EnvironmentSettingsWriter::SetSky(const char* enable, const char* skyType) {
  SetBool(target_.states, kBoolStateSkyEnabled, TextInt(enable) != 0);
  // An absent type reads as 0 and selects type 0. A value outside 0 to 2 leaves the three type
  // states as they were, though the enabled state above has already been written.
  const int32_t t = TextInt(skyType);
  if (t < 0 || t > 2) return;
  // All three states are written together so that exactly one is true and the previous type does
  // not stay selected.
  SetBool(target_.states, kBoolStateSkyType0, t == 0);
  SetBool(target_.states, kBoolStateSkyType1, t == 1);
  SetBool(target_.states, kBoolStateSkyType2, t == 2);
}

void EnvironmentSettingsWriter::SetShadow(const char* mapSize, const char* depthBias, const char* normalBias,
                                          const char* distance) {
  if (target_.settings != nullptr) {
    // Absent texts are not skipped here: the size and both biases are then written as 0.
    target_.settings->SetShadowMapSize(TextInt(mapSize));
    target_.settings->SetShadowDepthBias(TextFloat(depthBias));
    target_.settings->SetShadowNormalBias(TextFloat(normalBias));
    // These distances are constants; the `distance` attribute goes only to the float state below,
    // without conversion from metres.
    target_.settings->SetShadowDistances(vitrel::kShadowRadiusMargin, vitrel::kShadowLightDistance);
  }
  if (Present(distance) && target_.states != nullptr) {
    target_.states->SetFloat(kFloatStateShadowDistance, TextFloat(distance));
  }
}

void EnvironmentSettingsWriter::SetFragmentLightDistance(const char* distance) {
  if (target_.settings == nullptr) return;
  // Without the attribute the distance is unlimited. With it, metres are scaled: "100" becomes
  // 669.8324 world units.
  target_.settings->SetFragmentLightDistance(Present(distance)
                                                 ? TextFloat(distance) * vitrel::kSettingsWorldUnitsPerMetre
                                                 : std::numeric_limits<float>::infinity());
}

// Copies the whole record, so it has to run after a setter's last change; called earlier, the
// configured fog would lack the later fields.
void EnvironmentSettingsWriter::KeepConfiguredFog() {
  if (target_.fog != nullptr && target_.configuredFog != nullptr) *target_.configuredFog = *target_.fog;
}

void EnvironmentSettingsWriter::SetFogColors(const char* fog, const char* sun) {
  if (target_.fog == nullptr) return;
  double parts[kMaxComponents] = {};
  if (Present(fog) && SplitComponents(fog, true, parts) >= kColorComponents) {
    // Only three channels are written, because the fourth element of this array is the overall fog
    // switch that SetDepthFog and SetHeightFog maintain.
    for (int i = 0; i < kColorComponents; ++i) {
      target_.fog->fog_color_enabled[i] = static_cast<float>(parts[i]) / kColorByteMax;
    }
  }
  if (Present(sun)) {
    // Reusing `parts` is harmless: at least three fresh components are required, and the fourth is
    // read only when the text supplied it.
    int count = SplitComponents(sun, true, parts);
    if (count >= kColorComponents) {
      for (int i = 0; i < kColorComponents; ++i) {
        target_.fog->fog_sun_color_amount[i] = static_cast<float>(parts[i]) / kColorByteMax;
      }
      // The fourth component is the amount, and it becomes 0 when missing: "255,128,0,51" gives
      // 0.2, "255,128,0" gives 0.
      target_.fog->fog_sun_color_amount[3] =
          count == kMaxComponents ? static_cast<float>(parts[3]) / kColorByteMax : 0.0f;
    }
  }
  KeepConfiguredFog();
}

void EnvironmentSettingsWriter::SetDepthFog(const char* enable, const char* begin, const char* end, const char* density,
                                            const char* curve) {
  if (target_.fog == nullptr) return;
  vitrel::FogBlockData& fog = *target_.fog;
  const bool on = TextInt(enable) != 0;
  fog.fog_depth_enabled = on ? 1.0f : 0.0f;
  // The overall switch stays on while height fog is on, so turning depth fog off does not end the
  // other kind.
  fog.fog_color_enabled[3] = on || fog.fog_height_enabled > 0.5f ? 1.0f : 0.0f;
  // Begin and end are stored as given, unlike the height range in SetHeightFog, which is scaled
  // from metres.
  fog.fog_depth_begin = TextFloat(begin);
  fog.fog_depth_end = TextFloat(end);
  fog.fog_density = TextFloat(density);
  fog.fog_depth_curve = TextFloat(curve);
  KeepConfiguredFog();
}

void EnvironmentSettingsWriter::SetTransmitFog(const char* enable, const char* curve) {
  if (target_.fog == nullptr) return;
  // Transmit fog leaves the overall switch alone; only depth and height fog decide it.
  target_.fog->fog_transmit_enabled = TextInt(enable) != 0 ? 1.0f : 0.0f;
  target_.fog->fog_transmit_curve = TextFloat(curve);
  KeepConfiguredFog();
}

void EnvironmentSettingsWriter::SetHeightFog(const char* enable, const char* min, const char* max, const char* curve) {
  if (target_.fog == nullptr) return;
  vitrel::FogBlockData& fog = *target_.fog;
  const bool on = TextInt(enable) != 0;
  fog.fog_height_enabled = on ? 1.0f : 0.0f;
  fog.fog_color_enabled[3] = on || fog.fog_depth_enabled > 0.5f ? 1.0f : 0.0f;
  // Metres to world units: "10" becomes 66.98324. An absent bound reads as 0.
  fog.fog_height_min = TextFloat(min) * vitrel::kSettingsWorldUnitsPerMetre;
  fog.fog_height_max = TextFloat(max) * vitrel::kSettingsWorldUnitsPerMetre;
  fog.fog_height_curve = TextFloat(curve);
  KeepConfiguredFog();
}

bool EnvironmentSettingsWriter::AddLight(const MapConfigLightAttributes& a) {
  if (!Given(a.type)) return false;
  vitrel::SmartPtr<vitrel::LightObj> light;
  vitrel::LightList* list = nullptr;
  if (a.type == "dir") {
    // Only the exact text "true" makes a main light; "1" does not.
    const bool main = a.main == "true";
    vitrel::SmartPtr<vitrel::DirectionalLightObj> directional = vitrel::MakeSmart<vitrel::DirectionalLightObj>(main);
    // The main light casts the view's shadows: the shadow stages take only
    // a light of shadow factor 1.
    directional->SetShadowFactor(main ? kMainLightShadowFactor : kOtherLightShadowFactor);
    // The id must be set before the light is added below, since the list refuses duplicates by id.
    if (Given(a.id)) directional->SetId(TextInt(a.id.c_str()));
    double parts[kMaxComponents] = {};
    if (Given(a.shadowColor) && SplitComponents(a.shadowColor.c_str(), false, parts) >= kColorComponents) {
      directional->SetShadowColor(static_cast<float>(parts[0]) / kColorByteMax,
                                  static_cast<float>(parts[1]) / kColorByteMax,
                                  static_cast<float>(parts[2]) / kColorByteMax);
    }
    if (Given(a.shadowType)) directional->SetShadowType(TextInt(a.shadowType.c_str()));
    if (Given(a.lightLayerMask)) directional->SetLayerMask(TextInt(a.lightLayerMask.c_str()));
    light = directional;
    list = target_.directionalLights;
  } else if (a.type == "point" || a.type == "spot") {
    const bool spot = a.type == "spot";
    // Point and spot lights share one class and one list and differ in kind; the two angle
    // attributes are read only for a spot.
    light = vitrel::MakeSmart<vitrel::LightObj>(spot ? vitrel::kLightSpot : vitrel::kLightPoint);
    if (Given(a.id)) light->SetId(TextInt(a.id.c_str()));
    if (spot && Given(a.angle)) light->SetConeAngle(TextFloat(a.angle.c_str()));
    if (spot && Given(a.angleAtt)) light->SetAngleAttenuation(TextFloat(a.angleAtt.c_str()));
    if (Given(a.lightLayerMask)) light->SetLayerMask(TextInt(a.lightLayerMask.c_str()));
    list = target_.pointSpotLights;
  } else {
    return false;
  }
  // The list keeps its own reference; a light whose id it holds is refused.
  if (list != nullptr) list->Add(light.Get());

  // The light may already be in its list, and the values below reach it there because both
  // references share one object. A refused light is filled in as well and released on return.
  double parts[kMaxComponents] = {};
  if (Given(a.dir) && SplitComponents(a.dir.c_str(), false, parts) >= kColorComponents) {
    light->SetDirection(static_cast<float>(parts[0]), static_cast<float>(parts[1]), static_cast<float>(parts[2]));
  }
  if (Given(a.color) && SplitComponents(a.color.c_str(), false, parts) >= kColorComponents) {
    light->SetColor(static_cast<float>(parts[0]) * kInverseColorByte, static_cast<float>(parts[1]) * kInverseColorByte,
                    static_cast<float>(parts[2]) * kInverseColorByte);
  }
  if (Given(a.energy)) light->SetIntensity(TextFloat(a.energy.c_str()));
  if (Given(a.pos) && SplitComponents(a.pos.c_str(), false, parts) >= kColorComponents) {
    double x = 0.0, y = 0.0, z = 0.0;
    // The components stay double up to this call: near 116 a float moves in steps of about
    // 0.0000076, too coarse for a fine position.
    veld::LonLatToP20(parts[0], parts[1], parts[2], kLightPositionLevel, x, y, z);
    light->SetWorldPosition(x, y, z);
  }
  if (Given(a.radius)) {
    // A radius that is not above 0 keeps the default range instead of
    // storing the reciprocal of 0 or of a negative range.
    const float radius = TextFloat(a.radius.c_str()) * vitrel::kSettingsWorldUnitsPerMetre;
    if (radius > 0.0f) light->SetRange(radius);
  }
  if (Given(a.att)) light->SetAttenuation(TextFloat(a.att.c_str()));
  if (Given(a.specular)) light->SetSpecular(TextFloat(a.specular.c_str()));
  return true;
}

int32_t EnvironmentSettingsWriter::ApplyEffect(const char* type, const char* prez, const char* bloom) {
  // Each type names the effect bits to clear and the value to return. Type 2, for instance, clears
  // the high bit and returns 0x410, which contains the low bit 0x400; type 4 and unknown types
  // clear nothing.
  const int32_t t = TextInt(type);
  uint32_t clear = 0;
  int32_t initEffect = kInitEffectOther;
  switch (t) {
    case 1:
      clear = kFeatureEffectLow | kFeatureEffectHigh;
      initEffect = kInitEffectType1;
      break;
    case 2:
      clear = kFeatureEffectHigh;
      initEffect = kInitEffectType2;
      break;
    case 3:
      clear = kFeatureEffectLow;
      initEffect = kInitEffectType3;
      break;
    case 4:
      initEffect = kInitEffectType4;
      break;
    default:
      break;
  }
  // Only a positive number turns bloom on, whereas the fog switches accept any number but 0.
  const bool bloomOn = TextInt(bloom) > 0;
  if (target_.featureWord != nullptr) {
    // Effect bits are only cleared here, not set, and other bits survive. With word 0xE00, type 2
    // and bloom "0", clearing 0x800 leaves 0x600, and removing bloom's 0x200 leaves 0x400.
    uint32_t word = *target_.featureWord & ~clear;
    word = bloomOn ? (word | kFeatureBloom) : (word & ~kFeatureBloom);
    *target_.featureWord = word;
  }
  SetBool(target_.states, vitrel::kBoolStatePreZ, TextInt(prez) > 0);
  SetBool(target_.states, kBoolStateBloom, bloomOn);
  return initEffect;
}

}  // namespace maco
