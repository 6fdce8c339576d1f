#include "style/service/orvo_srv_style_base.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "render/base/log.h"
#include "style/framework/default_style_set.h"

using namespace style_service;

namespace style_service {

namespace {

constexpr const char* kTag = "style";
constexpr const char* kDefaultTheme = "f_standard";
constexpr const char* kTotalStyleName = "style_0_25";
constexpr const char* kStyleIconListName = "styleiconslist.data";
constexpr const char* kAssetInfoPrefix = "assets_info";
constexpr const char* kHighStyleInfix = "_sh";
// Render framework change: the runtime theme changed.
constexpr int32_t kRenderChangeTheme = 56;

// Suffixes of the light style file by level.
constexpr const char* kLightSuffixes[kLightLevelMax + 1] = {"", "_m", "_l"};

bool Contains(const std::string& text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string::npos;
}

}  // namespace

const char* DefaultThemeId() { return kDefaultTheme; }

const char* LightLevelSuffix(int32_t level) {
  const int32_t clamped = std::max(0, std::min(level, kLightLevelMax));
  return kLightSuffixes[clamped];
}

std::string InsertLightSuffix(const std::string& name, const char* suffix) {
  if (suffix == nullptr || *suffix == '\0') return name;
  const size_t underscore = name.rfind('_');
  if (underscore == std::string::npos) return name + suffix;
  return name.substr(0, underscore) + suffix + name.substr(underscore);
}

uint64_t StyleCacheKey(int32_t type, const MapModeState& ms) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) |
         (static_cast<uint64_t>(ms.mapMode & 0xFF) << 16) | (static_cast<uint64_t>(ms.mapTime & 0xFF) << 8) |
         static_cast<uint64_t>(ms.mapState & 0xFF);
}

}  // namespace style_service

COrvoSrvStyleBase::COrvoSrvStyleBase(IStyleServiceHost* host, int32_t engineId)
    : m_host(host), m_engineId(engineId) {
  if (m_host == nullptr) {
    VITREL_LOGE(kTag, "[this=%p]style service without a view", static_cast<void*>(this));
    abort();
  }
}

COrvoSrvStyleBase::~COrvoSrvStyleBase() {}

// ---------------------------------------------------------------- choice

bool COrvoSrvStyleBase::FindStyleFileName(int32_t mode, int32_t time, int32_t state, int32_t styleType,
                                          uint32_t slot, std::string* name) {
  *name = m_skin.FindStyleFileName(slot, mode, time, state, styleType);
  return !name->empty();
}

bool COrvoSrvStyleBase::FindAnimationSwitch(const MapModeState& ms, bool* on) {
  return m_skin.FindAnimationSwitch(RuntimeSlot(false), ms.mapMode, ms.mapTime, ms.mapState, on);
}

void COrvoSrvStyleBase::EnsureSkinSlot(uint32_t slot) {
  if (m_configName.empty() || m_skin.IsLoaded(slot)) return;
  const int8_t theme = slot == kSkinSlotCustomTheme ? kThemeCurrent : kThemeDefault;
  LoadSkinConfig(&m_skin, SkinLoader(), m_configName, theme, slot);
}

SkinDocumentLoader COrvoSrvStyleBase::SkinLoader() {
  return [this](const std::string& name, int8_t theme, uint8_t** buffer) {
    int8_t selection = theme;
    return loadIconAndStyleByNameImpl(kCloudMain, name, kAssetSkinConfig, buffer, nullptr, &selection);
  };
}

bool COrvoSrvStyleBase::SetConfigTable(const std::string& name) {
  m_configName = name;
  std::string staticName;
  if (!SetSkinConfigTable(&m_skin, SkinLoader(), name, m_customTheme, &staticName)) {
    VITREL_LOGE(kTag, "[this=%p]load config fail %s", static_cast<void*>(this), name.c_str());
    return false;
  }
  m_staticStyleName = staticName;
  return true;
}

uint32_t COrvoSrvStyleBase::RuntimeSlot(bool second) const {
  return (second ? kSkinSlotCustomStyleDefault : 0u) + (m_runtimeThemeState == 1 ? kSkinSlotCustomTheme : 0u);
}

std::string COrvoSrvStyleBase::GetStyleName(MapModeState& ms, int32_t styleType, bool second) {
  const uint32_t slot = RuntimeSlot(second);
  std::string name;
  FindStyleFileName(ms.mapMode, ms.mapTime, ms.mapState, styleType, slot, &name);
  if ((styleType == kStyleTypeBase && m_runtimeThemeState == 1) || second || !name.empty()) return name;
  name.clear();
  FindStyleFileName(ms.mapMode, ms.mapTime, 0, kStyleTypeBase, slot, &name);
  ms.mapState = 0;
  VITREL_LOGW(kTag, "[this=%p][engineid=%d]GetStyleName: can't find this static style file: [%d, %d, %d], default style=%s",
              static_cast<void*>(this), m_engineId, ms.mapMode, ms.mapTime, ms.mapState, name.c_str());
  return name;
}

std::string COrvoSrvStyleBase::GetStaticStyleName(const MapModeState& ms) {
  std::string name;
  if (m_customTheme == 1) {
    EnsureSkinSlot(kSkinSlotCustomTheme);
    if (FindStyleFileName(ms.mapMode, ms.mapTime, ms.mapState, kStyleTypeBase, kSkinSlotCustomTheme, &name) &&
        !name.empty()) {
      return name;
    }
    name.clear();
  }
  EnsureSkinSlot(kSkinSlotDefault);
  FindStyleFileName(ms.mapMode, ms.mapTime, ms.mapState, kStyleTypeBase, kSkinSlotDefault, &name);
  return name;
}

std::string COrvoSrvStyleBase::GetLightStyleFileName(const MapModeState& ms) {
  std::string name;
  if (!FindStyleFileName(ms.mapMode, ms.mapTime, ms.mapState, kStyleTypeHigh, RuntimeSlot(false), &name) ||
      name.empty()) {
    return std::string();
  }
  return InsertLightSuffix(name, LightLevelSuffix(m_host->GetIntParam(kParamHighStyleLevel)));
}

void COrvoSrvStyleBase::RefreshStaticStyleName(uint32_t slot) {
  std::string name;
  FindStyleFileName(kMapModeStandard, 0, 0, kStyleTypeBase, slot, &name);
  m_staticStyleName = name;
}

bool COrvoSrvStyleBase::isStiMapMode(const MapModeState& ms) {
  if (!m_host->GetBoolParam(kParamStaticByName)) return ms.mapMode == kMapModeStandard;
  if (ms.mapMode == kMapModeStandard && (ms.mapState == 0 || ms.mapState == kMapStateStaticAlt)) return true;
  if (m_staticStyleName.empty()) return false;
  std::string name;
  if (!FindStyleFileName(ms.mapMode, ms.mapTime, ms.mapState, kStyleTypeBase, RuntimeSlot(false), &name) ||
      name.empty()) {
    VITREL_LOGW(kTag, "[this=%p][engineid=%d]style not found, mapMode:%d mapTime:%d mapState:%d.",
                static_cast<void*>(this), m_engineId, ms.mapMode, ms.mapTime, ms.mapState);
    return false;
  }
  return name == m_staticStyleName;
}

// ---------------------------------------------------------------- apply

void COrvoSrvStyleBase::UpdateAnimationSwitch(const MapModeState& ms) {
  bool on = false;
  const bool present = FindAnimationSwitch(ms, &on);
  m_host->SetAnimationSwitch(present && on, present);
}

bool COrvoSrvStyleBase::setStyleData(MapModeState ms, bool updateAnimation, MapModeState* /*unused*/) {
  bool mapLight = false;
  if (!m_host->GetRenderEffectLight(&mapLight)) mapLight = m_host->GetBoolParam(kParamMapLight);
  const bool dynamicLight = m_host->GetBoolParam(kParamDynamicLight);
  const bool result = SetStyleDataInner(ms, mapLight && dynamicLight, true);
  VITREL_LOGI(kTag, "[this=%p][engineid=%d]MapLight status = %d, DynamicLight status = %d, style load = %d",
              static_cast<void*>(this), m_engineId, mapLight ? 1 : 0, dynamicLight ? 1 : 0, result ? 1 : 0);
  if (updateAnimation) UpdateAnimationSwitch(ms);
  return result;
}

bool COrvoSrvStyleBase::ApplyStyleOfType(int32_t type, const std::string& name, const MapModeState& ms) {
  if (name.empty()) return false;
  if (m_host->IsStyleCacheEnabled() && SetBaseStyleCacheData(name, type, ms)) return true;
  return SetBaseStyleData(name, type, false);
}

bool COrvoSrvStyleBase::SetStyleDataInner(MapModeState& ms, bool lightOpen, bool changeState) {
  const bool needBase = !lightOpen || changeState;
  bool r5 = false;
  bool r2 = false;
  const std::string baseName = GetStaticStyleName(ms);
  if (needBase) r5 = ApplyStyleOfType(kStyleTypeBase, baseName, ms);
  bool ok = false;
  std::string lightFile;
  if (lightOpen) {
    if (m_host->GetBoolParam(kParamSkipLightFile)) {
      ok = true;
    } else {
      lightFile = GetLightStyleFileName(ms);
      ok = !lightFile.empty() && SetBaseStyleData(lightFile, kStyleTypeHigh, false);
    }
    if (!(!r5 && changeState) && ok) {
      MapModeState lightState = ms;
      r2 = ApplyStyleOfType(kStyleTypeLight, GetStyleName(lightState, kStyleTypeLight, false), lightState);
      ok = true;
    }
  }
  m_host->SetLightFlag(ok);
  bool hasEffectFlag = false;
  bool effectLight = false;
  hasEffectFlag = m_host->GetRenderEffectLight(&effectLight);
  if (!ok || !hasEffectFlag) m_host->SetSceneRenderEffect(ok);
  VITREL_LOGI(kTag,
              "[this=%p][engineid=%d]lightOpen[%d], changeState[%d], mapMode[%d-%d-%d], style[%s][%d], "
              "hightStyle[%s][%d]",
              static_cast<void*>(this), m_engineId, lightOpen ? 1 : 0, changeState ? 1 : 0, ms.mapMode, ms.mapTime,
              ms.mapState, baseName.c_str(), r5 ? 1 : 0, lightFile.c_str(), ok ? 1 : 0);
  return needBase ? r5 : r2;
}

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
  if (styleType == kStyleTypeBase && theme != kThemeUndecided) SetRuntimeThemeState(theme == 1, false);
  VITREL_LOGI(kTag, "[this=%p]styleName = %s, cacheKey = %llu", static_cast<void*>(this), name.c_str(),
              static_cast<unsigned long long>(key));
  return true;
}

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
    if (theme != kThemeAuto) SetRuntimeThemeState(theme == 1, false);
    m_lastBaseTheme = m_runtimeThemeState;
  }
  const uint64_t old = m_host->GetStyleVersion(styleType);
  m_host->SetStyleVersion(styleType, version);
  if (!(skipUnchanged && version == old)) {
    PostStyleData(buffer, size, 0, styleType, version, Djb2Hash(name.c_str()));
  }
  m_host->SetStaticRuntimeCustomFlag(styleType, theme);
  free(buffer);
  return true;
}

void COrvoSrvStyleBase::PostBusinessStyleData(const uint8_t* buffer, int32_t length, int32_t value,
                                              const std::string& path) {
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
  const std::string nowName = GetStaticStyleName(now);
  const std::string lastName = hasLast ? GetStaticStyleName(last) : std::string();
  if (nowName.empty()) {
    VITREL_LOGE(kTag, "[this=%p]cur style name null=[%d, %d, %d], engine=%d", static_cast<void*>(this),
                now.mapMode, now.mapTime, now.mapState, m_engineId);
    return false;
  }
  if (lastName.empty()) {
    VITREL_LOGE(kTag, "[this=%p]last style name null=[%d, %d, %d], engine=%d", static_cast<void*>(this),
                last.mapMode, last.mapTime, last.mapState, m_engineId);
  }
  const bool changed = lastName.empty() || nowName != lastName;
  const bool force = isForceClear || sms.force != 0;
  if (!force && hasLast && now.mapMode == last.mapMode && now.mapState == last.mapState &&
      now.mapTime == last.mapTime && !changed) {
    VITREL_LOGI(kTag, "[this=%p]isSame=[%d, %d, %d], %s", static_cast<void*>(this), now.mapMode, now.mapTime,
                now.mapState, nowName.c_str());
    return false;
  }
  const bool wasStatic = hasLast && isStiMapMode(last);

  m_host->StopTaskCategory(kTaskCategoryStyleLoad);
  m_host->PurgeStyleManagers();
  if (changeTheme && m_host->IsStyleCacheEnabled()) m_host->ClearStyleCache();
  m_host->SetLastModeState(now);

  if (force || changed) {
    m_host->ResetLoadStates();
    if (!setStyleData(now, false, nullptr)) {
      VITREL_LOGE(kTag, "[this=%p]engine=%d, new:[%d, %d, %d], styleName=%s, styleTime=%llu, old:[%d, %d, %d]",
                  static_cast<void*>(this), m_engineId, now.mapMode, now.mapTime, now.mapState, nowName.c_str(),
                  static_cast<unsigned long long>(m_host->GetStyleVersion(kStyleTypeBase)), last.mapMode,
                  last.mapTime, last.mapState);
      MapModeState retry = now;
      retry.mapState = 0;
      setStyleData(retry, false, nullptr);
    }
    m_host->SetBoolParam(kParamStyleSwitched, true);
  }

  const bool isStatic = isStiMapMode(now);
  if (isStatic != wasStatic) m_host->NotifyMapEvent(kMapEventStaticMode, isStatic ? 1 : 0);
  if ((wasStatic || isStatic) && m_host->HasStaticStyleRecord()) {
    m_host->ChangeMode(false, true);
    m_host->SetBoolParam(kParamStaticMode, isStatic);
    m_host->RequireRenderFrames(kRenderFramesStatic);
  }
  m_host->PostNightTime(now.mapTime == kMapTimeNight);
  SetTmcResourceName(now);
  if (force || changed) m_host->ChangeMode(isForceClear, true);
  m_host->AcceptTaskCategory(kTaskCategoryStyleLoad);
  UpdateAnimationSwitch(now);
  if (now.mapMode == kMapModeNavigation && (now.mapState == 0 || now.mapState == kMapStateStaticAlt)) {
    m_host->ApplyStyleRuleGroup();
  }
  m_host->RequireRender(kRenderReasonStyleSwitch);
  return true;
}

void COrvoSrvStyleBase::SetDynamicLight(bool on) {
  if (!m_host->GetBoolParam(kParamMapLight)) return;
  if (m_host->GetBoolParam(kParamLightStylesActive) == on) return;
  MapModeState current;
  m_host->GetLastModeState(&current);
  m_host->StopTaskCategory(kTaskCategoryStyleLoad);
  m_host->PurgeStyleManagers();
  SetStyleDataInner(current, on, false);
  m_host->ChangeMode(false, false);
  m_host->AcceptTaskCategory(kTaskCategoryStyleLoad);
  m_host->RequireRenderFrames(0);
}

void COrvoSrvStyleBase::SetThemeState(bool customTheme, int32_t themeHash) {
  m_customTheme = customTheme ? 1 : 0;
  m_runtimeThemeState = kThemeUndecided;
  if (customTheme && themeHash != m_themeHash) {
    ClearSkinSlot(kSkinSlotCustomTheme);
    ClearSkinSlot(kSkinSlotCustomStyleCustom);
    m_themeHash = themeHash;
  }
}

void COrvoSrvStyleBase::SetRuntimeThemeState(bool custom, bool reloadAll) {
  const uint8_t wanted = custom ? 1 : 0;
  if (m_runtimeThemeState != kThemeUndecided && m_runtimeThemeState == wanted) return;
  m_runtimeThemeState = wanted;
  const std::string themeId = wanted == 1 ? m_host->GetCurrentThemeId() : std::string(kDefaultTheme);
  m_host->SetRuntimeThemeId(themeId);
  const uint32_t hash = Djb2Hash(themeId.c_str());
  if (hash == m_runtimeThemeHash) return;
  m_runtimeThemeHash = hash;
  RefreshStaticStyleName(RuntimeSlot(false));
  ReloadStyleMaterial(false);
  m_host->NotifyRenderChange(kRenderChangeTheme);
  if (reloadAll) m_host->NotifyStyleChanged();
}

void COrvoSrvStyleBase::OnThemeLightParam(bool value) {
  if (value) {
    if (m_restorePending == kThemeUndecided && m_runtimeThemeState == 1) m_restorePending = 1;
    SetRuntimeThemeState(false, true);
    return;
  }
  if (m_restorePending == 1 && m_lastBaseTheme == 1 && m_runtimeThemeState == 0) {
    SetRuntimeThemeState(true, true);
    m_restorePending = kThemeUndecided;
  }
}

void COrvoSrvStyleBase::SetTmcResourceName(const MapModeState& ms) {
  static constexpr int32_t kNoBlindStates[] = {1, 3, 4, 6, 7, 13, 14, 15, 23, 24};
  static constexpr int32_t kLaneStates[] = {4, 10, 15, 22, 23, 24};
  const auto in = [](const int32_t* begin, const int32_t* end, int32_t v) { return std::find(begin, end, v) != end; };
  std::string name;
  if (m_trafficBlind && !in(std::begin(kNoBlindStates), std::end(kNoBlindStates), ms.mapState) &&
      ms.mapTime != kMapTimeNight) {
    name = "tmc_blind_allinone.data";
  } else if (in(std::begin(kLaneStates), std::end(kLaneStates), ms.mapState)) {
    name = ms.mapTime == 0 ? "tmc_l_allinone.data" : "tmc_n_l_allinone.data";
  } else if (ms.mapTime == 0) {
    name = m_trafficVariant ? "tmc_l_allinone.data" : "tmc_allinone.data";
  } else {
    name = "tmc_n_allinone.data";
  }
  m_host->SetTmcResourceName(name);
}

void COrvoSrvStyleBase::NotifyStaticModeState(const MapModeState& ms, bool flag) {
  const bool isStatic = isStiMapMode(ms);
  m_host->PostStaticMode(isStatic, flag);
  m_host->NotifyMapEvent(kMapEventStaticMode, isStatic ? 1 : 0);
}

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
      if (Contains(GetStyleName(probe, kStyleTypeBase, false), resKey)) return true;
      probe = last;
      if (lightActive && Contains(GetStyleName(probe, kStyleTypeLight, false), resKey)) return true;
      if (lightActive && Contains(resKey, kHighStyleInfix)) return Contains(GetLightStyleFileName(last), resKey);
      return Contains(kTotalStyleName, resKey);
    }
    default:
      return false;
  }
}

void COrvoSrvStyleBase::ReloadResource(const std::string& resKey, int32_t assetType) {
  const bool base = assetType == kAssetStyleFile && Contains(kTotalStyleName, resKey);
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
      for (int32_t type : {kStyleTypeBase, kStyleTypeLight}) {
        if (type == kStyleTypeLight && !lightActive) break;
        MapModeState probe = last;
        if (!Contains(GetStyleName(probe, type, false), resKey)) continue;
        matched = true;
        result = SetBaseStyleData(resKey, type, true);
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
  m_host->ChangeMode(result, false);
  m_host->AcceptTaskCategory(category);
}

// ---------------------------------------------------------------- loading

void COrvoSrvStyleBase::ReportStyleError(int32_t code, const std::string& name) {
  m_host->NotifyStyleError(code >= 1 && code <= kStyleErrorMax ? code : 0, name);
}

bool COrvoSrvStyleBase::verifyZip(const std::string& name, int32_t assetType, uint8_t** buffer, int32_t* size) {
  const bool ok = InflateResource(buffer, size, InflateCapForAsset(assetType));
  if (!ok) {
    VITREL_LOGE(kTag, "[this=%p]PrintZipVerifyResult name=%s type=%d sucess=0", static_cast<void*>(this),
                name.empty() ? "NULL" : name.c_str(), assetType);
  }
  return ok;
}

int32_t COrvoSrvStyleBase::loadIconAndStyleByNameImpl(int32_t type, const std::string& name, int32_t assetType,
                                                      uint8_t** out, uint64_t* version, int8_t* theme) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (name.empty()) return 0;
  uint64_t cloudVersion = 0;
  bool readBackup = true;
  int32_t err = 0;
  int32_t size =
      LoadResourceFromCloudCachePath(name, assetType, type, 0, out, err, cloudVersion, readBackup, theme, "");
  if (size != 0 && *out != nullptr) {
    if (verifyZip(name, assetType, out, &size)) {
      if (version != nullptr) *version = cloudVersion;
      return size;
    }
    VITREL_LOGE(kTag, "[this=%p][cloudres], verifyZip failed, fileName = %s", static_cast<void*>(this),
                name.c_str());
    return 0;
  }
  free(*out);
  *out = nullptr;
  if (!readBackup) return 0;
  std::string file;
  FindResNameByPreNameAndTheme(name, true, &file);
  const uint64_t fileVersion = VersionFromFileName(file);
  if (!file.empty()) {
    size = DoMapLoadResourceByName(file, out, kDefaultTheme);
    if (size > 0 && *out != nullptr && verifyZip(file, assetType, out, &size)) {
      if (version != nullptr) *version = fileVersion;
      if (theme != nullptr) *theme = kThemeDefault;
      return size;
    }
    free(*out);
    *out = nullptr;
    VITREL_LOGE(kTag, "[this=%p]VerifyZip #LogType=StyleTest#Type=ZIP_Bundle#Result=Failed,strBundleName=%s",
                static_cast<void*>(this), file.c_str());
    ReportStyleError(kStyleErrorBadData, file);
    return 0;
  }
  // Last, the default style set shipped with the engine (stored as it is).
  const uint8_t* shipped = nullptr;
  size_t shippedLength = 0;
  if (FindDefaultStyleResource(name.c_str(), &shipped, &shippedLength) && shippedLength > 0 &&
      shippedLength < static_cast<size_t>(INT32_MAX)) {
    *out = static_cast<uint8_t*>(malloc(shippedLength + 1));
    if (*out == nullptr) return 0;
    memcpy(*out, shipped, shippedLength);
    (*out)[shippedLength] = 0;
    if (version != nullptr) *version = 0;
    if (theme != nullptr) *theme = kThemeDefault;
    return static_cast<int32_t>(shippedLength);
  }
  if (err != 0) ReportStyleError(err, name);
  return 0;
}

int32_t COrvoSrvStyleBase::loadIconAndStyleByName(int32_t type, const std::string& name, int32_t assetType,
                                                  uint8_t** out, uint64_t* version, int8_t* theme) {
  const int32_t size = loadIconAndStyleByNameImpl(type, name, assetType, out, version, theme);
  if (size > 0 && (assetType == kAssetStyleFile || assetType == kAssetIconSet) && m_reportBudget.load() > 0) {
    const std::string key = UsageKey(name);
    if (!key.empty()) {
      bool full = false;
      {
        qtk::AutoLock lock(m_usageLock);
        auto& usage = assetType == kAssetStyleFile ? m_styleUsage : m_iconUsage;
        ++usage[key];
        full = usage.size() > kUsageReportMaxKeys;
      }
      if (full) ReportResourceUsage(true);
    }
  }
  return size;
}

int32_t COrvoSrvStyleBase::LoadResourceFromCloudCachePathByThemeId(const std::string& themeId,
                                                                   const std::string& resKey, int32_t type,
                                                                   uint64_t /*baseVer*/, uint8_t** out, int32_t& err,
                                                                   uint64_t& version, bool& readBackup,
                                                                   const std::string& extra) {
  err = 0;
  if (m_cloud == nullptr) return 0;
  uint8_t* data = nullptr;
  int32_t size = m_cloud->loadThemeResource(themeId, type, resKey, &data, &version, &readBackup, m_engineId, extra);
  if (size <= 0 || data == nullptr) {
    free(data);
    err = kStyleErrorNotFound;
    size = 0;
  } else {
    free(*out);
    *out = data;
  }
  VITREL_LOGI(kTag, "[this=%p][engineid=%d][cloudres] themeId = %s, resKey = %s, resType = %d, nDataLen = %d",
              static_cast<void*>(this), m_engineId, themeId.c_str(), resKey.c_str(), type, size);
  return size;
}

int32_t COrvoSrvStyleBase::LoadResourceFromCloudCachePath(const std::string& resKey, int32_t assetType, int32_t type,
                                                          uint64_t baseVer, uint8_t** out, int32_t& err,
                                                          uint64_t& version, bool& readBackup, int8_t* theme,
                                                          const std::string& extra) {
  const std::string current = m_host->GetCurrentThemeId();
  const bool defaultInUse = current == kDefaultTheme;
  int32_t size = 0;
  int32_t bundle = -1;
  if (theme != nullptr && *theme != kThemeAuto) {
    const int8_t selection = *theme;
    if (selection == kThemeCurrent && defaultInUse) return 0;
    const std::string themeId = selection == kThemeCurrent ? current : std::string(kDefaultTheme);
    size = LoadResourceFromCloudCachePathByThemeId(themeId, resKey, type, baseVer, out, err, version, readBackup,
                                                   extra);
    if (size > 0) {
      *theme = selection;
      bundle = selection;
    } else if (selection == kThemeCurrent) {
      readBackup = false;
    }
  } else if (type == kCloudMain && (assetType == kAssetIconSet || assetType == kAssetStyleMaterial ||
                                    assetType == kAssetStyleGroup)) {
    std::string runtime = m_runtimeThemeState == 0 ? std::string(kDefaultTheme) : current;
    const int8_t selection = m_runtimeThemeState != 0 ? kThemeCurrent : kThemeDefault;
    size = LoadResourceFromCloudCachePathByThemeId(runtime, resKey, type, baseVer, out, err, version, readBackup,
                                                   extra);
    if (size > 0) {
      if (theme != nullptr) *theme = selection;
      bundle = selection;
    } else if (selection == kThemeCurrent) {
      readBackup = false;
    }
  } else {
    const int8_t selection = m_customTheme != 0 ? kThemeCurrent : kThemeDefault;
    size = LoadResourceFromCloudCachePathByThemeId(current, resKey, type, baseVer, out, err, version, readBackup,
                                                   extra);
    if (size > 0) {
      if (theme != nullptr) *theme = selection;
      bundle = selection;
    } else if (readBackup && m_customTheme != 0) {
      VITREL_LOGI(kTag, "[this=%p][engineid=%d]load fail, turn to load by DEFAULT_THEME", static_cast<void*>(this),
                  m_engineId);
      size = LoadResourceFromCloudCachePathByThemeId(kDefaultTheme, resKey, type, baseVer, out, err, version,
                                                     readBackup, std::string());
      if (size > 0) {
        if (theme != nullptr) *theme = kThemeDefault;
        bundle = kThemeDefault;
      }
    }
  }
  VITREL_LOGI(kTag,
              "[this=%p][engineid=%d]load resource, resKey = %s, type = %d, resType = %d, size = %d, bundle = %d, "
              "readBackup = %d",
              static_cast<void*>(this), m_engineId, resKey.c_str(), assetType, type, size, bundle,
              readBackup ? 1 : 0);
  return size;
}

int32_t COrvoSrvStyleBase::loadCustomIconOrStyle(uint32_t customStyleKey, const std::string& name, int32_t assetType,
                                                 uint8_t** out, uint64_t* version) {
  *out = nullptr;
  int32_t err = 0;
  uint64_t cloudVersion = 0;
  bool readBackup = true;
  const std::string runtime = m_runtimeThemeState == 1 ? m_host->GetCurrentThemeId() : std::string(kDefaultTheme);
  int32_t size = LoadResourceFromCloudCachePathByThemeId(runtime, name, static_cast<int32_t>(customStyleKey) +
                                                                            kCloudCustomBase,
                                                         0, out, err, cloudVersion, readBackup, std::string());
  if (*out != nullptr) {
    if (verifyZip(name, assetType, out, &size)) {
      if (version != nullptr) *version = cloudVersion;
    } else {
      VITREL_LOGE(kTag, "[this=%p][engineid=%d][cloudres] verifyZip faliture. %s,", static_cast<void*>(this),
                  m_engineId, name.c_str());
      size = 0;
    }
  } else {
    size = 0;
  }
  return size;
}

int32_t COrvoSrvStyleBase::LoadResByName(const std::string& name, int32_t assetType, uint8_t** out, int8_t* theme) {
  *out = nullptr;
  if (m_cloud != nullptr) {
    int32_t err = 0;
    uint64_t version = 0;
    bool readBackup = true;
    const int32_t size =
        LoadResourceFromCloudCachePath(name, assetType, kCloudMain, 0, out, err, version, readBackup, theme, "");
    if (size > 0 && *out != nullptr) return size;
    free(*out);
    *out = nullptr;
    if (!readBackup) return 0;
  }
  const int32_t size = DoMapLoadResourceByName(name, out, kDefaultTheme);
  if (size > 0 && theme != nullptr) *theme = kThemeDefault;
  return size;
}

int32_t COrvoSrvStyleBase::DoMapLoadResourceByName(const std::string& name, uint8_t** out,
                                                   const std::string& themeId) {
  *out = nullptr;
  HostResourceRequest request;
  request.name = name;
  request.themeId = themeId;
  uint8_t* data = nullptr;
  int32_t length = 0;
  const bool got = m_host->RequireMapResource(request, &data, &length);
  if (!got || data == nullptr || length < kHostMinLength) {
    // The host's buffer (if any) is freed; a failed load gives 0 so that
    // no caller takes the host's length for data.
    free(data);
    VITREL_LOGE(kTag, "[this=%p][engineid=%d]requireMapResource failed, len = %d, name = %s",
                static_cast<void*>(this), m_engineId, length, name.c_str());
    ReportStyleError(kStyleErrorBadData, name);
    return 0;
  }
  if (data[length - 1] != 0) {
    uint8_t* padded = static_cast<uint8_t*>(realloc(data, static_cast<size_t>(length) + kHostPadding));
    if (padded == nullptr) {
      free(data);
      return 0;
    }
    padded[length] = 0;
    padded[length + 1] = 0;
    data = padded;
    length += kHostPadding;
  }
  *out = data;
  return length;
}

int32_t COrvoSrvStyleBase::GetStyleIconsList() {
  int8_t theme = kThemeAuto;
  uint8_t* buffer = nullptr;
  const int32_t size = LoadResByName(kStyleIconListName, kAssetStyleIconList, &buffer, &theme);
  StyleIconList list;
  if (size <= 0 || buffer == nullptr || theme == kThemeAuto || !ParseStyleIconList(buffer, size, &list)) {
    free(buffer);
    VITREL_LOGE(kTag, "[this=%p]RESFILELIST error", static_cast<void*>(this));
    return 0;
  }
  free(buffer);
  const bool isDefault = theme == kThemeDefault;
  qtk::AutoLock lock(m_usageLock);
  if (isDefault && m_defaultIconsLoaded) return m_defaultIconCount;
  if (isDefault) {
    m_defaultIcons = std::move(list.names);
    m_defaultIconCount = list.count;
    m_defaultIconsLoaded = true;
  } else {
    m_currentIcons = std::move(list.names);
    m_currentIconCount = list.count;
    m_currentIconsLoaded = true;
  }
  return list.count;
}

bool COrvoSrvStyleBase::FindResNameByPreNameAndTheme(const std::string& prefix, bool defaultList, std::string* out) {
  out->clear();
  qtk::AutoLock lock(m_usageLock);
  const bool loaded = defaultList ? m_defaultIconsLoaded : m_currentIconsLoaded;
  const std::vector<std::string>& list = defaultList ? m_defaultIcons : m_currentIcons;
  if (!loaded) {
    VITREL_LOGW(kTag, "[this=%p][engineid=%d]styleiconslist, arrResFiles = NULL, theme=%d", static_cast<void*>(this),
                m_engineId, defaultList ? 0 : 1);
    return false;
  }
  for (const std::string& entry : list) {
    if (!entry.empty() && entry.find(prefix) != std::string::npos) {
      *out = entry;
      return true;
    }
  }
  VITREL_LOGW(kTag, "[this=%p][engineid=%d]file: %s not exist in styleiconslist, theme=%d", static_cast<void*>(this),
              m_engineId, prefix.c_str(), defaultList ? 0 : 1);
  return false;
}

std::string COrvoSrvStyleBase::DefaultListFileContaining(const std::string& name) {
  std::string file;
  FindResNameByPreNameAndTheme(name, true, &file);
  return file;
}

int32_t COrvoSrvStyleBase::LoadResourceByProxy(const std::string& themeId, const std::string& name, uint8_t** out,
                                               uint64_t& version) {
  version = 0;
  std::string file = name;
  std::string listed;
  if (FindResNameByPreNameAndTheme(name, false, &listed)) {
    file = listed;
    version = VersionFromFileName(listed);
  }
  const int32_t size = DoMapLoadResourceByName(file, out, themeId);
  VITREL_LOGI(kTag, "[this=%p][engineid=%d]load res, themeID = %s, filename = %s, size = %d", static_cast<void*>(this),
              m_engineId, themeId.c_str(), file.c_str(), size);
  return size;
}

bool COrvoSrvStyleBase::CheckResource(int32_t type, const std::string& name, int32_t /*assetType*/,
                                      uint64_t* /*version*/, bool flag) {
  if (name.empty()) return false;
  const std::string current = m_host->GetCurrentThemeId();
  if (m_cloud != nullptr) {
    if (m_cloud->checkCloudResource(current, type, name, flag, m_engineId)) return true;
    if (current != kDefaultTheme && m_cloud->checkCloudResource(kDefaultTheme, type, name, flag, m_engineId)) {
      return true;
    }
  }
  const std::string file = DefaultListFileContaining(name);
  if (file.empty()) return false;
  uint8_t* data = nullptr;
  const int32_t size = DoMapLoadResourceByName(file, &data, kDefaultTheme);
  free(data);
  return size > 0;
}

bool COrvoSrvStyleBase::CheckStyleResource(MapModeState ms, const IconRequest& request, int32_t requestType) {
  std::string name = request.name;
  if (name.empty()) name = GetStyleName(ms, requestType, false);
  return CheckResource(kCloudMain, name, kAssetStyleFile, nullptr, false);
}

namespace {

struct IconKindEntry {
  int32_t kind;
  int32_t cloudType;
  const char* set;
};

constexpr IconKindEntry kIconKinds[] = {
    {4, kCloudStatic, "icons_204_25"},  {42, kCloudStatic, "icons_204_25"}, {43, kCloudStatic, "icons_204_25"},
    {44, kCloudStatic, "icons_204_25"}, {87, kCloudStatic, "icons_204_25"}, {88, kCloudStatic, "icons_204_25"},
    {91, kCloudStatic, "icons_204_25"}, {93, kCloudStatic, "icons_204_25"}, {18, kCloudMain, "icons_5_25"},
    {31, kCloudMain, "icons_5_25"},     {89, kCloudMain, "icons_5_25"},     {35, kCloudMain, "icons_40_25"},
    {36, kCloudMain, "icons_41_25"},    {37, kCloudMain, "icons_43_25"},    {38, kCloudMain, "icons_42_25"},
    {39, kCloudEarth, "icons_205_25"},  {40, kCloudMain, "icons_201_25"},   {41, kCloudMain, "icons_201_25"},
    {50, kCloudMain, "icons_201_25"},   {79, kCloudMain, "icons_201_25"},   {49, kCloudMain, "icons_202_25"},
    {80, kCloudMain, "icons_202_25"},   {81, kCloudMain, "icons_202_25"},   {82, kCloudMain, "icons_202_25"},
    {83, kCloudMain, "icons_202_25"},   {84, kCloudMain, "icons_202_25"},   {85, kCloudMain, "icons_202_25"},
    {90, kCloudMain, "icons_200_25"},   {92, kCloudMain, "icons_206_25"},   {94, kCloudMain, "icons_207_25"},
};

const IconKindEntry* FindIconKind(int32_t kind) {
  for (const IconKindEntry& entry : kIconKinds) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

}  // namespace

uint8_t* COrvoSrvStyleBase::LoadIconsByKind(IconRequest& request, int32_t* size) {
  if (size != nullptr) *size = 0;
  const IconKindEntry* entry = FindIconKind(request.kind);
  if (entry == nullptr) return nullptr;
  uint8_t* data = nullptr;
  int32_t length = 0;
  if (request.kind == kIconKindCustom40 || request.kind == kIconKindCustom42) {
    length = CCustomResPathManager::Instance().ReadFirstMatching(kCustomResModels, entry->set,
                                                                 InflateCapForAsset(kAssetIconSet), &data);
    if (length > 0 && !verifyZip(entry->set, kAssetIconSet, &data, &length)) length = 0;
    if (length <= 0) {
      free(data);
      data = nullptr;
      length = loadIconAndStyleByName(entry->cloudType, entry->set, kAssetIconSet, &data, &request.version, nullptr);
    }
  } else {
    const std::string name = request.name.empty() ? std::string(entry->set) : request.name;
    length = loadIconAndStyleByName(entry->cloudType, name, kAssetIconSet, &data, &request.version, nullptr);
  }
  if (length <= 0) {
    free(data);
    return nullptr;
  }
  if (size != nullptr) *size = length;
  return data;
}

bool COrvoSrvStyleBase::CheckIconsByKind(const IconRequest& request) {
  switch (request.kind) {
    case 18:
    case 31:
      return CheckResource(kCloudMain, "icons_5_25", kAssetIconSet, nullptr, false);
    case kIconKindCustom40: {
      uint8_t* data = nullptr;
      const int32_t length = CCustomResPathManager::Instance().ReadFirstMatching(
          kCustomResModels, "icons_40_25", InflateCapForAsset(kAssetIconSet), &data);
      free(data);
      if (length > 0) return true;
      return CheckResource(kCloudMain, "icons_40_25", kAssetIconSet, nullptr, false);
    }
    case 39:
      return CheckResource(kCloudEarth, "icons_205_25", kAssetIconSet, nullptr, request.flag != 0);
    case 44:
      return CheckResource(kCloudStatic, "icons_204_25", kAssetIconSet, nullptr, false);
    case 49:
      return CheckResource(kCloudMain, "icons_202_25", kAssetIconSet, nullptr, false);
    default:
      return false;
  }
}

int32_t COrvoSrvStyleBase::LoadModelResource(int32_t type, const std::string& name, int32_t kind, uint8_t** out,
                                             uint16_t customStyleKey) {
  *out = nullptr;
  if (kind == kModelKindVector) return LoadResByName(name, kAssetIconSet, out, nullptr);
  if (kind == kModelKindCustom3D) {
    static constexpr const char* kModelDir = "VM3DRes/";
    std::string file = name;
    const size_t at = file.find(kModelDir);
    if (at != std::string::npos) file.erase(at, strlen(kModelDir));
    const int32_t size = CCustomResPathManager::Instance().ReadExact(kCustomResModels, file,
                                                                     InflateCapForAsset(kAssetIconSet), out);
    if (size > 0) return size;
    return LoadResByName(name, kAssetIconSet, out, nullptr);
  }
  if (kind == kModelKindCard) {
    uint64_t version = 0;
    if (customStyleKey != 0) return loadCustomIconOrStyle(customStyleKey, name, kAssetIconSet, out, &version);
    return loadIconAndStyleByName(type, name, kAssetIconSet, out, &version, nullptr);
  }
  return 0;
}

bool COrvoSrvStyleBase::SetCusPath(const char* path) {
  const std::string normalised = NormaliseDirectory(path);
  VITREL_LOGI(kTag, "[this=%p][engineid=%d]Set custom style path = %s", static_cast<void*>(this), m_engineId,
              normalised.c_str());
  if (normalised == m_cusPath) {
    VITREL_LOGI(kTag, "[this=%p][engineid=%d]Set custom style path same to last one = %s, not update",
                static_cast<void*>(this), m_engineId, normalised.c_str());
    return false;
  }
  m_cusPath = normalised;
  return true;
}

void COrvoSrvStyleBase::SetCusResPath(const char* path, int32_t kind) {
  CCustomResPathManager::Instance().SetCusResPath(path, kind);
}

void COrvoSrvStyleBase::StartUsageReport() {
  if (!m_host->IsMainMap() || !m_host->GetBoolParam(kParamUsageReport)) return;
  m_reportBudget.store(kUsageReportBudget);
  ReportResourceUsage(true);
}

void COrvoSrvStyleBase::ReportResourceUsage(bool /*reschedule*/) {
  if (m_reportBudget.load() <= 0) return;
  std::string text;
  {
    qtk::AutoLock lock(m_usageLock);
    for (auto* usage : {&m_styleUsage, &m_iconUsage}) {
      for (const auto& entry : *usage) {
        text += entry.first + ":" + std::to_string(entry.second) + "&";
      }
      usage->clear();
    }
  }
  if (!text.empty()) {
    SendUsageReport(text);
    m_reportBudget.fetch_sub(1);
  }
}

int32_t COrvoSrvStyleBase::GetUsageCount(int32_t assetType, const std::string& key) {
  qtk::AutoLock lock(m_usageLock);
  const auto& usage = assetType == kAssetStyleFile ? m_styleUsage : m_iconUsage;
  auto it = usage.find(key);
  return it == usage.end() ? 0 : it->second;
}
