/*
 * Decodes a light style message with nanopb and spreads its content over the renderer, the view
 * tables and the style controller. Decode fills message_, and the other steps read from it.
 * ParseEnvironment writes the environment, shadow, sky, reflection, fog and image-based light
 * values to whichever targets are not null. ParseLightObj creates the lights, adds them to the
 * render lists and keeps them by id in lights_. BuildAllRecords then turns the effect styles into
 * style records; it needs the lights first, since BuildLevelStyle reads their layer masks from
 * lights_. usedPrimitiveKeys_ and usedLayers_ are shared by the effect styles, so the first style
 * to name a primitive or layer gets it.
 */
#include "map_base/core/light/light_style_pb_parser.h"

#include <math.h>
#include <pb_decode.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "map_base/core/light/light_style_constants.h"
#include "map_base/core/light/light_style_layers.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/core/style/light_style_controler.h"
#include "map_base/core/style/style_record.h"
#include "qtk/geo_converter.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/math/color.h"
#include "render/math/math.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/system/maco_render_helpers.h"

namespace maco {

namespace {

// Colours are packed as 0xAARRGGBB. Blue sits in the lowest byte and needs no shift, so FogColor
// passes 0 for it.
constexpr uint32_t kByteMask = 0xFFu;
constexpr uint32_t kRedShift = 16;
constexpr uint32_t kGreenShift = 8;
constexpr uint32_t kAlphaShift = 24;

// Components in the order r, g, b, a; the exposure loops rely on alpha being last and stop at
// index 2.
struct Rgba {
  float v[4];
};

float Byte(uint32_t argb, uint32_t shift) { return static_cast<float>((argb >> shift) & kByteMask); }

// Environment colours: bytes times 0.00392, r, g, b scaled by 2^exposure
// when an exposure is present and not near 0.
Rgba EnvironmentColor(const maco_light_ColorValue& c) {
  Rgba out;
  veld::ColorARGBToVector4f(c.argb, out.v);
  // Skipping a near-zero exposure changes nothing visible, as 2^0 is 1. A red byte of 200 gives
  // 0.784, and with exposure 1 it becomes 1.568, so results may exceed 1. Alpha is left unscaled.
  if (c.has_exposure && fabsf(c.exposure) > kLightStyleExposureEpsilon) {
    const float scale = powf(2.0f, c.exposure);
    for (int i = 0; i < 3; ++i) out.v[i] *= scale;
  }
  return out;
}

// Fog colours: bytes / 255, r, g, b scaled by 2^exposure (0 when absent)
// unless its magnitude is near 0.
void FogColor(const maco_light_ColorValue& c, float out[4]) {
  // 0x80FF4000 gives r 1.0, g 0.251, b 0 and a 0.502. An exposure of 1 then doubles r and g to 2.0
  // and 0.502, while alpha stays 0.502.
  out[0] = Byte(c.argb, kRedShift) / kLightStyleFogColorDivisor;
  out[1] = Byte(c.argb, kGreenShift) / kLightStyleFogColorDivisor;
  out[2] = Byte(c.argb, 0) / kLightStyleFogColorDivisor;
  out[3] = Byte(c.argb, kAlphaShift) / kLightStyleFogColorDivisor;
  const float exposure = c.has_exposure ? c.exposure : 0.0f;
  if (fabsf(exposure) > kLightStyleExposureEpsilon) {
    const float scale = powf(2.0f, exposure);
    for (int i = 0; i < 3; ++i) out[i] *= scale;
  }
}

// Light colours: r, g, b of the environment rule.
void LightColor(const maco_light_ColorValue& c, float out[3]) {
  const Rgba rgba = EnvironmentColor(c);
  for (int i = 0; i < 3; ++i) out[i] = rgba.v[i];
}

// Expects a unit quaternion, since nothing is normalised here. The elements are stored column by
// column: a quarter turn about z (z and w both 0.7071) gives m[1] = 1 and m[4] = -1, which takes
// the x axis to the y axis. The elements not written keep their identity values, so there is no
// translation.
vitrel::Matrix4x4f QuaternionToMatrix(const vitrel::Quaterniond& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  m.m[0] = static_cast<float>(1.0 - 2.0 * (y * y + z * z));
  m.m[1] = static_cast<float>(2.0 * (x * y + z * w));
  m.m[2] = static_cast<float>(2.0 * (x * z - y * w));
  m.m[4] = static_cast<float>(2.0 * (x * y - z * w));
  m.m[5] = static_cast<float>(1.0 - 2.0 * (x * x + z * z));
  m.m[6] = static_cast<float>(2.0 * (y * z + x * w));
  m.m[8] = static_cast<float>(2.0 * (x * z + y * w));
  m.m[9] = static_cast<float>(2.0 * (y * z - x * w));
  m.m[10] = static_cast<float>(1.0 - 2.0 * (x * x + y * y));
  return m;
}

// The fixed base of the radiance transform: the rotation about x by
// -1.5707964 radians multiplied by diag(-1, 1, -1, 1).
const vitrel::Matrix4x4f& RadianceBase() {
  // Computed once, on the first call, because it depends on constants alone.
  static const vitrel::Matrix4x4f base = [] {
    vitrel::Matrix4x4f flip = vitrel::Matrix4x4f::Identity();
    flip.m[0] = -1.0f;
    flip.m[10] = -1.0f;
    vitrel::Matrix4x4f out;
    vitrel::Matrix4x4f::Multiply(out, flip, vitrel::Matrix4x4f::RotationX(kRadianceBaseRotation));
    return out;
  }();
  return base;
}

// Pairwise exchange by minimum level: for each i, every later j with a
// smaller key is swapped into place i.
template <class T>
void SortByMinLevel(std::vector<T>* list) {
  // The minimum levels 5, 3, 1 become 3, 5, 1, then 1, 5, 3, and in the second pass 1, 3, 5. The
  // sort is not stable: entries with equal levels can change places when a smaller one is swapped
  // past them.
  for (size_t i = 0; i < list->size(); ++i) {
    for (size_t j = i + 1; j < list->size(); ++j) {
      if ((*list)[i].minLevel > (*list)[j].minLevel) std::swap((*list)[i], (*list)[j]);
    }
  }
}

// Expects lo not to exceed hi; with the range 0 to 1, 1.4 becomes 1 and -0.2 becomes 0.
float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Level -3 becomes 0 and level 30 becomes 22, so a result always fits the int16_t and uint16_t
// casts in BuildRecords.
int32_t ClampLevel(int32_t level) { return std::min(std::max(level, kLightStyleLowestLevel), kLightStyleHighestLevel); }

// For a value of zero or more, the group takes the upper 32 bits and the value the lower 32, so
// equal values in different groups stay apart. Group 1 with value 5 gives 0x100000005.
uint64_t PrimitiveKey(int32_t group, int32_t value) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(group)) << 32) |
         static_cast<uint64_t>(static_cast<int64_t>(value));
}

}  // namespace

// The message starts zeroed because Decode releases the old content before reading: pb_release
// must find null pointers and zero counts the first time.
LightStylePBParser::LightStylePBParser() : message_(std::make_unique<maco_light_LightStyle>()) {
  *message_ = maco_light_LightStyle_init_zero;
}

LightStylePBParser::~LightStylePBParser() {
  lights_.clear();
  usedPrimitiveKeys_.clear();
  usedLayers_.clear();
  // The unique_ptr frees just the message struct. Strings and arrays that nanopb allocated for it
  // have to be released here, while the struct still exists.
  FreeMessage();
}

void LightStylePBParser::FreeMessage() {
  // pb_release walks the pointer fields and frees them, so it must run before the struct is
  // zeroed, or the pointers would be lost. Zeroing afterwards also resets plain values and
  // presence flags, and lets this method run again without harm.
  pb_release(maco_light_LightStyle_fields, message_.get());
  *message_ = maco_light_LightStyle_init_zero;
  decoded_ = false;
}

bool LightStylePBParser::Decode(const uint8_t* data, int32_t length) {
  // Rejected input leaves the previous message and decoded_ as they were, unlike a failed decode,
  // which drops both.
  if (data == nullptr || length <= 0) return false;
  // Releases the previous message first, so that decoding again does not leak its allocations. The
  // lights and the sets of used keys and layers are not touched here.
  FreeMessage();
  pb_istream_t stream = pb_istream_from_buffer(data, static_cast<size_t>(length));
  // A failure can leave some fields filled in, so the message is emptied again and later steps do
  // not see half of it.
  if (!pb_decode(&stream, maco_light_LightStyle_fields, message_.get())) {
    FreeMessage();
    return false;
  }
  decoded_ = true;
  return true;
}

// The pointer is borrowed: lights_ holds the reference, so it must not be kept beyond the parser
// or a replacement of that id. An unknown id gives null.
vitrel::LightObj* LightStylePBParser::FindLight(int32_t id) const {
  auto it = lights_.find(id);
  return it != lights_.end() ? it->second.Get() : nullptr;
}

namespace {

// 1. The environment block (SetValues marks it changed).
void ApplyEnvironmentBlock(const maco_light_LightEnvironment& env, vitrel::EnvironmentParam* environment) {
  // Starts from the current values, so block fields that are not assigned below survive the
  // SetValues call.
  vitrel::EnvParamBlockData block = environment->GetValues();
  const Rgba ambient = EnvironmentColor(env.ambient_color);
  const Rgba bg = EnvironmentColor(env.bg_color);
  for (int i = 0; i < 4; ++i) {
    block.ambient_light_color[i] = ambient.v[i];
    block.bg_color[i] = bg.v[i];
  }
  // The message has one energy figure per colour; it is repeated over r, g and b, and the fourth
  // component is fixed.
  for (int i = 0; i < 3; ++i) {
    block.ambient_energy[i] = env.ambient_energy;
    block.bg_energy[i] = env.bg_energy;
  }
  block.ambient_energy[3] = kLightStyleEnergyW;
  block.bg_energy[3] = kLightStyleEnergyW;
  block.reflection_multiplier = env.reflection_multiplier;
  block.use_radiance_map = env.ibl_enable ? 1.0f : 0.0f;
  environment->SetValues(block);
}

// 3. Shadows.
void ApplyShadowSettings(const maco_light_LightEnvironment& env, vitrel::PipelineSettings& settings) {
  // These three values are passed on without a presence check. The two distances are constants;
  // the message's own shadow_distance goes to the state machine in ApplySkyStates instead.
  settings.SetShadowMapSize(env.shadow_mapsize);
  settings.SetShadowDepthBias(env.shadow_depthbias);
  settings.SetShadowNormalBias(env.shadow_normalbias);
  settings.SetShadowDistances(kLightStyleCascadeNear, kLightStyleCascadeFar);
}

// 5, 6. Sky and shadow distance states.
void ApplySkyStates(const maco_light_LightEnvironment& env, vitrel::StateMachine* states) {
  states->SetBool(kStateSkyEnabled, env.sky_enable);
  // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295 and fails the
  // test. A rejected type leaves the three type states unchanged.
  const uint32_t skyType = static_cast<uint32_t>(env.sky_type);
  if (skyType <= kLightStyleMaxSkyType) {
    // All three states are written, so the previously selected type is switched off: type 1 sets
    // 62 to true and 61 and 63 to false.
    states->SetBool(kStateSkyType0, skyType == 0);
    states->SetBool(kStateSkyType1, skyType == 1);
    states->SetBool(kStateSkyType2, skyType == 2);
  }
  if (env.has_shadow_distance) states->SetFloat(kStateShadowDistance, env.shadow_distance);
}

// 7. Plane reflection values (the reflection setters keep the light
// stages' copies).
void ApplyReflectionSettings(const maco_light_LightEnvironment& env, vitrel::PipelineSettings& settings) {
  // A missing value is set to its default rather than skipped, so nothing from an earlier style
  // lingers in the settings. The default distances are already in world units, hence only the
  // message's values are multiplied.
  settings.SetReflectionDistance(env.has_reflection_distance ? env.reflection_distance * kLightStyleMetresToWorld
                                                             : kLightStyleReflectionDistance);
  settings.SetReflectionStrength(env.has_reflection_min_percent ? env.reflection_min_percent
                                                                : kLightStyleReflectionStrength);
  settings.SetReflectionHeightRange(env.has_reflection_height ? env.reflection_height * kLightStyleMetresToWorld
                                                              : kLightStyleReflectionHeight);
  // Without a value there is no finite limit, so infinity is passed.
  settings.SetFragmentLightDistance(
      env.has_fragment_light_distance ? env.fragment_light_distance * kLightStyleMetresToWorld : INFINITY);
  settings.SetReflectionExponent(env.has_reflection_p4 ? env.reflection_p4 : kLightStyleReflectionExponent);
  settings.SetReflectionBlurMode(env.has_reflection_p5 ? env.reflection_p5 : kLightStyleReflectionBlurMode);
  settings.SetReflectionResolutionScale(env.has_reflection_p6 ? env.reflection_p6
                                                              : kLightStyleReflectionResolutionScale);
  settings.SetReflectionBlurRadius(env.has_reflection_p7 ? env.reflection_p7 : kLightStyleReflectionBlurRadius);
  // The four fade values are taken together or not at all; x to w go to indices 0 to 3.
  if (env.has_reflection_p8) {
    const float fade[4] = {env.reflection_p8.x, env.reflection_p8.y, env.reflection_p8.z, env.reflection_p8.w};
    settings.SetReflectionFadeParameters(fade);
  } else {
    settings.SetReflectionFadeParameters(kLightStyleReflectionFade);
  }
}

// One fog parameter set: the values it has, clamped where they have a
// range, heights in world units.
FogParamRecord FogRecordOf(const maco_light_FogParam& p) {
  // A field missing from the message keeps the initial value of FogParamRecord.
  FogParamRecord r;
  if (p.has_fog_color) FogColor(p.fog_color, r.fog_color);
  if (p.has_sun_color) FogColor(p.sun_color, r.sun_color);
  if (p.has_depth_enable) r.depth_enable = p.depth_enable;
  // Begin and end are clamped separately to 0 to 1, so 1.3 becomes 1. Their order relative to each
  // other is not enforced.
  if (p.has_depth_begin) r.depth_begin = Clamp(p.depth_begin, kLightStyleDepthMin, kLightStyleDepthMax);
  if (p.has_depth_end) r.depth_end = Clamp(p.depth_end, kLightStyleDepthMin, kLightStyleDepthMax);
  if (p.has_depth_density) r.depth_density = p.depth_density;
  if (p.has_depth_curve) r.depth_curve = p.depth_curve;
  if (p.has_transmit_enable) r.transmit_enable = p.transmit_enable;
  if (p.has_transmit_curve) r.transmit_curve = p.transmit_curve;
  if (p.has_height_enable) r.height_enable = p.height_enable;
  // Heights arrive in metres and are stored in world units; pitches and levels are stored as they
  // come.
  if (p.has_height_min) r.height_min = p.height_min * kLightStyleMetresToWorld;
  if (p.has_height_max) r.height_max = p.height_max * kLightStyleMetresToWorld;
  if (p.has_height_curve) r.height_curve = p.height_curve;
  if (p.has_minPitch) r.minPitch = p.minPitch;
  if (p.has_maxPitch) r.maxPitch = p.maxPitch;
  if (p.has_minLevel) r.minLevel = p.minLevel;
  if (p.has_maxLevel) r.maxLevel = p.maxLevel;
  return r;
}

// 8 to 12. The fixed plane fog lists, the fog type and the fog parameter
// sets, every list in ascending minimum level; `owner` is the parser, for
// the log lines. Built apart and handed to the view's tables whole, which
// publish the fog type for readers on other threads.
FogSettings ParseFogSettings(const maco_light_LightEnvironment& env, const void* owner) {
  FogSettings fog;
  // Each of the keys 0 to 3 gets two entries, one for levels 0 to 19 and one for 20 to 23.
  for (const PlaneFogRow& row : kPlaneFogRows) {
    fog.planeFogParams[row.key].push_back(PlaneFogEntry{row.paramA, row.paramB, row.kind, row.minLevel, row.maxLevel});
  }
  // The presence of the field triggers the copy; its value is not read. Lists 4 and 5 then hold
  // the same two entries as lists 0 and 2. This has to follow the loop above, which fills the
  // sources.
  if (env.has_plane_fog_copy) {
    const std::vector<PlaneFogEntry> first = fog.planeFogParams[kPlaneFogCopyFirstSource];
    const std::vector<PlaneFogEntry> second = fog.planeFogParams[kPlaneFogCopySecondSource];
    std::vector<PlaneFogEntry>& firstTarget = fog.planeFogParams[kPlaneFogCopyFirstTarget];
    firstTarget.insert(firstTarget.end(), first.begin(), first.end());
    std::vector<PlaneFogEntry>& secondTarget = fog.planeFogParams[kPlaneFogCopySecondTarget];
    secondTarget.insert(secondTarget.end(), second.begin(), second.end());
  }
  // 10. The fog type.
  fog.fogType = (env.has_fog_type && env.fog_type >= kLightStyleMinFogType && env.fog_type <= kLightStyleMaxFogType)
                    ? env.fog_type
                    : 0;
  VITREL_LOGI(kLightStyleLogTagFog, "[this=%p]fogType:%d fogCount :%i", owner, fog.fogType,
              static_cast<int>(env.fog_params_count));
  // 11. The fog parameter sets.
  for (pb_size_t i = 0; i < env.fog_params_count; ++i) {
    const maco_light_FogParam& p = env.fog_params[i];
    // The fog time selects the list: 5 stays 5, while 6 or a missing time goes to list 1. Several
    // sets may share a list, and their level ranges tell them apart.
    const int32_t key = (p.has_fogTime && p.fogTime <= kLightStyleMaxFogTime) ? p.fogTime : kLightStyleDefaultFogTime;
    const FogParamRecord r = FogRecordOf(p);
    fog.fogLists[key].push_back(r);
    VITREL_LOGI(kLightStyleLogTagFog,
                "[this=%p]fogParam fogTime:%i, fog_color:(%f, %f, %f, %f), sun_color:(%f, %f, %f, %f), "
                "depth_enable:%i, depth_begin:%f, depth_end:%f, depth_density:%f, depth_curve:%f, "
                "transmit_enable:%i, transmit_curve:%f, height_enable:%i, height_min:%f, height_max:%f, "
                "height_curve:%f, minPitch:%f, maxPitch:%f, minLevel:%f, maxLevel:%f",
                owner, key, r.fog_color[0], r.fog_color[1], r.fog_color[2], r.fog_color[3], r.sun_color[0],
                r.sun_color[1], r.sun_color[2], r.sun_color[3], r.depth_enable ? 1 : 0, r.depth_begin, r.depth_end,
                r.depth_density, r.depth_curve, r.transmit_enable ? 1 : 0, r.transmit_curve, r.height_enable ? 1 : 0,
                r.height_min, r.height_max, r.height_curve, r.minPitch, r.maxPitch, r.minLevel, r.maxLevel);
  }
  // 12. Every list in ascending minimum level.
  for (auto& entry : fog.fogLists) SortByMinLevel(&entry.second);
  // Sorting waits until the lists are complete, because entries are appended in message order. The
  // copied plane fog lists are covered as well.
  for (auto& entry : fog.planeFogParams) SortByMinLevel(&entry.second);
  return fog;
}

// 13, 14. The radiance transform and the spherical harmonics of the
// image-based light.
void ApplyRadianceSettings(const maco_light_LightEnvironment& env, vitrel::IblShParameters* ibl) {
  // 13. The radiance transform.
  double angles[3] = {0.0, 0.0, 0.0};
  // Angles arrive in degrees, so 90 becomes about 1.5708. Without a rotation they stay zero.
  if (env.has_ibl_rotation) {
    angles[0] = env.ibl_rotation.x * kLightStyleDegToRad;
    angles[1] = env.ibl_rotation.y * kLightStyleDegToRad;
    angles[2] = env.ibl_rotation.z * kLightStyleDegToRad;
  }
  const vitrel::Matrix4x4f rotation = QuaternionToMatrix(QuaternionFromEuler(angles[0], angles[1], angles[2]));
  vitrel::Matrix4x4f inverse = rotation;
  vitrel::Matrix4x4f::Invert(inverse, rotation);
  vitrel::Matrix4x4f transform;
  // The inverse of the message's rotation is combined with the fixed base, so changing the order
  // of the two factors would change the result whenever the rotation is not zero.
  vitrel::Matrix4x4f::Multiply(transform, RadianceBase(), inverse);
  ibl->SetRotation(transform.m);
  // 14. Spherical harmonics: exactly nine values, else reset.
  if (env.ibl_sh_count == kLightStyleShCount) {
    // The count is checked first because the setter gets a bare array without a length. Eight or
    // ten values are treated like none, and the reset keeps coefficients of an earlier style from
    // staying in use.
    ibl->SetShCoefficients(env.ibl_sh);
  } else {
    ibl->ResetShCoefficients();
  }
}

// 15. The shadow-split table.
std::vector<PssmConfig> ShadowSplitsOf(const maco_light_LightEnvironment& env) {
  // One entry per message entry, in the same order. Fields that are missing keep the initial
  // values of PssmConfig.
  std::vector<PssmConfig> splits(env.pssm_configs_count);
  for (pb_size_t i = 0; i < env.pssm_configs_count; ++i) {
    const maco_light_PssmConfig& c = env.pssm_configs[i];
    if (c.has_first_level) splits[i].firstLevel = c.first_level;
    if (c.has_last_level) splits[i].lastLevel = c.last_level;
    // A count outside the accepted list is ignored without failing the entry: 4 is taken, while 3
    // leaves the initial count in place.
    if (c.has_pssmCount &&
        std::find(std::begin(kPssmCounts), std::end(kPssmCounts), c.pssmCount) != std::end(kPssmCounts)) {
      splits[i].pssmCount = c.pssmCount;
    }
    if (c.has_weights) {
      splits[i].weights[0] = c.weights.x;
      splits[i].weights[1] = c.weights.y;
      splits[i].weights[2] = c.weights.z;
      splits[i].weights[3] = c.weights.w;
    }
  }
  return splits;
}

}  // namespace

// Every target is optional, and a null one skips just its own part. decoded_ is not checked: on an
// empty message the presence flags are false and the counts zero, so defaults are written where
// they exist. The result is true in all cases.
bool LightStylePBParser::ParseEnvironment(const LightStyleTargets& targets) {
  const maco_light_LightEnvironment& env = message_->environment;
  const LightConfigTarget& render = targets.render;
  if (render.environment != nullptr) ApplyEnvironmentBlock(env, render.environment);
  // 2. The second environment block.
  if (targets.secondEnvironment != nullptr) {
    // The changed flag is raised even if the value is the same as before.
    targets.secondEnvironment->first = env.has_env_scale ? env.env_scale : kLightStyleEnvScale;
    targets.secondEnvironment->changed = 1;
  }
  if (render.settings != nullptr) ApplyShadowSettings(env, *render.settings);
  // 4. Image-based light.
  if (render.ibl != nullptr) render.ibl->SetAmbientContribution(env.ibl_ambient_contrib);
  if (render.states != nullptr) ApplySkyStates(env, render.states);
  if (render.settings != nullptr) ApplyReflectionSettings(env, *render.settings);

  CoreUserParameter* params = targets.params;
  VITREL_LOGI(kLightStyleLogTagFog, "[this=%p]planeFogParams is fixed in code!!!", static_cast<void*>(this));
  // The fog tables are built completely before they are handed over, so the view's tables receive
  // finished, sorted lists. Without params the fog part of the message is not parsed at all.
  if (params != nullptr) params->GetViewTables().SetFogSettings(ParseFogSettings(env, this));
  if (render.ibl != nullptr) ApplyRadianceSettings(env, render.ibl);

  const std::vector<PssmConfig> splits = ShadowSplitsOf(env);
  VITREL_LOGI(kLightStyleLogTagFog, "[this=%p]pssmConfigCount :%i", static_cast<void*>(this),
              static_cast<int>(env.pssm_configs_count));
  // This is set even when the message has no splits; the empty table then takes the place of an
  // earlier one.
  if (params != nullptr) params->GetViewTables().SetShadowSplits(splits);
  return true;
}

// Returns false at the first light of an unknown type. Lights handled before it remain in the
// render lists and in lights_, so a caller that gets false has a partial set. The render lists are
// not cleared here, just the angle table.
bool LightStylePBParser::ParseLightObj(const LightStyleTargets& targets) {
  if (targets.params != nullptr) targets.params->GetViewTables().GetLightAngleTable().clear();
  const LightConfigTarget& render = targets.render;
  for (pb_size_t i = 0; i < message_->lights_count; ++i) {
    const maco_light_LightObj& obj = message_->lights[i];
    const char* type = obj.type != nullptr ? obj.type : "";
    vitrel::SmartPtr<vitrel::LightObj> light;
    vitrel::LightList* list = nullptr;
    float color[3];
    LightColor(obj.color, color);
    // The flag must be both present and true; it is used for the directional, point and spot cases
    // below.
    const bool world = obj.has_world_position && obj.world_position;
    if (strcmp(type, kLightTypeDirectional) == 0) {
      const bool isMain = obj.has_main && obj.main;
      auto* directional = new vitrel::DirectionalLightObj(isMain);
      // The smart pointer takes over the new object at once; the raw pointer is kept to reach the
      // methods of the directional type.
      light = vitrel::SmartPtr<vitrel::LightObj>::Adopt(directional);
      directional->SetShadowFactor(isMain ? kLightMainWeight : kLightOtherWeight);
      directional->SetId(obj.id);
      directional->SetIntensity(obj.energy);
      if (obj.has_att) directional->SetAttenuation(obj.att);
      // Shadow colour and shadow type are read for a main light alone; on other directional lights
      // these fields are ignored.
      if (isMain) {
        if (obj.has_shadow_color) {
          float shadow[3];
          LightColor(obj.shadow_color, shadow);
          directional->SetShadowColor(shadow[0], shadow[1], shadow[2]);
        }
        if (obj.has_shadow_type) {
          directional->SetShadowType(obj.shadow_type);
          VITREL_LOGI(kLightStyleLogTagStyle, "[this=%p]shadow_type has set:%i", static_cast<void*>(this),
                      obj.shadow_type);
        } else {
          VITREL_LOGI(kLightStyleLogTagStyle, "[this=%p]shadow_type do not has set, use default!",
                      static_cast<void*>(this));
        }
      }
      if (world) directional->SetWorldFlag(true);
      // has_has_angles is the presence flag of the message field has_angles, whose own value is
      // tested next. The angles are stored in radians under the light's id if both are there, so
      // 90 degrees is stored as 1.5708. The direction below is set either way.
      if (obj.has_has_angles && obj.has_angles && obj.has_angle_a && obj.has_angle_b && targets.params != nullptr) {
        targets.params->GetViewTables().GetLightAngleTable()[obj.id] =
            std::make_pair(static_cast<float>(obj.angle_a * kLightStyleDegToRad),
                           static_cast<float>(obj.angle_b * kLightStyleDegToRad));
      }
      directional->SetDirection(obj.dir.x, obj.dir.y, obj.dir.z);
      directional->SetColor(color[0], color[1], color[2]);
      list = render.directionalLights;
    } else if (strcmp(type, kLightTypePoint) == 0 || strcmp(type, kLightTypeSpot) == 0) {
      // Point and spot lights share this branch; cone angle, angle attenuation and direction apply
      // to spots alone.
      const bool spot = strcmp(type, kLightTypeSpot) == 0;
      light = vitrel::SmartPtr<vitrel::LightObj>::Adopt(
          new vitrel::LightObj(spot ? vitrel::kLightSpot : vitrel::kLightPoint));
      light->SetId(obj.id);
      if (spot) light->SetConeAngle(obj.angle);
      // A missing or non-positive radius keeps the light's default range.
      if (obj.has_radius && obj.radius > 0.0f) light->SetRange(obj.radius * kLightStyleMetresToWorld);
      light->SetIntensity(obj.energy);
      if (obj.has_specular) light->SetSpecular(obj.specular);
      if (spot && obj.has_angle_att) light->SetAngleAttenuation(obj.angle_att);
      if (obj.has_att) light->SetAttenuation(obj.att);
      if (world) light->SetWorldFlag(true);
      if (spot) light->SetDirection(obj.dir.x, obj.dir.y, obj.dir.z);
      light->SetColor(color[0], color[1], color[2]);
      // A point light with the world flag uses its position as given. Otherwise the position is
      // read as longitude, latitude and height and converted to coordinates at
      // kLightPositionLevel; this includes spot lights that carry the flag.
      if (world && !spot) {
        light->SetWorldPosition(obj.pos.x, obj.pos.y, obj.pos.z);
      } else {
        double x = 0.0, y = 0.0, z = 0.0;
        veld::LonLatToP20(obj.pos.x, obj.pos.y, obj.pos.z, kLightPositionLevel, x, y, z);
        light->SetWorldPosition(x, y, z);
      }
      list = render.pointSpotLights;
    } else {
      return false;
    }
    // The default bit comes from the light's place in the message, not from its id: light 0 gets
    // 1, light 3 gets 8, and light 32 gets 1 again and so shares a bit with light 0. The unsigned
    // 1 keeps the shift valid for bit 31.
    const uint32_t mask = obj.has_light_layer_mask ? obj.light_layer_mask : (1u << (i % kLightMaskBits));
    light->SetLayerMask(static_cast<int32_t>(mask));
    // With a null list the light is not added for rendering, yet it is still kept below so that
    // level styles can find it.
    if (list != nullptr) list->Add(light.Get());
    // Two lights with the same id both go into the list, but lights_ keeps the later one, and
    // FindLight returns that.
    lights_[obj.id] = light;
  }
  return true;
}

void LightStylePBParser::BuildAllRecords(LightStyleControler* controller) {
  if (controller == nullptr) return;
  // Old records go before new ones are added. With a null controller nothing is built, and no keys
  // or layers are marked as used.
  controller->Clear();
  for (pb_size_t i = 0; i < message_->effect_styles_count; ++i) BuildRecords(message_->effect_styles[i], controller);
}

void LightStylePBParser::BuildRecords(const maco_light_Effect_Style& style, LightStyleControler* controller) {
  if (controller == nullptr) return;
  std::vector<vitrel::SmartPtr<StyleRecord>> records;
  // 1. One record per primitive key entry, registered for its new keys.
  for (pb_size_t p = 0; p < style.primitives_count; ++p) {
    const maco_light_PrimitiveStyleKeys& entry = style.primitives[p];
    std::vector<uint64_t> keys;
    for (pb_size_t v = 0; v < entry.values_count; ++v) {
      const uint64_t key = PrimitiveKey(entry.group, entry.values[v]);
      // insert reports whether the key was new, so the test and the claim are one step. A key that
      // an earlier entry took stays with that entry's record and is just logged here.
      if (usedPrimitiveKeys_.insert(key).second) {
        keys.push_back(key);
      } else {
        VITREL_LOGW(kLightStyleLogTagStyle, "[this=%p]Invalid PB Light Styles: Do not set primitive cross styles.",
                    static_cast<void*>(this));
      }
    }
    auto record = vitrel::MakeSmart<StyleRecord>();
    record->SetType(kLightStyleRecordType);
    // The record is registered while still empty; its level range and styles are set further down
    // on the same object. An entry whose keys were all taken still gets a record, with an empty
    // key list.
    controller->AddRecordForPrimitives(keys, record.Get());
    records.push_back(record);
  }
  // 2. The layer record.
  if (records.empty()) {
    auto record = vitrel::MakeSmart<StyleRecord>();
    record->SetType(kLightStyleRecordType);
    records.push_back(record);
  }
  StyleRecord* layerRecord = records.front().Get();
  // 3. Layer names, each once per message.
  for (pb_size_t l = 0; l < style.layers_count; ++l) {
    const std::string name = style.layers[l] != nullptr ? style.layers[l] : "";
    // The name is claimed before it is looked up, so repeating an unknown name is logged as well.
    // A repeat within the same style is skipped just like one from another style.
    if (!usedLayers_.insert(name).second) {
      VITREL_LOGW(kLightStyleLogTagStyle, "[this=%p]Invalid PB Light Styles: Do not set layer cross styles.",
                  static_cast<void*>(this));
      continue;
    }
    const int32_t index = FindLightStyleLayer(name);
    if (index < 0) continue;
    // All kinds of the layer point to the one layer record: "model" registers it for 78 and then
    // for 80.
    for (int32_t kind : GetLightStyleLayerKinds(index)) controller->AddRecordForKind(kind, layerRecord);
  }
  // 4. The level range of the records. Level entries are clamped to the
  // levels a record holds; an entry whose first level lies above its last
  // is passed over.
  int32_t first = kLightStyleRangeStartMin;
  // The range starts inverted, 20 down to 3. If no level entry is usable it stays that way, with
  // the minimum above the maximum.
  int32_t last = kLightStyleRangeStartMax;
  for (pb_size_t e = 0; e < style.levels_count; ++e) {
    const int32_t lo = ClampLevel(style.levels[e].minLevel);
    const int32_t hi = ClampLevel(style.levels[e].maxLevel);
    // Clamping comes first, so 25 to 30 is not dropped but becomes 22 to 22. The loop that adds
    // the styles repeats this test, so a skipped entry neither widens the range nor adds styles.
    if (lo > hi) continue;
    // Entries 5 to 10 and 12 to 18 give 5 to 18. A single entry 21 to 22 gives 20 to 22, because
    // the starting 20 is the smaller value; likewise 0 to 1 gives 0 to 3.
    first = std::min(first, lo);
    last = std::max(last, hi);
  }
  for (auto& record : records) {
    record->SetMinLevel(static_cast<int16_t>(first));
    record->SetMaxLevel(static_cast<int16_t>(last));
  }
  // 5. A fresh style per level and record.
  for (pb_size_t e = 0; e < style.levels_count; ++e) {
    const maco_light_EffectStyleLevel& level = style.levels[e];
    const int32_t lo = ClampLevel(level.minLevel);
    const int32_t hi = ClampLevel(level.maxLevel);
    if (lo > hi) continue;
    // Where entries overlap, the earlier one wins: after 3 to 8, an entry 6 to 12 adds styles for
    // 9 to 12 only.
    for (int32_t z = lo; z <= hi; ++z) {
      for (auto& record : records) {
        // A level that already has its style would refuse the new one.
        if (record->GetStyle(static_cast<uint16_t>(z)) != nullptr) continue;
        // Built anew for each level and record, so no two of them share a style object and
        // changing one leaves the others alone.
        vitrel::SmartPtr<LightShadowStyle> built = BuildLevelStyle(level);
        record->AddStyle(static_cast<uint16_t>(z), built.Get());
      }
    }
  }
}

vitrel::SmartPtr<LightShadowStyle> LightStylePBParser::BuildLevelStyle(const maco_light_EffectStyleLevel& level) {
  // Values missing from the message are not set, so the style keeps its own initial ones.
  auto style = vitrel::MakeSmart<LightShadowStyle>();
  if (level.has_environment) style->SetEnvironment(level.environment);
  if (level.has_shadowProduce) style->SetShadowProduce(level.shadowProduce);
  if (level.has_shadowRecive) style->SetShadowReceive(level.shadowRecive);
  if (level.has_reflectionProduce) style->SetReflectionProduce(level.reflectionProduce);
  if (level.has_reflectionRecive) style->SetReflectionReceive(level.reflectionRecive);
  if (level.has_ssaoProduce) style->SetAoProduce(level.ssaoProduce);
  if (level.has_ssaoRecive) style->SetAoReceive(level.ssaoRecive);
  if (level.has_metallic) style->SetMetallic(level.metallic);
  if (level.has_roughness) style->SetRoughness(level.roughness);
  if (level.has_reflectionIntensity) style->SetReflectionIntensity(level.reflectionIntensity);
  if (level.has_reflectionHeight) style->SetReflectionHeight(level.reflectionHeight);
  if (level.has_light_value) style->SetSecondFactor(level.light_value);
  if (level.has_int_value) style->SetExtraValue(level.int_value);
  // The initial colours are dropped only if the message brings some. Both lists grow together,
  // with exposure 0 for a colour without one, so the same index in each belongs to the same
  // colour.
  if (level.colors_count > 0) {
    style->GetColorList().clear();
    style->GetExposureList().clear();
    for (pb_size_t c = 0; c < level.colors_count; ++c) {
      style->GetColorList().push_back(level.colors[c].argb);
      style->GetExposureList().push_back(level.colors[c].has_exposure ? level.colors[c].exposure : 0.0f);
    }
  }
  uint32_t mask = 0;
  // A mask given in the message wins, and the light ids are then ignored. Otherwise the masks of
  // the named lights are combined: masks 1 and 4 give 5. Unknown ids add nothing.
  if (level.has_lightLayerMask) {
    mask = level.lightLayerMask;
  } else {
    for (pb_size_t k = 0; k < level.lightIds_count; ++k) {
      const vitrel::LightObj* light = FindLight(level.lightIds[k]);
      if (light != nullptr) mask |= static_cast<uint32_t>(light->GetLayerMask());
    }
  }
  style->SetLightLayerMask(static_cast<int32_t>(mask));
  // Goes over all lights and not just the named ones, so a light that shares a mask bit adds its
  // kind too. With a mask of 0 no kind is added.
  for (const auto& entry : lights_) {
    if ((static_cast<uint32_t>(entry.second->GetLayerMask()) & mask) != 0) style->AddLightKind(entry.second->GetKind());
  }
  for (pb_size_t m = 0; m < level.materials_count; ++m) {
    const maco_light_LevelMaterialEntry& e = level.materials[m];
    LightShadowMaterial material;
    material.flag = e.flag ? 1 : 0;
    material.values[0] = e.value_a;
    material.values[1] = e.value_b;
    material.values[2] = e.value_c;
    material.values[3] = e.value_d;
    // The four values before this one are copied without a presence check; this last one falls
    // back to 1.
    material.last = e.has_value_e ? e.value_e : kLightStyleMaterialDefaultLast;
    style->GetMaterialList().push_back(material);
  }
  return style;
}

}  // namespace maco
