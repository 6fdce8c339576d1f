// The post-processing step of the runtime state: the feature profile's
// post-processing record becomes the view's PostProcessSettings (value
// state 25), which is applied to the render pipeline every frame.
#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/state/runtime_state_ids.h"
#include "map_base/core/state/state_constants.h"
#include "map_base/core/state/state_controler.h"
#include "map_base/core/state/state_log.h"
#include "map_base/core/state/state_math.h"
#include "render/base/state_machine.h"

namespace maco {

namespace {

using vitrel::StateMachine;
using namespace state_rules;  // NOLINT(build/namespaces)

// The entry of a zoom-ranged table whose range (upper - span .. upper)
// holds `level`; ranges must start above 0.
template <typename T>
const T* FindRangeEntry(const FeaturePostProcess::RangeTable<T>& table, int32_t level) {
  // The table is ordered by the upper bound, and each value starts with the span below it.
  // lower_bound skips ranges ending under the level; the walk goes on because a nearer range may
  // start too high. For level 16, upper 17 with span 0 covers 17 alone and is passed over, while
  // upper 18 with span 3 covers 15 to 18 and matches. Where ranges overlap, the one with the
  // smallest upper bound wins.
  for (auto it = table.lower_bound(level); it != table.end(); ++it) {
    const int32_t lower = it->first - it->second.first;
    // As the lower bound must be above 0 and not above the level, level 0 never matches. A
    // non-finite zoom is turned into level 0 by the callers and therefore finds no entry.
    if (lower > 0 && lower <= level && level <= it->first && it->second.second != nullptr) {
      // The table keeps ownership; the raw pointer is meant for immediate use while the profile is
      // alive.
      return it->second.second.get();
    }
  }
  return nullptr;
}

// N is deduced from both arguments, so a size mismatch between record and settings fails to
// compile.
template <size_t N>
void CopyArray(float (&out)[N], const std::array<float, N>& in) {
  for (size_t i = 0; i < N; ++i) out[i] = in[i];
}

// Guards the raw copy: kind, size and data pointer must all match before the bytes are taken as
// settings. On failure the output is left untouched, so the caller's default-constructed settings
// stay in force.
bool ReadSettings(const vitrel::Value& value, PostProcessSettings* out) {
  if (value.GetKind() != kPostProcessSettingsValueKind || value.GetSize() != sizeof(PostProcessSettings) ||
      value.Data() == nullptr) {
    return false;
  }
  memcpy(out, value.Data(), sizeof(PostProcessSettings));
  return true;
}

}  // namespace

// Splits the work in two: the settings are rebuilt when something they depend on has changed, but
// they are applied on each call that has a pipeline, since the SSAO decision and the
// colour-grading hand-shake depend on state outside the settings.
void StateControler::UpdatePostProcessEffect() {
  RuntimePipeline* pipeline = m_host->GetPipeline();
  if (pipeline == nullptr) return;
  StateMachine* s = m_host->GetStates();
  const bool frozen = s->GetBool(vitrel::kBoolStateNoDispatch);
  const float zoom = s->GetFloat(kFloatStateStyleZoom);
  // Profiles are chosen by whole zoom level, so 16.2 and 16.9 count as the same key. The finite
  // check is needed because converting NaN or infinity to an integer is undefined.
  const int32_t tzoom = isfinite(zoom) ? static_cast<int32_t>(zoom) : 0;
  // The keys are compared here but not written. A key of -1 forces a rebuild on its own, even if
  // the current value happened to be -1 as well.
  const bool changed = m_keyModeStateTime != s->GetInt(vitrel::kIntStateMapModeTimeState) || m_keyZoom != tzoom ||
                       m_keyProfileLoads != s->GetInt(vitrel::kIntStateFeatureProfileLoads) ||
                       m_keyNoDispatch != (frozen ? 1 : 0) || m_keyModeStateTime == -1 || m_keyZoom == -1 ||
                       m_keyProfileLoads == -1 || m_keyNoDispatch == -1;
  // While dispatch is frozen, the stored settings are kept and applied again without a rebuild,
  // whatever else changes.
  if (!frozen && changed) {
    PostProcessSettings settings;
    RebuildPostProcessSettings(&settings);
    vitrel::Value value;
    // Stored as tagged raw bytes; ReadSettings checks the same kind and size, so the two must be
    // changed together.
    value.SetBytes(&settings, sizeof settings, kPostProcessSettingsValueKind);
    s->SetValue(vitrel::kValueStatePostProcessSettings, value);
  }

  PostProcessSettings settings;
  // Reads the stored value back even after a rebuild, so both paths apply what the state holds.
  // The result is ignored on purpose-neutral grounds: a failed read leaves the defaults in
  // settings.
  ReadSettings(s->GetValue(vitrel::kValueStatePostProcessSettings), &settings);
  ApplyPostProcessSettings(pipeline, settings);
}

// Starts from default settings and overlays what the matching profile provides. It also has
// effects outside the output: the exposure gain state, the pipeline's SSAO parameters and the
// post-processing block in the tables.
void StateControler::RebuildPostProcessSettings(PostProcessSettings* out) {
  StateMachine* s = m_host->GetStates();
  PostProcessSettings& r = *out;
  // The reset comes first so that fields the profile doesn't supply hold defaults and nothing left
  // over from the caller.
  r = PostProcessSettings();
  const float zoom = s->GetFloat(kFloatStateStyleZoom);
  const int32_t level = isfinite(zoom) ? static_cast<int32_t>(zoom) : 0;

  const FeaturePostProcess* profile = nullptr;
  if (const FeatureContainerMap* profiles = m_host->GetFeatureProfiles()) {
    FeatureRecord* record =
        profiles->FindRecord(kFeatureTypePostProcess, static_cast<uint32_t>(s->GetInt(vitrel::kIntStateMapMode)),
                             static_cast<uint32_t>(s->GetInt(vitrel::kIntStateMapState)),
                             static_cast<uint32_t>(s->GetInt(vitrel::kIntStateMapTime)), level);
    // The type is checked before the downcast, because static_cast would not notice a record of
    // another kind.
    if (record != nullptr && record->GetType() == kFeatureTypePostProcess) {
      profile = static_cast<const FeaturePostProcess*>(record);
    }
  }

  if (profile != nullptr) {
    // Exposure is in powers of two: 1 gives a gain of 2, -1 gives 0.5. Without HDR the gain is a
    // neutral 1. If there is no profile at all, the gain state is not touched.
    s->SetFloat(vitrel::kFloatStateExposureGain, profile->hdr != 0 ? exp2f(profile->exposure) : 1.0f);
    r.hdr = profile->hdr;
    r.linearSpace = profile->linearSpace;
    r.fxaa = profile->fxaa;
    // HDR switches pick on even if the profile leaves it off.
    r.pick = (profile->hdr != 0 || profile->pick != 0) ? 1 : 0;
    r.m_ditheringEnable = profile->dithering;

    if (const FeaturePostProcess::BloomEntry* bloom = FindRangeEntry(profile->bloom, level)) {
      r.m_sceneBloom = bloom->m_sceneBloom;
      r.m_customBloom = bloom->m_customBloom;
      r.m_intensityBloom = bloom->m_intensityBloom;
      r.m_thresholdBloom = bloom->m_thresholdBloom;
      r.m_softKneeBloom = bloom->m_softKneeBloom;
      r.m_diffutionBloom = bloom->m_diffutionBloom;
      CopyArray(r.tintColor, bloom->tintColor);
    }
    // The profile has no separate switch read here: finding an entry for this level is what turns
    // colour adjustment on.
    if (const FeaturePostProcess::ColorGradingEntry* grading = FindRangeEntry(profile->colorGrading, level)) {
      r.m_colorAdjustment = 1;
      r.m_postExposure = grading->m_postExposure;
      r.m_temperature = grading->m_temperature;
      r.m_tint = grading->m_tint;
      CopyArray(r.m_colorFilter, grading->m_colorFilter);
      CopyArray(r.m_hueSatCon, grading->m_hueSatCon);
      CopyArray(r.red, grading->red);
      CopyArray(r.green, grading->green);
      CopyArray(r.blue, grading->blue);
      CopyArray(r.m_lift, grading->m_lift);
      CopyArray(r.m_invGamma, grading->m_invGamma);
      CopyArray(r.m_gain, grading->m_gain);
    }
    r.ssao = 0;
    // SSAO needs the high performance grade and an entry for the level. The flag travels in the
    // settings, while the parameters go straight to the pipeline; whether it really runs is
    // decided later in ApplyPostProcessSettings.
    if (s->GetInt(vitrel::kIntStatePerfGrade) == kPerfGradeHigh) {
      if (const FeaturePostProcess::SSAOParam* ssao = FindRangeEntry(profile->ssao, level)) {
        r.ssao = 1;
        UpdateSSAOParam(*ssao);
      }
    }
  }

  MACO_STATE_LOG(
      "[this=%p]PostProcessSettings hdr=%d, linearSpace=%d, fxaa=%d, pick=%d, m_sceneBloom=%d, m_customBloom=%d, "
      "m_intensityBloom=%f, m_thresholdBloom=%f, m_softKneeBloom=%f, m_diffutionBloom=%f, tintColor=[%f,%f,%f,%f], "
      "m_colorAdjustment=%d, m_postExposure=%f, m_temperature=%f, m_tint=%f, m_ditheringEnable=%d, "
      "m_colorFilter=[%f,%f,%f], m_hueSatCon=[%f,%f,%f], red=[%f,%f,%f], green=[%f,%f,%f], blue=[%f,%f,%f], "
      "m_lift=[%f,%f,%f,%f], m_invGamma=[%f,%f,%f,%f],m_gain=[%f,%f,%f,%f]",
      static_cast<void*>(this), r.hdr, r.linearSpace, r.fxaa, r.pick, r.m_sceneBloom, r.m_customBloom,
      r.m_intensityBloom, r.m_thresholdBloom, r.m_softKneeBloom, r.m_diffutionBloom, r.tintColor[0], r.tintColor[1],
      r.tintColor[2], r.tintColor[3], static_cast<int>(r.m_colorAdjustment), r.m_postExposure, r.m_temperature,
      r.m_tint, r.m_ditheringEnable, r.m_colorFilter[0], r.m_colorFilter[1], r.m_colorFilter[2], r.m_hueSatCon[0],
      r.m_hueSatCon[1], r.m_hueSatCon[2], r.red[0], r.red[1], r.red[2], r.green[0], r.green[1], r.green[2], r.blue[0],
      r.blue[1], r.blue[2], r.m_lift[0], r.m_lift[1], r.m_lift[2], r.m_lift[3], r.m_invGamma[0], r.m_invGamma[1],
      r.m_invGamma[2], r.m_invGamma[3], r.m_gain[0], r.m_gain[1], r.m_gain[2], r.m_gain[3]);

  // The static_assert protects the copy from running past the destination. Without a profile, the
  // block and its flag stay as they were.
  if (profile != nullptr) {
    RuntimeStateTables& tables = m_host->GetTables();
    static_assert(FeaturePostProcess::kBlockValues == kPostProcessBlockFloats, "the block sizes agree");
    std::copy(profile->block.begin(), profile->block.end(), tables.postProcessBlock);
    tables.hasPostProcessBlock = true;
  }
}

// These parameters are not part of PostProcessSettings, so they reach the pipeline during a
// rebuild and are not sent again on each apply.
void StateControler::UpdateSSAOParam(const FeaturePostProcess::SSAOParam& param) {
  RuntimePipeline* pipeline = m_host->GetPipeline();
  if (pipeline == nullptr) return;
  SsaoValues v;
  for (int i = 0; i < 3; ++i) v.values[i] = param.values[i];
  v.fourth = param.fourth;
  v.second = param.second;
  v.quality = param.qualityLevel;
  v.levelValues[0] = param.levelValues[0];
  v.levelValues[1] = param.levelValues[1];
  v.flag = param.flag != 0;
  v.last = param.last;
  pipeline->SetSsao(v);
  MACO_STATE_LOG("[this=%p]SSAOParam %f,%f,%f,%f,%d,%d,%f,%f,%d,%f", static_cast<void*>(this), v.values[0], v.values[1],
                 v.values[2], v.fourth, v.second, v.quality, v.levelValues[0], v.levelValues[1], v.flag ? 1 : 0,
                 v.last);
}

// Pushes the settings to the pipeline, then settles what depends on live state: the colour-grading
// hand-shake, dither textures, the SSAO feature bit and the redraw request. The settings are
// remembered at the end for the next comparison.
void StateControler::ApplyPostProcessSettings(RuntimePipeline* p, const PostProcessSettings& r) {
  StateMachine* s = m_host->GetStates();
  const int32_t grade = s->GetInt(vitrel::kIntStatePerfGrade);
  // A grade that is neither high nor middle falls to the low mode, unknown values included.
  p->SetModeValue(grade == kPerfGradeHigh ? kPipelineModeHigh
                                          : (grade == kPerfGradeMiddle ? kPipelineModeMiddle : kPipelineModeLow));
  p->SetGraphicsFlags(r.hdr != 0, r.linearSpace != 0);
  // With pick off the distance is FLT_MAX, the largest float, in place of kPickDistance.
  p->SetPick(r.pick != 0, r.pick != 0 ? kPickDistance : FLT_MAX);
  p->SetFxaa(r.fxaa != 0);
  p->SetToneMapping(r.hdr != 0, r.m_postExposure);
  p->SetColorSpace(r.linearSpace != 0);

  ColorGradingValues grading;
  grading.enable = r.m_colorAdjustment != 0;
  grading.temperature = r.m_temperature;
  grading.tint = r.m_tint;
  // The sizes are taken from the destination, so each settings array must be at least as large as
  // its counterpart here.
  memcpy(grading.colorFilter, r.m_colorFilter, sizeof grading.colorFilter);
  memcpy(grading.hueSatCon, r.m_hueSatCon, sizeof grading.hueSatCon);
  memcpy(grading.red, r.red, sizeof grading.red);
  memcpy(grading.green, r.green, sizeof grading.green);
  memcpy(grading.blue, r.blue, sizeof grading.blue);
  memcpy(grading.lift, r.m_lift, sizeof grading.lift);
  memcpy(grading.invGamma, r.m_invGamma, sizeof grading.invGamma);
  memcpy(grading.gain, r.m_gain, sizeof grading.gain);
  p->SetColorGrading(grading);

  // Colour-grading hand-shake with the host.
  const bool request = s->GetBool(vitrel::kBoolStateColorGradingRequest);
  // Two-step exchange. While the host requests and grading is pending, the hand-shake flag is
  // raised. Once the request is withdrawn with the flag still up, grading is marked pending again
  // and the flag drops. The other combinations change nothing, so each step happens once per
  // request.
  if (request && p->IsColorGradingPending()) {
    s->SetBool(vitrel::kBoolStateColorGradingHandshake, true);
  } else if (!request && s->GetBool(vitrel::kBoolStateColorGradingHandshake)) {
    p->MarkColorGradingPending();
    s->SetBool(vitrel::kBoolStateColorGradingHandshake, false);
  }

  UpdateDithering(p, r.m_ditheringEnable != 0);

  BloomValues bloom;
  bloom.sceneBloom = r.m_sceneBloom != 0;
  bloom.customBloom = r.m_customBloom != 0;
  bloom.intensity = r.m_intensityBloom;
  bloom.further = kBloomFurther;
  bloom.threshold = r.m_thresholdBloom;
  bloom.softKnee = r.m_softKneeBloom;
  bloom.diffusion = r.m_diffutionBloom;
  memcpy(bloom.tint, r.tintColor, sizeof bloom.tint);
  p->SetBloom(bloom);
  if (p->IsColorGradingForced()) p->EnableColorGrading();

  // All five conditions must hold: tilted camera, SSAO switch, centre rate under the high-flight
  // limit, the settings' flag and a render effect other than none. They are evaluated on each
  // apply, so tilting the camera takes effect without a rebuild.
  const bool ssao = s->GetBool(kBoolCameraTilted) && s->GetBool(vitrel::kBoolStateSsaoSwitch) &&
                    s->GetFloat(vitrel::kFloatStateCenterRate) < kSsaoHighFlight && r.ssao != 0 &&
                    s->GetInt(kIntStateRenderEffect) != kRenderEffectNoneValue;
  const uint32_t word = p->GetRequestedFeatures();
  // Changes the SSAO bit alone; other requested features, such as shadows, must survive this
  // write.
  p->SetRequestedFeatures(ssao ? (word | kPipelineBitSsao) : (word & ~kPipelineBitSsao));
  // UpdateUnifiedState reads this flag to decide whether to compute the SSAO ratios.
  s->SetBool(vitrel::kBoolStateSsaoRunning, ssao);

  const PostProcessSettings& c = m_cachedSettings;
  // Compared with the previously applied settings. The diffusion is a float and gets a tolerance,
  // so rounding noise doesn't keep asking for redraws.
  if (r.hdr != c.hdr || r.pick != c.pick || r.m_sceneBloom != c.m_sceneBloom || r.m_customBloom != c.m_customBloom ||
      fabsf(r.m_diffutionBloom - c.m_diffutionBloom) > kBloomDiffusionEpsilon) {
    m_host->RequestRedraw(kRedrawUntilStopped);
  }
  // Must follow the comparison above; assigned earlier, it would make the two always equal and no
  // redraw would be requested.
  m_cachedSettings = r;
}

// Loads the dither textures lazily, and as a group as long as they are merely pending.
void StateControler::UpdateDithering(RuntimePipeline* p, bool enable) {
  p->SetDitherEnable(enable);
  // The empty list takes the textures away from the pipeline, so switching dithering on later
  // requests them anew.
  if (!enable) {
    p->SetDitherTextures({});
    return;
  }
  // Avoids requesting the textures on each frame once a set is in place.
  if (p->HasDitherTextures()) return;
  std::vector<vitrel::RefCounted*> textures;
  for (int32_t i = 0; i < kDitherTextureCount; ++i) {
    vitrel::RefCounted* texture = nullptr;
    const int32_t status = m_host->RequestDitherTexture(kDitherFirstTexture + i, &texture);
    // Three outcomes: a ready texture is collected; a pending one drops those collected so far, so
    // no partial set is installed while loading; a failure ends the loop but keeps the earlier
    // ones. If the third fails for good, the first two are still set.
    if (status == kTextureReady && texture != nullptr) {
      textures.push_back(texture);
      continue;
    }
    if (status >= 0 && status < kTextureReady) {
      // Not ready yet: ask again next frame.
      textures.clear();
    }
    break;
  }
  if (!textures.empty()) p->SetDitherTextures(textures);
}

}  // namespace maco
