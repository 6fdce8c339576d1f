/*
 * Serves requests for style files by finding the file name, getting the data and handing it to the
 * host. RequireStyleData either holds a request in m_deferred or serves it at once;
 * FlushDeferredRequirements serves the held ones and does nothing until the first frame is done.
 * Custom requests go through ReloadCustomStyle or a load task, the others are posted as records
 * with loaded bytes or a cache key. SetInternationCustomStyle is a separate entry that loads
 * material, skin configuration, base and light style in that order.
 */
#include "style/service/custom_style_requirements.h"

#include <stdio.h>
#include <stdlib.h>

#include <utility>

#include "render/base/log.h"
#include "style/framework/map_style_controler_impl.h"
#include "style/service/style_resource_utils.h"
#include "style/service/style_skin_slots.h"
#include "style/service/style_theme_state.h"

namespace style_service {

namespace {

constexpr const char* kRequireTag = "style";

// "%s" or "%s_%d" with the file suffix, cut to what a style file name holds.
std::string FormStyleName(const std::string& name, bool complete, const char* format = "%s_%d") {
  // snprintf cuts a longer name at kSkinFileNameMaxLength characters and still terminates it. A
  // format given by the caller must take a string and then an int; it is ignored for a complete
  // name.
  char buffer[kSkinFileNameMaxLength + 1];
  if (complete) {
    snprintf(buffer, sizeof(buffer), "%s", name.c_str());
  } else {
    snprintf(buffer, sizeof(buffer), format, name.c_str(), kSkinNameSuffix);
  }
  return buffer;
}

uint64_t LandCacheKey(int32_t styleType, int32_t time) {
  // The second argument and the state are fixed, so land keys differ only by style type and time.
  return CMapStyleControlerImpl::MakeStyleCacheKey(styleType, 0, time, kMapStateLand);
}

}  // namespace

CustomStyleRequirements::CustomStyleRequirements(CustomStyleService& service, IStyleServiceHost* host, int32_t engineId)
    : m_service(service), m_host(host), m_engineId(engineId) {}

bool CustomStyleRequirements::ReloadCustomStyle(const std::string& name, int32_t styleType, uint16_t customStyleKey) {
  uint8_t* buffer = nullptr;
  uint64_t version = 0;
  const int32_t asset = styleType == kStyleTypeGroup ? kAssetStyleGroup : kAssetStyleFile;
  const int32_t size = m_service.loadCustomIconOrStyle(customStyleKey, name, asset, &buffer, &version);
  bool result = false;
  if (size > 0 && buffer != nullptr) {
    // The host can read the buffer only during this call, since it is freed right after. The hash
    // is taken from the name as it was passed in.
    result = m_host->SetCustomStyleData(buffer, size, styleType, customStyleKey, version, Djb2Hash(name.c_str()),
                                        m_service.GetThemeState().GetRuntimeState() != 0);
  }
  // Reached on failed loads too; freeing a null pointer does nothing.
  free(buffer);
  return result;
}

// The result speaks for the base style alone: with bit 0 of styleMgrType clear (2, for example) it
// is false even if material and configuration were loaded.
bool CustomStyleRequirements::SetInternationCustomStyle(int32_t styleMgrType, uint16_t customStyleKey,
                                                        bool forceUpdate) {
  m_host->PrepareMaterial(customStyleKey, m_service.GetThemeState().GetRuntimeState(),
                          m_service.GetThemeState().GetRuntimeHash());
  const uint32_t slot = m_service.GetThemeState().RuntimeSlot(true);

  if (forceUpdate || !m_host->IsMaterialLoaded(customStyleKey, m_service.GetThemeState().GetRuntimeState())) {
    ReloadCustomStyle(kBuiltinStyleMaterial, kStyleTypeMaterial, customStyleKey);
    // Happens whether or not the reload above succeeded.
    m_host->ResetMaterialGroupVersion(customStyleKey);
    VITREL_LOGI(kRequireTag, "[this=%p][engineid=%d]load material Style, customStyleKey = %d, forceUpdate = %d",
                static_cast<void*>(&m_service), m_engineId, customStyleKey, forceUpdate ? 1 : 0);
  }

  const std::string& configName = m_service.GetSkinSlots().GetConfigName();
  CZvSkinConfigManager* skin = m_service.GetSkinSlots().GetConfig();
  // An empty configuration name skips the load even when an update is forced.
  if ((forceUpdate || !skin->IsLoaded(slot)) && !configName.empty()) {
    uint8_t* buffer = nullptr;
    uint64_t version = 0;
    const int32_t size =
        m_service.loadCustomIconOrStyle(customStyleKey, configName, kAssetSkinConfig, &buffer, &version);
    if (size > 0 && buffer != nullptr) skin->SetDataWithBuffer(buffer, size, slot);
    free(buffer);
    VITREL_LOGI(kRequireTag, "[this=%p][engineid=%d]load config Style, customStyleKey = %d, config = %s, dataSize = %d",
                static_cast<void*>(&m_service), m_engineId, customStyleKey, configName.c_str(), size);
  }

  bool ok = false;
  if ((styleMgrType & 1) != 0) {
    MapModeState last;
    m_host->GetLastModeState(&last);
    MapModeState probe = last;
    const std::string base = m_service.GetStyleName(probe, kStyleTypeBase, true);
    if (!base.empty()) {
      ok = ReloadCustomStyle(base, kStyleTypeBase, customStyleKey);
      VITREL_LOGI(kRequireTag, "[this=%p][engineid=%d]load base Style, customStyleKey = %d",
                  static_cast<void*>(&m_service), m_engineId, customStyleKey);
      // The light style is loaded only on top of a base style that was accepted, and its own
      // failure does not change the result.
      if (ok && m_host->GetBoolParam(kParamLightStylesActive)) {
        MapModeState lightProbe = last;
        const std::string light = m_service.GetStyleName(lightProbe, kStyleTypeLight, true);
        if (!light.empty()) {
          ReloadCustomStyle(light, kStyleTypeLight, customStyleKey);
          VITREL_LOGI(kRequireTag, "[this=%p][engineid=%d]load light base Style, customStyleKey = %d",
                      static_cast<void*>(&m_service), m_engineId, customStyleKey);
        }
      }
    }
  }
  VITREL_LOGI(kRequireTag, "[this=%p][engineid=%d]loadStyle styleMgrType = %d, customStyleKey = %d, result = [%d]",
              static_cast<void*>(&m_service), m_engineId, styleMgrType, customStyleKey, ok ? 1 : 0);
  return ok;
}

bool CustomStyleRequirements::DeferStyleRequirement(const maco::RequireStyleParam* param) {
  // Holding needs all three: the parameter set, the main map, and a first frame still to come. The
  // parameter is copied, so the caller's object may go away; cancelPending is not kept.
  if (!m_host->GetBoolParam(kParamDeferStyleRequirements) || !m_host->IsMainMap() || m_host->IsFirstFrameDone()) {
    return false;
  }
  // A later requirement of the same pair replaces the earlier one.
  m_deferred[std::make_pair(param->styleType, param->key)] = *param;
  return true;
}

void CustomStyleRequirements::RequireStyleData(const maco::RequireStyleParam* param, bool cancelPending) {
  if (param == nullptr) return;
  if (!param->immediate && DeferStyleRequirement(param)) return;
  RequireStyleDataInner(param, cancelPending);
}

void CustomStyleRequirements::FlushDeferredRequirements() {
  if (m_deferred.empty() || !m_host->IsFirstFrameDone()) return;
  m_host->StopTaskCategory(kTaskCategoryStyleLoad);
  // Taken out first: serving a requirement never sees a half-served map.
  std::map<std::pair<int32_t, int32_t>, maco::RequireStyleParam> held;
  held.swap(m_deferred);
  // Served in ascending order of style type and key, not of arrival: (2, 5) goes before (3, 0)
  // even if it was held later.
  for (const auto& entry : held) RequireStyleDataInner(&entry.second, false);
  m_host->AcceptTaskCategory(kTaskCategoryStyleLoad);
}

void CustomStyleRequirements::RequireStyleDataInner(const maco::RequireStyleParam* param, bool cancelPending) {
  if (param == nullptr) return;
  if (param->custom) {
    if (!param->name.empty()) {
      ReloadCustomStyle(FormStyleName(param->name, param->nameComplete), param->styleType,
                        static_cast<uint16_t>(param->key));
    } else if (!m_host->AddStyleLoadTask(param->styleType, param->key, param->taskFlag)) {
      VITREL_LOGW(kRequireTag, "[this=%p][engineid=%d]load task failure = %d", static_cast<void*>(&m_service),
                  m_engineId, param->styleType);
    }
    return;
  }

  // For a request that is not custom the two fields change meaning: styleType carries the scene
  // and key the style type, or the time for a land request by state.
  const int32_t scene = param->styleType;
  const int32_t type = param->key;
  const bool lightActive = m_host->GetBoolParam(kParamLightStylesActive);
  std::string name;
  std::string lightName;
  bool wantLight = false;
  int32_t time = 0;
  if (param->byState) {
    if (scene == kSceneBound) {
      m_service.FindStyleFileName(0, 0, kMapStateSceneBound, kStyleTypeBase, kSkinSlotDefault, &name);
    } else if (scene == kSceneLand) {
      time = type;
      m_service.FindStyleFileName(0, time, kMapStateLand, kStyleTypeBase, kSkinSlotDefault, &name);
      if (lightActive) {
        wantLight = true;
        m_service.FindStyleFileName(0, time, kMapStateLand, kStyleTypeLight, kSkinSlotDefault, &lightName);
      }
    } else {
      MapModeState last;
      m_host->GetLastModeState(&last);
      m_service.FindStyleFileName(last.mapMode, last.mapTime, last.mapState, kStyleTypeBase, kSkinSlotDefault, &name);
    }
  } else {
    name = FormStyleName(param->name, param->nameComplete);
    if (scene == kSceneLand) {
      wantLight = true;
      // The light file's name is the base name with an "l" before the suffix: "abc_" plus the
      // suffix becomes "abcl_" plus the suffix.
      lightName = FormStyleName(param->name, false, "%sl_%d");
      // A request by name carries no time, and only the cache key needs one. It is derived by
      // looking up the file for time 1: if that name occurs within the requested one the time is
      // 1, otherwise 0.
      if (m_host->IsStyleCacheEnabled()) {
        std::string night;
        m_service.FindStyleFileName(0, 1, kMapStateLand, kStyleTypeBase, kSkinSlotDefault, &night);
        time = !night.empty() && name.find(night) != std::string::npos ? 1 : 0;
      }
    }
  }
  // Catches lookups that found nothing. A name built with a suffix is never empty, since even an
  // empty base gives "_" and the number.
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
    // Set for loaded data as well as for a cache hit, so the key travels with the bytes.
    if (cacheable) record.cacheKey = LandCacheKey(cacheType, time);
    uint8_t theme = 0;
    if (cacheable && m_host->FindCachedStyle(record.cacheKey, &theme)) {
      record.fromCache = 1;
    } else {
      uint8_t* buffer = nullptr;
      const int32_t size = m_service.loadIconAndStyleByName(1, file, asset, &buffer, &record.version, nullptr);
      if (size <= 0 || buffer == nullptr) {
        free(buffer);
        return false;
      }
      record.data.assign(buffer, buffer + size);
      free(buffer);
    }
    // Running loads are stopped only once the new data is in hand, so a failed load leaves them
    // alone. The light part is exempt, as it follows a base part of the same request.
    if (cancelPending && styleType != kStyleTypeLandMerge) m_host->StopTaskCategory(kTaskCategoryStyleLoad);
    m_host->PostStyleData(std::move(record));
    return true;
  };

  // The base part is posted first, and without it no light part is sent. A missing light file is
  // tolerated.
  if (!servePart(name, type, kStyleTypeBase)) return;
  if (wantLight && lightActive && !lightName.empty()) {
    servePart(lightName, kStyleTypeLandMerge, kStyleTypeLight);
  }
}

}  // namespace style_service
