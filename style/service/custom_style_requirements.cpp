// Custom styles, the built-in style reloads and the style requirements of
// the style service.
#include <stdio.h>
#include <stdlib.h>

#include <utility>

#include "render/base/log.h"
#include "style/framework/map_style_controler_impl.h"
#include "style/service/orvo_srv_style_base.h"

using namespace style_service;

namespace {

constexpr const char* kRequireTag = "style";

// "%s" or "%s_%d" with the file suffix, cut to what a style file name holds.
std::string FormStyleName(const std::string& name, bool complete, const char* format = "%s_%d") {
  char buffer[kSkinFileNameMaxLength + 1];
  if (complete) {
    snprintf(buffer, sizeof(buffer), "%s", name.c_str());
  } else {
    snprintf(buffer, sizeof(buffer), format, name.c_str(), kSkinNameSuffix);
  }
  return buffer;
}

uint64_t LandCacheKey(int32_t styleType, int32_t time) {
  return CMapStyleControlerImpl::MakeStyleCacheKey(styleType, 0, time, kMapStateLand);
}

}  // namespace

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
  if (!force && m_host->IsMaterialLoaded(0, m_theme.GetRuntimeState())) return true;
  int8_t theme = static_cast<int8_t>(kThemeUndecided);
  uint8_t* buffer = nullptr;
  uint64_t version = 0;
  const int32_t size =
      loadIconAndStyleByNameImpl(1, kBuiltinStyleMaterial, kAssetStyleMaterial, &buffer, &version, &theme);
  bool posted = false;
  if (size > 0 && buffer != nullptr) {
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

bool COrvoSrvStyleBase::ReloadCustomStyle(const std::string& name, int32_t styleType, uint16_t customStyleKey) {
  uint8_t* buffer = nullptr;
  uint64_t version = 0;
  const int32_t asset = styleType == kStyleTypeGroup ? kAssetStyleGroup : kAssetStyleFile;
  const int32_t size = loadCustomIconOrStyle(customStyleKey, name, asset, &buffer, &version);
  bool result = false;
  if (size > 0 && buffer != nullptr) {
    result = m_host->SetCustomStyleData(buffer, size, styleType, customStyleKey, version, Djb2Hash(name.c_str()),
                                        m_theme.GetRuntimeState() != 0);
  }
  free(buffer);
  return result;
}

bool COrvoSrvStyleBase::SetInternationCustomStyle(int32_t styleMgrType, uint16_t customStyleKey, bool forceUpdate) {
  m_host->PrepareMaterial(customStyleKey, m_theme.GetRuntimeState(), m_theme.GetRuntimeHash());
  const uint32_t slot = m_theme.RuntimeSlot(true);

  if (forceUpdate || !m_host->IsMaterialLoaded(customStyleKey, m_theme.GetRuntimeState())) {
    ReloadCustomStyle(kBuiltinStyleMaterial, kStyleTypeMaterial, customStyleKey);
    m_host->ResetMaterialGroupVersion(customStyleKey);
    VITREL_LOGI(kRequireTag, "[this=%p][engineid=%d]load material Style, customStyleKey = %d, forceUpdate = %d",
                static_cast<void*>(this), m_engineId, customStyleKey, forceUpdate ? 1 : 0);
  }

  const std::string& configName = m_skin.GetConfigName();
  CZvSkinConfigManager* skin = m_skin.GetConfig();
  if ((forceUpdate || !skin->IsLoaded(slot)) && !configName.empty()) {
    uint8_t* buffer = nullptr;
    uint64_t version = 0;
    const int32_t size = loadCustomIconOrStyle(customStyleKey, configName, kAssetSkinConfig, &buffer, &version);
    if (size > 0 && buffer != nullptr) skin->SetDataWithBuffer(buffer, size, slot);
    free(buffer);
    VITREL_LOGI(kRequireTag, "[this=%p][engineid=%d]load config Style, customStyleKey = %d, config = %s, dataSize = %d",
                static_cast<void*>(this), m_engineId, customStyleKey, configName.c_str(), size);
  }

  bool ok = false;
  if ((styleMgrType & 1) != 0) {
    MapModeState last;
    m_host->GetLastModeState(&last);
    MapModeState probe = last;
    const std::string base = GetStyleName(probe, kStyleTypeBase, true);
    if (!base.empty()) {
      ok = ReloadCustomStyle(base, kStyleTypeBase, customStyleKey);
      VITREL_LOGI(kRequireTag, "[this=%p][engineid=%d]load base Style, customStyleKey = %d", static_cast<void*>(this),
                  m_engineId, customStyleKey);
      if (ok && m_host->GetBoolParam(kParamLightStylesActive)) {
        MapModeState lightProbe = last;
        const std::string light = GetStyleName(lightProbe, kStyleTypeLight, true);
        if (!light.empty()) {
          ReloadCustomStyle(light, kStyleTypeLight, customStyleKey);
          VITREL_LOGI(kRequireTag, "[this=%p][engineid=%d]load light base Style, customStyleKey = %d",
                      static_cast<void*>(this), m_engineId, customStyleKey);
        }
      }
    }
  }
  VITREL_LOGI(kRequireTag, "[this=%p][engineid=%d]loadStyle styleMgrType = %d, customStyleKey = %d, result = [%d]",
              static_cast<void*>(this), m_engineId, styleMgrType, customStyleKey, ok ? 1 : 0);
  return ok;
}

bool COrvoSrvStyleBase::DeferStyleRequirement(const maco::RequireStyleParam* param) {
  if (!m_host->GetBoolParam(kParamDeferStyleRequirements) || !m_host->IsMainMap() || m_host->IsFirstFrameDone()) {
    return false;
  }
  // A later requirement of the same pair replaces the earlier one.
  m_deferred[std::make_pair(param->styleType, param->key)] = *param;
  return true;
}

void COrvoSrvStyleBase::RequireStyleData(const maco::RequireStyleParam* param, bool cancelPending) {
  if (param == nullptr) return;
  if (!param->immediate && DeferStyleRequirement(param)) return;
  RequireStyleDataInner(param, cancelPending);
}

void COrvoSrvStyleBase::FlushDeferredRequirements() {
  if (m_deferred.empty() || !m_host->IsFirstFrameDone()) return;
  m_host->StopTaskCategory(kTaskCategoryStyleLoad);
  // Taken out first: serving a requirement never sees a half-served map.
  std::map<std::pair<int32_t, int32_t>, maco::RequireStyleParam> held;
  held.swap(m_deferred);
  for (const auto& entry : held) RequireStyleDataInner(&entry.second, false);
  m_host->AcceptTaskCategory(kTaskCategoryStyleLoad);
}

void COrvoSrvStyleBase::RequireStyleDataInner(const maco::RequireStyleParam* param, bool cancelPending) {
  if (param == nullptr) return;
  if (param->custom) {
    if (!param->name.empty()) {
      ReloadCustomStyle(FormStyleName(param->name, param->nameComplete), param->styleType,
                        static_cast<uint16_t>(param->key));
    } else if (!m_host->AddStyleLoadTask(param->styleType, param->key, param->taskFlag)) {
      VITREL_LOGW(kRequireTag, "[this=%p][engineid=%d]load task failure = %d", static_cast<void*>(this), m_engineId,
                  param->styleType);
    }
    return;
  }

  const int32_t scene = param->styleType;
  const int32_t type = param->key;
  const bool lightActive = m_host->GetBoolParam(kParamLightStylesActive);
  std::string name;
  std::string lightName;
  bool wantLight = false;
  int32_t time = 0;
  if (param->byState) {
    if (scene == kSceneBound) {
      FindStyleFileName(0, 0, kMapStateSceneBound, kStyleTypeBase, kSkinSlotDefault, &name);
    } else if (scene == kSceneLand) {
      time = type;
      FindStyleFileName(0, time, kMapStateLand, kStyleTypeBase, kSkinSlotDefault, &name);
      if (lightActive) {
        wantLight = true;
        FindStyleFileName(0, time, kMapStateLand, kStyleTypeLight, kSkinSlotDefault, &lightName);
      }
    } else {
      MapModeState last;
      m_host->GetLastModeState(&last);
      FindStyleFileName(last.mapMode, last.mapTime, last.mapState, kStyleTypeBase, kSkinSlotDefault, &name);
    }
  } else {
    name = FormStyleName(param->name, param->nameComplete);
    if (scene == kSceneLand) {
      wantLight = true;
      lightName = FormStyleName(param->name, false, "%sl_%d");
      if (m_host->IsStyleCacheEnabled()) {
        std::string night;
        FindStyleFileName(0, 1, kMapStateLand, kStyleTypeBase, kSkinSlotDefault, &night);
        time = !night.empty() && name.find(night) != std::string::npos ? 1 : 0;
      }
    }
  }
  if (name.empty()) return;

  const bool cacheable = scene == kSceneLand && m_host->IsStyleCacheEnabled();
  const int32_t asset = scene == kSceneOwn && type == kStyleTypeGroup ? kAssetStyleGroup : kAssetStyleFile;

  // One part of the requirement: from the cache or loaded; false when
  // nothing could be had.
  auto servePart = [&](const std::string& file, int32_t styleType, int32_t cacheType) {
    StyleDataRecord record;
    record.sceneId = scene;
    record.styleType = styleType;
    record.nameHash = Djb2Hash(file.c_str());
    if (cacheable) record.cacheKey = LandCacheKey(cacheType, time);
    uint8_t theme = 0;
    if (cacheable && m_host->FindCachedStyle(record.cacheKey, &theme)) {
      record.fromCache = 1;
    } else {
      uint8_t* buffer = nullptr;
      const int32_t size = loadIconAndStyleByName(1, file, asset, &buffer, &record.version, nullptr);
      if (size <= 0 || buffer == nullptr) {
        free(buffer);
        return false;
      }
      record.data.assign(buffer, buffer + size);
      free(buffer);
    }
    if (cancelPending && styleType != kStyleTypeLandMerge) m_host->StopTaskCategory(kTaskCategoryStyleLoad);
    m_host->PostStyleData(std::move(record));
    return true;
  };

  if (!servePart(name, type, kStyleTypeBase)) return;
  if (wantLight && lightActive && !lightName.empty()) {
    servePart(lightName, kStyleTypeLandMerge, kStyleTypeLight);
  }
}
