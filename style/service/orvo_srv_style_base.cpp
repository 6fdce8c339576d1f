/*
 * Chooses the style files for a map mode, time and state, loads them and posts them to the view as
 * style records. File names come from skin configuration slots: the static base name tries the
 * custom theme slot and then the default one, while other lookups use the slot of the runtime
 * theme. A mode switch compares old and new file names, stops the style load tasks, loads base and
 * light styles, and then accepts tasks again. Loading a base style can itself decide the runtime
 * theme, which refreshes the static style name and the material. Cloud updates enter separately
 * and reload just the resources that the last map state uses.
 */
#include "style/service/orvo_srv_style_base.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "render/base/log.h"
#include "style/framework/default_style_set.h"
#include "style/framework/map_style_controler_impl.h"

using namespace style_service;

namespace style_service {

namespace {

constexpr const char* kTag = "style";
constexpr const char* kDefaultTheme = "f_standard";
// Resource keys are searched for inside this name; a key that is part of it sends ReloadResource
// to the built-in base style.
constexpr const char* kTotalStyleName = "style_0_25";
constexpr const char* kHighStyleInfix = "_sh";
// Render framework change: the runtime theme changed.
constexpr int32_t kRenderChangeTheme = 56;

// Suffixes of the light style file by level.
constexpr const char* kLightSuffixes[kLightLevelMax + 1] = {"", "_m", "_l"};

// An empty part is refused because std::string::find would report it at position 0 of any text,
// and an empty key would then match every style.
bool Contains(const std::string& text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string::npos;
}

// The animation switch of the skin entry of `ms` in `slot` into the user
// parameters' style flags (cleared when there is no entry).
void UpdateAnimationSwitch(StyleSkinSlots* skin, uint32_t slot, const MapModeState& ms, IStyleServiceHost* host) {
  bool on = false;
  const bool present = skin->FindAnimationSwitch(slot, ms, &on);
  host->SetAnimationSwitch(present && on, present);
}

}  // namespace

const char* DefaultThemeId() { return kDefaultTheme; }

// Out-of-range levels are clamped so that the table index stays valid: -3 gives the empty suffix,
// 1 gives "_m".
const char* LightLevelSuffix(int32_t level) {
  const int32_t clamped = std::max(0, std::min(level, kLightLevelMax));
  return kLightSuffixes[clamped];
}

// The suffix goes before the last underscore, so "a_sh_3" with "_m" becomes "a_sh_m_3". A name
// without an underscore gets it at the end, and a null or empty suffix leaves the name as it is.
std::string InsertLightSuffix(const std::string& name, const char* suffix) {
  if (suffix == nullptr || *suffix == '\0') return name;
  const size_t underscore = name.rfind('_');
  if (underscore == std::string::npos) return name + suffix;
  return name.substr(0, underscore) + suffix + name.substr(underscore);
}

// The key is built from the type and the three mode values alone. Neither file name nor theme
// takes part, so entries of different themes would share a key; SetStyleByMapModeInner clears the
// cache on a theme change for that reason.
uint64_t StyleCacheKey(int32_t type, const MapModeState& ms) {
  return CMapStyleControlerImpl::MakeStyleCacheKey(type, ms.mapMode, ms.mapTime, ms.mapState);
}

}  // namespace style_service

// The custom style part keeps a reference to this object and the skin loader captures its address,
// so both depend on the object staying where it was built.
COrvoSrvStyleBase::COrvoSrvStyleBase(IStyleServiceHost* host, int32_t engineId)
    : m_host(host),
      m_engineId(engineId),
      m_custom(*this, host, engineId),
      m_skin([this](const std::string& name, int8_t theme, uint8_t** buffer) {
        // The loader takes the theme by pointer and may write to it, so it gets a local copy; what
        // it writes there does not reach the skin slots.
        int8_t selection = theme;
        return loadIconAndStyleByNameImpl(kCloudMain, name, kAssetSkinConfig, buffer, nullptr, &selection);
      }) {
  // The other methods use the host without a null check, so a service without one stops here.
  if (m_host == nullptr) {
    VITREL_LOGE(kTag, "[this=%p]style service without a view", static_cast<void*>(this));
    abort();
  }
}

COrvoSrvStyleBase::~COrvoSrvStyleBase() {}

// ---------------------------------------------------------------- choice

bool COrvoSrvStyleBase::FindStyleFileName(int32_t mode, int32_t time, int32_t state, int32_t styleType, uint32_t slot,
                                          std::string* name) {
  *name = m_skin.GetConfig()->FindStyleFileName(slot, mode, time, state, styleType);
  // The output is overwritten in any case, so after a false result it holds an empty string and
  // not an earlier value.
  return !name->empty();
}

bool COrvoSrvStyleBase::SetConfigTable(const std::string& name) {
  if (!m_skin.LoadConfigTable(name, m_theme.IsCustomTheme() ? 1 : 0)) {
    VITREL_LOGE(kTag, "[this=%p]load config fail %s", static_cast<void*>(this), name.c_str());
    return false;
  }
  return true;
}

// Looks in the runtime theme's slot and may change the caller's state. Callers that still need the
// original state pass a copy.
std::string COrvoSrvStyleBase::GetStyleName(MapModeState& ms, int32_t styleType, bool second) {
  const uint32_t slot = m_theme.RuntimeSlot(second);
  std::string name;
  FindStyleFileName(ms.mapMode, ms.mapTime, ms.mapState, styleType, slot, &name);
  // The name is returned as found, even if empty, for the second slot and for a base style while
  // the runtime state is 1. Other types with no entry go on to the fallback.
  if ((styleType == kStyleTypeBase && m_theme.GetRuntimeState() == 1) || second || !name.empty()) return name;
  name.clear();
  // The fallback is the base style of state 0, whatever type was asked for. A light style missing
  // for [2, 0, 5] yields the base file of [2, 0, 0], and the state is reset to match the returned
  // name.
  FindStyleFileName(ms.mapMode, ms.mapTime, 0, kStyleTypeBase, slot, &name);
  ms.mapState = 0;
  VITREL_LOGW(kTag,
              "[this=%p][engineid=%d]GetStyleName: can't find this static style file: [%d, %d, %d], default style=%s",
              static_cast<void*>(this), m_engineId, ms.mapMode, ms.mapTime, ms.mapState, name.c_str());
  return name;
}

// Works from the selected theme, not the runtime one: a custom theme's own entry wins, and a
// missing entry falls through to the default slot. The caller's state is never changed, unlike in
// GetStyleName.
std::string COrvoSrvStyleBase::GetStaticStyleName(const MapModeState& ms) {
  std::string name;
  if (m_theme.IsCustomTheme()) {
    m_skin.EnsureSlot(kSkinSlotCustomTheme);
    if (FindStyleFileName(ms.mapMode, ms.mapTime, ms.mapState, kStyleTypeBase, kSkinSlotCustomTheme, &name) &&
        !name.empty()) {
      return name;
    }
    name.clear();
  }
  m_skin.EnsureSlot(kSkinSlotDefault);
  FindStyleFileName(ms.mapMode, ms.mapTime, ms.mapState, kStyleTypeBase, kSkinSlotDefault, &name);
  return name;
}

// There is no fallback here: without a high style entry the result is empty, and SetStyleDataInner
// then treats the light as unavailable. The level is read at each call, so a changed level takes
// effect at the next load.
std::string COrvoSrvStyleBase::GetLightStyleFileName(const MapModeState& ms) {
  std::string name;
  const uint32_t slot = m_theme.RuntimeSlot(false);
  if (!FindStyleFileName(ms.mapMode, ms.mapTime, ms.mapState, kStyleTypeHigh, slot, &name) || name.empty()) {
    return std::string();
  }
  return InsertLightSuffix(name, LightLevelSuffix(m_host->GetIntParam(kParamHighStyleLevel)));
}

// Remembers the base file of the standard mode at time 0 and state 0 as the reference that
// isStiMapMode compares other modes with. It has to be refreshed when the runtime slot changes.
void COrvoSrvStyleBase::RefreshStaticStyleName(uint32_t slot) {
  std::string name;
  FindStyleFileName(kMapModeStandard, 0, 0, kStyleTypeBase, slot, &name);
  m_skin.SetStaticStyleName(name);
}

// With kParamStaticByName off, the mode alone decides. With it on, the standard mode counts at
// once in two states, and any other combination counts when its base file is the remembered static
// file, so a different mode can be static too.
bool COrvoSrvStyleBase::isStiMapMode(const MapModeState& ms) {
  if (!m_host->GetBoolParam(kParamStaticByName)) return ms.mapMode == kMapModeStandard;
  if (ms.mapMode == kMapModeStandard && (ms.mapState == 0 || ms.mapState == kMapStateStaticAlt)) return true;
  const std::string& staticName = m_skin.GetStaticStyleName();
  if (staticName.empty()) return false;
  std::string name;
  const uint32_t slot = m_theme.RuntimeSlot(false);
  if (!FindStyleFileName(ms.mapMode, ms.mapTime, ms.mapState, kStyleTypeBase, slot, &name) || name.empty()) {
    VITREL_LOGW(kTag, "[this=%p][engineid=%d]style not found, mapMode:%d mapTime:%d mapState:%d.",
                static_cast<void*>(this), m_engineId, ms.mapMode, ms.mapTime, ms.mapState);
    return false;
  }
  return name == staticName;
}

// ---------------------------------------------------------------- apply

bool COrvoSrvStyleBase::setStyleData(MapModeState ms, bool updateAnimation, MapModeState* /*unused*/) {
  bool mapLight = false;
  // The render effect's own light value takes precedence; the map light parameter is read only
  // when the view has none.
  if (!m_host->GetRenderEffectLight(&mapLight)) mapLight = m_host->GetBoolParam(kParamMapLight);
  const bool dynamicLight = m_host->GetBoolParam(kParamDynamicLight);
  // Passing true for changeState makes the base style load even with the light on, and the base
  // result is what comes back.
  const bool result = SetStyleDataInner(ms, mapLight && dynamicLight, true);
  VITREL_LOGI(kTag, "[this=%p][engineid=%d]MapLight status = %d, DynamicLight status = %d, style load = %d",
              static_cast<void*>(this), m_engineId, mapLight ? 1 : 0, dynamicLight ? 1 : 0, result ? 1 : 0);
  if (updateAnimation) UpdateAnimationSwitch(&m_skin, m_theme.RuntimeSlot(false), ms, m_host);
  return result;
}

bool COrvoSrvStyleBase::ApplyStyleOfType(int32_t type, const std::string& name, const MapModeState& ms) {
  if (name.empty()) return false;
  // A cache miss is no failure: the style is then loaded from its file.
  if (m_host->IsStyleCacheEnabled() && SetBaseStyleCacheData(name, type, ms)) return true;
  return SetBaseStyleData(name, type, false);
}

// With changeState set, the base style loads and the result is the base's. With the light on and
// changeState clear, the base stays as it is and the result is that of the light style. With the
// light off, the base always loads.
bool COrvoSrvStyleBase::SetStyleDataInner(MapModeState& ms, bool lightOpen, bool changeState) {
  const bool needBase = !lightOpen || changeState;
  bool r5 = false;
  bool r2 = false;
  const std::string baseName = GetStaticStyleName(ms);
  if (needBase) r5 = ApplyStyleOfType(kStyleTypeBase, baseName, ms);
  bool ok = false;
  std::string lightFile;
  if (lightOpen) {
    // When this parameter is set, the high style file is not loaded but the light style below is
    // still applied.
    if (m_host->GetBoolParam(kParamSkipLightFile)) {
      ok = true;
    } else {
      lightFile = GetLightStyleFileName(ms);
      ok = !lightFile.empty() && SetBaseStyleData(lightFile, kStyleTypeHigh, false);
    }
    // This reads as: the high style is ready, and the base either loaded or was not asked to
    // change. A failed base on a state change therefore keeps the light style from being applied
    // over it.
    if (!(!r5 && changeState) && ok) {
      // GetStyleName may reset the state to 0, so it works on a copy. The same copy then forms the
      // cache key, which keeps the key in line with the file chosen.
      MapModeState lightState = ms;
      r2 = ApplyStyleOfType(kStyleTypeLight, GetStyleName(lightState, kStyleTypeLight, false), lightState);
      ok = true;
    }
  }
  m_host->SetLightFlag(ok);
  bool hasEffectFlag = false;
  bool effectLight = false;
  hasEffectFlag = m_host->GetRenderEffectLight(&effectLight);
  // Switching the effect off always goes through; switching it on is left out when the view
  // already has a light value of its own.
  if (!ok || !hasEffectFlag) m_host->SetSceneRenderEffect(ok);
  VITREL_LOGI(kTag,
              "[this=%p][engineid=%d]lightOpen[%d], changeState[%d], mapMode[%d-%d-%d], style[%s][%d], "
              "hightStyle[%s][%d]",
              static_cast<void*>(this), m_engineId, lightOpen ? 1 : 0, changeState ? 1 : 0, ms.mapMode, ms.mapTime,
              ms.mapState, baseName.c_str(), r5 ? 1 : 0, lightFile.c_str(), ok ? 1 : 0);
  return needBase ? r5 : r2;
}

// Posts a record that carries the cache key and no style bytes. The name is used for the log only.
// False means that the caller has to load the file.
bool COrvoSrvStyleBase::SetBaseStyleCacheData(const std::string& name, int32_t styleType, const MapModeState& ms) {
  if (!m_host->IsStyleCacheEnabled()) return false;
  const uint64_t key = StyleCacheKey(styleType, ms);
  uint8_t theme = kThemeUndecided;
  if (!m_host->FindCachedStyle(key, &theme)) return false;
  StyleDataRecord record;
  record.sceneId = 0;
  record.styleType = styleType;
  record.fromCache = 1;
  record.cacheKey = key;
  m_host->PostStyleData(std::move(record));
  // A cached base style skips the loader that would otherwise report the theme, so the theme
  // stored with the entry decides the runtime theme instead.
  if (styleType == kStyleTypeBase && theme != kThemeUndecided) SetRuntimeThemeState(theme == 1, false);
  VITREL_LOGI(kTag, "[this=%p]styleName = %s, cacheKey = %llu", static_cast<void*>(this), name.c_str(),
              static_cast<unsigned long long>(key));
  return true;
}

// Loads a style file and posts it, and also lets a base style decide the runtime theme. The buffer
// returned by the loader belongs to this method and is freed on both paths.
bool COrvoSrvStyleBase::SetBaseStyleData(const std::string& name, int32_t styleType, bool skipUnchanged) {
  int8_t theme = kThemeAuto;
  uint8_t* buffer = nullptr;
  uint64_t version = 0;
  const int32_t size = loadIconAndStyleByName(kCloudMain, name, kAssetStyleFile, &buffer, &version, &theme);
  if (size <= 0 || buffer == nullptr) {
    free(buffer);
    VITREL_LOGE(kTag, "[this=%p]engine=%d, styleName=%s, dataSize=%d", static_cast<void*>(this), m_engineId,
                name.c_str(), size);
    return false;
  }
  if (styleType == kStyleTypeBase) {
    // The loader reports through theme where the data came from; if the value is still kThemeAuto,
    // the runtime theme is left alone. The decision comes before the post, so a material reload it
    // causes is posted ahead of the style.
    if (theme != kThemeAuto) SetRuntimeThemeState(theme == 1, false);
    m_theme.NoteBaseStyleLoaded();
  }
  // The old version must be read before it is replaced, or the comparison below would always find
  // them equal.
  const uint64_t old = m_host->GetStyleVersion(styleType);
  m_host->SetStyleVersion(styleType, version);
  // With skipUnchanged, a file of version 7 over a stored version 7 is not posted again, yet the
  // method still returns true because the style is available.
  if (!(skipUnchanged && version == old)) {
    PostStyleData(buffer, size, 0, styleType, version, Djb2Hash(name.c_str()));
  }
  m_host->SetStaticRuntimeCustomFlag(styleType, theme);
  free(buffer);
  return true;
}

void COrvoSrvStyleBase::PostBusinessStyleData(const uint8_t* buffer, int32_t length, int32_t value,
                                              const std::string& path) {
  // A negative length would turn into a huge size in the vector's range, so it is dropped together
  // with null and empty input.
  if (buffer == nullptr || length <= 0) return;
  m_host->PostStyleBuffer(std::vector<uint8_t>(buffer, buffer + length), value, path);
}

void COrvoSrvStyleBase::PostStyleData(const uint8_t* buffer, int32_t length, int32_t sceneId, int32_t styleType,
                                      uint64_t version, uint32_t nameHash) {
  if (buffer == nullptr || length <= 0) return;
  StyleDataRecord record;
  record.sceneId = sceneId;
  record.styleType = styleType;
  record.nameHash = nameHash;
  record.version = version;
  // The bytes are copied into the record, so the caller can free its buffer as soon as this
  // returns.
  record.data.assign(buffer, buffer + length);
  m_host->PostStyleData(std::move(record));
}

// ---------------------------------------------------------------- switch

bool COrvoSrvStyleBase::SetStyleByMapModeInner(const SetMapModeState& sms, bool isForceClear, bool changeTheme) {
  const MapModeState& now = sms.state;
  MapModeState last;
  const bool hasLast = m_host->GetLastModeState(&last);
  VITREL_LOGI(kTag, "[this=%p]set engineId=%d, [%d, %d, %d], fadeOut=%d, isForceClear=%d, changeTheme=%d",
              static_cast<void*>(this), m_engineId, now.mapMode, now.mapTime, now.mapState, sms.fadeOut,
              isForceClear ? 1 : 0, changeTheme ? 1 : 0);
  // File names are compared besides the states, because two states can share one file and one
  // state can get another file after a theme change.
  const std::string nowName = GetStaticStyleName(now);
  const std::string lastName = hasLast ? GetStaticStyleName(last) : std::string();
  if (nowName.empty()) {
    VITREL_LOGE(kTag, "[this=%p]cur style name null=[%d, %d, %d], engine=%d", static_cast<void*>(this), now.mapMode,
                now.mapTime, now.mapState, m_engineId);
    return false;
  }
  if (lastName.empty()) {
    VITREL_LOGE(kTag, "[this=%p]last style name null=[%d, %d, %d], engine=%d", static_cast<void*>(this), last.mapMode,
                last.mapTime, last.mapState, m_engineId);
  }
  const bool changed = lastName.empty() || nowName != lastName;
  const bool force = isForceClear || sms.force != 0;
  // Leaves early only if state and file are both the same and nothing forces the switch. Going
  // from [0, 0, 0] to [0, 0, 3] with a shared file continues, but skips the style load and still
  // updates the traffic resource and night time.
  if (!force && hasLast && now.mapMode == last.mapMode && now.mapState == last.mapState &&
      now.mapTime == last.mapTime && !changed) {
    VITREL_LOGI(kTag, "[this=%p]isSame=[%d, %d, %d], %s", static_cast<void*>(this), now.mapMode, now.mapTime,
                now.mapState, nowName.c_str());
    return false;
  }
  // Has to be evaluated before the load: setStyleData may change the runtime slot and the static
  // style name, and the old state would then be judged by the new theme.
  const bool wasStatic = hasLast && isStiMapMode(last);

  // Style load tasks stay stopped until AcceptTaskCategory below. There is no return in between,
  // and a new one would have to accept the category first.
  m_host->StopTaskCategory(kTaskCategoryStyleLoad);
  m_host->PurgeStyleManagers();
  if (changeTheme && m_host->IsStyleCacheEnabled()) m_host->ClearStyleCache();
  m_host->SetLastModeState(now);

  if (force || changed) {
    m_host->ResetLoadStates();
    // The animation switch is not updated here, since it is set once further down, also for
    // switches that load nothing.
    if (!setStyleData(now, false, nullptr)) {
      VITREL_LOGE(kTag, "[this=%p]engine=%d, new:[%d, %d, %d], styleName=%s, styleTime=%llu, old:[%d, %d, %d]",
                  static_cast<void*>(this), m_engineId, now.mapMode, now.mapTime, now.mapState, nowName.c_str(),
                  static_cast<unsigned long long>(m_host->GetStyleVersion(kStyleTypeBase)), last.mapMode, last.mapTime,
                  last.mapState);
      // A failed load is tried once more with state 0, so [2, 1, 5] falls back to [2, 1, 0]. The
      // stored last state remains the requested one.
      MapModeState retry = now;
      retry.mapState = 0;
      setStyleData(retry, false, nullptr);
    }
    m_host->SetBoolParam(kParamStyleSwitched, true);
  }

  // Evaluated again after the load, with the slot and static name that the new style settled on.
  const bool isStatic = isStiMapMode(now);
  if (isStatic != wasStatic) m_host->NotifyMapEvent(kMapEventStaticMode, isStatic ? 1 : 0);
  // Runs on entering, leaving and staying in static mode, whereas the event above is sent only
  // when the mode flips.
  if ((wasStatic || isStatic) && m_host->HasStaticStyleRecord()) {
    m_host->ChangeMode(false, true);
    m_host->SetBoolParam(kParamStaticMode, isStatic);
    m_host->RequireRenderFrames(kRenderFramesStatic);
  }
  m_host->PostNightTime(now.mapTime == kMapTimeNight);
  SetTmcResourceName(now);
  if (force || changed) m_host->ChangeMode(isForceClear, true);
  m_host->AcceptTaskCategory(kTaskCategoryStyleLoad);
  UpdateAnimationSwitch(&m_skin, m_theme.RuntimeSlot(false), now, m_host);
  if (now.mapMode == kMapModeNavigation && (now.mapState == 0 || now.mapState == kMapStateStaticAlt)) {
    m_host->ApplyStyleRuleGroup();
  }
  m_host->RequireRender(kRenderReasonStyleSwitch);
  return true;
}

// Does nothing while the map light is off or the light styles are already in the wanted state, so
// repeated calls cost no reload.
void COrvoSrvStyleBase::SetDynamicLight(bool on) {
  if (!m_host->GetBoolParam(kParamMapLight)) return;
  if (m_host->GetBoolParam(kParamLightStylesActive) == on) return;
  MapModeState current;
  m_host->GetLastModeState(&current);
  m_host->StopTaskCategory(kTaskCategoryStyleLoad);
  m_host->PurgeStyleManagers();
  // With changeState false, switching on adds the light styles over the present base, and
  // switching off loads the base style again.
  SetStyleDataInner(current, on, false);
  m_host->ChangeMode(false, false);
  m_host->AcceptTaskCategory(kTaskCategoryStyleLoad);
  m_host->RequireRenderFrames(0);
}

void COrvoSrvStyleBase::SetThemeState(bool customTheme, int32_t themeHash) {
  // Only the two custom slots are cleared, as their contents depend on the theme; the default slot
  // keeps its configuration.
  if (m_theme.SetTheme(customTheme, themeHash)) {
    m_skin.GetConfig()->ClearConfig(kSkinSlotCustomTheme);
    m_skin.GetConfig()->ClearConfig(kSkinSlotCustomStyleCustom);
  }
}

// Two checks come before the costly part: the decision must be taken up by the theme state, and
// the theme id's hash must be accepted. The theme id is passed to the host even if the second
// check stops the rest.
void COrvoSrvStyleBase::SetRuntimeThemeState(bool custom, bool reloadAll) {
  if (!m_theme.DecideRuntime(custom)) return;
  const std::string themeId = custom ? m_host->GetCurrentThemeId() : std::string(kDefaultTheme);
  m_host->SetRuntimeThemeId(themeId);
  if (!m_theme.TakeRuntimeHash(Djb2Hash(themeId.c_str()))) return;
  RefreshStaticStyleName(m_theme.RuntimeSlot(false));
  // Comes after the state and hash are settled because the material is prepared with both of them.
  ReloadStyleMaterial(false);
  m_host->NotifyRenderChange(kRenderChangeTheme);
  // The style load paths pass false here, as they are already applying a style; OnThemeLightParam
  // passes true to announce the change.
  if (reloadAll) m_host->NotifyStyleChanged();
}

void COrvoSrvStyleBase::OnThemeLightParam(bool value) {
  bool custom = false;
  if (m_theme.TakeLightParam(value, &custom)) SetRuntimeThemeState(custom, true);
}

void COrvoSrvStyleBase::SetTmcResourceName(const MapModeState& ms) {
  static constexpr int32_t kNoBlindStates[] = {1, 3, 4, 6, 7, 13, 14, 15, 23, 24};
  static constexpr int32_t kLaneStates[] = {4, 10, 15, 22, 23, 24};
  const auto in = [](const int32_t* begin, const int32_t* end, int32_t v) { return std::find(begin, end, v) != end; };
  std::string name;
  // The checks run in order. With the blind setting on, by day, state 10 takes the blind file
  // although it is a lane state, while state 4 is excluded and gets the lane file. At night the
  // blind file is never used.
  if (m_trafficBlind && !in(std::begin(kNoBlindStates), std::end(kNoBlindStates), ms.mapState) &&
      ms.mapTime != kMapTimeNight) {
    name = "tmc_blind_allinone.data";
  } else if (in(std::begin(kLaneStates), std::end(kLaneStates), ms.mapState)) {
    // Any time other than 0 takes the "_n_" file, here and in the last branch.
    name = ms.mapTime == 0 ? "tmc_l_allinone.data" : "tmc_n_l_allinone.data";
  } else if (ms.mapTime == 0) {
    name = m_trafficVariant ? "tmc_l_allinone.data" : "tmc_allinone.data";
  } else {
    name = "tmc_n_allinone.data";
  }
  m_host->SetTmcResourceName(name);
}

// Sends the event on every call, unlike a mode switch, which sends it only when the static state
// changes.
void COrvoSrvStyleBase::NotifyStaticModeState(const MapModeState& ms, bool flag) {
  const bool isStatic = isStiMapMode(ms);
  m_host->PostStaticMode(isStatic, flag);
  m_host->NotifyMapEvent(kMapEventStaticMode, isStatic ? 1 : 0);
}

// The result tells whether the resource is in use, not whether its reload succeeded.
bool COrvoSrvStyleBase::DoCloudResourceUpdate(const std::string& resKey, int32_t assetType) {
  const bool inUse = IsStyleInUse(resKey, assetType);
  if (inUse) ReloadResource(resKey, assetType);
  VITREL_LOGI(kTag, "[this=%p][engineid=%d][cloudres] check style or icons, strResKey=%s, resType = %d, state = %d",
              static_cast<void*>(this), m_engineId, resKey.c_str(), assetType, inUse ? 1 : 0);
  return inUse;
}

bool COrvoSrvStyleBase::IsStyleInUse(const std::string& resKey, int32_t assetType) {
  if (resKey.empty() || assetType > kAssetTypeMax) return false;
  switch (assetType) {
    case kAssetSkinConfig:
    case kAssetIconSet:
    case kAssetStyleRule:
    case kAssetStyleMaterial:
    case kAssetIconSetRefresh:
      return true;
    case kAssetStyleFile: {
      MapModeState last;
      m_host->GetLastModeState(&last);
      const bool lightActive = m_host->GetBoolParam(kParamLightStylesActive);
      MapModeState probe = last;
      // The key needs to be only a part of the file name, so a shorter key can match several
      // styles.
      if (Contains(GetStyleName(probe, kStyleTypeBase, false), resKey)) return true;
      // The previous lookup may have reset the state to 0, so the probe is restored before each
      // further one.
      probe = last;
      if (lightActive && Contains(GetStyleName(probe, kStyleTypeLight, false), resKey)) return true;
      // For a key with the high style infix the light file alone decides, and the total style name
      // is not tried.
      if (lightActive && Contains(resKey, kHighStyleInfix)) return Contains(GetLightStyleFileName(last), resKey);
      return Contains(kTotalStyleName, resKey);
    }
    default:
      return false;
  }
}

void COrvoSrvStyleBase::ReloadResource(const std::string& resKey, int32_t assetType) {
  const bool base = assetType == kAssetStyleFile && Contains(kTotalStyleName, resKey);
  // The category chosen here must be the one accepted at the end, so it is held in a variable.
  const int32_t category = base ? kTaskCategoryBaseReload : kTaskCategoryStyleLoad;
  m_host->StopTaskCategory(category);
  bool result = false;
  if (assetType == kAssetStyleFile) {
    if (base) {
      result = ReloadBaseStyle();
    } else {
      MapModeState last;
      m_host->GetLastModeState(&last);
      const bool lightActive = m_host->GetBoolParam(kParamLightStylesActive);
      bool matched = false;
      // The base type is tried first and the first match ends the loop; the light type is
      // considered only while light styles are active.
      for (int32_t type : {kStyleTypeBase, kStyleTypeLight}) {
        if (type == kStyleTypeLight && !lightActive) break;
        MapModeState probe = last;
        if (!Contains(GetStyleName(probe, type, false), resKey)) continue;
        matched = true;
        result = SetBaseStyleData(resKey, type, true);
        // A reloaded base style is followed by its light style, so that the light is applied on
        // top again. Both calls skip the post when the version is unchanged.
        if (type == kStyleTypeBase && lightActive && result) {
          MapModeState lightState = last;
          const std::string light = GetStyleName(lightState, kStyleTypeLight, false);
          if (!light.empty()) SetBaseStyleData(light, kStyleTypeLight, true);
        }
        break;
      }
      if (!matched && lightActive && Contains(resKey, kHighStyleInfix)) {
        result = SetBaseStyleData(resKey, kStyleTypeHigh, true);
      }
    }
  } else if (assetType == kAssetStyleRule) {
    ReloadStyleRule();
  } else if (assetType == kAssetStyleMaterial) {
    ReloadStyleMaterial(true);
  } else if (assetType == kAssetSkinConfig) {
    result = SetConfigTable(resKey);
  }
  // The result is true only after a style file or skin configuration was reloaded; icon sets match
  // no branch above and just reach this call.
  m_host->ChangeMode(result, false);
  m_host->AcceptTaskCategory(category);
}

// Returns true only if data was posted. An unchanged version gives false, unlike SetBaseStyleData,
// and the stored version moves on only together with a post.
bool COrvoSrvStyleBase::ReloadBuiltinStyle(const char* name, int32_t assetType, int32_t styleType) {
  uint8_t* buffer = nullptr;
  uint64_t version = 0;
  const int32_t size = loadIconAndStyleByNameImpl(1, name, assetType, &buffer, &version, nullptr);
  bool posted = false;
  if (size > 0 && buffer != nullptr && m_host->HasStyleFramework() && version != m_host->GetStyleVersion(styleType)) {
    PostStyleData(buffer, size, kSceneOwn, styleType, version, Djb2Hash(name));
    m_host->SetStyleVersion(styleType, version);
    posted = true;
  }
  free(buffer);
  return posted;
}

bool COrvoSrvStyleBase::ReloadBaseStyle() {
  return ReloadBuiltinStyle(kBuiltinBaseStyle, kAssetStyleFile, kStyleTypeTotal);
}

bool COrvoSrvStyleBase::ReloadStyleRule() {
  return ReloadBuiltinStyle(kBuiltinStyleRule, kAssetStyleRule, kStyleTypeRule);
}

bool COrvoSrvStyleBase::ReloadStyleMaterial(bool force) {
  m_host->PrepareMaterial(0, m_theme.GetRuntimeState(), m_theme.GetRuntimeHash());
  // Without force, a material already loaded for the runtime state is enough and nothing is read.
  if (!force && m_host->IsMaterialLoaded(0, m_theme.GetRuntimeState())) return true;
  int8_t theme = static_cast<int8_t>(kThemeUndecided);
  uint8_t* buffer = nullptr;
  uint64_t version = 0;
  const int32_t size =
      loadIconAndStyleByNameImpl(1, kBuiltinStyleMaterial, kAssetStyleMaterial, &buffer, &version, &theme);
  bool posted = false;
  if (size > 0 && buffer != nullptr) {
    // The loader may answer with default data for a custom theme. If the default material is
    // already loaded, posting it again would change nothing, so it is skipped unless forced.
    const bool unchangedDefault = !force && theme == kThemeDefault && m_host->IsMaterialLoaded(0, 0);
    if (!unchangedDefault && m_host->HasStyleFramework()) {
      m_host->SetStyleVersion(kStyleTypeMaterial, version);
      // For the material the hash field carries the theme the data came
      // from (0 default, 1 current theme).
      PostStyleData(buffer, size, kSceneOwn, kStyleTypeMaterial, version, static_cast<uint32_t>(theme));
      posted = true;
    }
  }
  free(buffer);
  return posted;
}
