/*
 * Switches a view's theme, requests theme bundles for callers that want an answer, and loads the
 * feature profile and the cloud shader package. Bundle work goes through the operator reached from
 * the view's style, so most steps are skipped when the view has no style or no operator is
 * attached. A theme switch records the new id before it loads anything, because later steps read
 * the current theme from the style. A request can leave a waiting mark on its record, which the
 * timeout task checks and clears.
 */
#include "map_modules/framework/view/style/map_view_themes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "map_base/core/state/feature_profile.h"
#include "map_base/core/util/hash_std_string.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/framework/view/map_view_device_side.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_cloud_res.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_res_theme.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/service/style_service_constants.h"
#include "style/service/style_service_host.h"
#include "techniques/cloud_shader_registry.h"

namespace veld {

namespace {

constexpr char kThemeTag[] = "theme";
constexpr char kStyleUpdateTag[] = "style.update";
// The behaviour record of a theme setting.
constexpr char kThemeRecordPage[] = "setting";
constexpr char kThemeRecordEvent[] = "skin";
constexpr int32_t kThemeRecordValue = 1;

using style_cloud::MapCloudResourceRequestParam;

}  // namespace

// Looked up afresh on each call, so a style change or a detached operator takes effect at once.
// Null when the style, its cloud adapter or the operator is absent.
style_cloud::CZvCloudResUpdateOperator* MapViewThemes::cloudOperator() const {
  CMapStyle* style = m_view.getMapStyle();
  CMapViewCloudRes* cloud = style != nullptr ? style->getCloudResView() : nullptr;
  return cloud != nullptr ? cloud->updateOperator() : nullptr;
}

std::string MapViewThemes::currentThemeId() const {
  CMapStyle* style = m_view.getMapStyle();
  return style != nullptr ? style->GetCurrentThemeId() : std::string(style_service::DefaultThemeId());
}

bool MapViewThemes::isThemeReady(style_cloud::CZvResThemeBase* theme) {
  if (theme == nullptr) return false;
  // A path theme counts as ready without its bundle status being asked; any other theme needs its
  // main bundle ready.
  if (theme->isPathTheme() != 0) return true;
  return theme->getBundleStatus(style_cloud::kResTypeMain) == style_cloud::kBundleStatusReady;
}

// Asks the operator by theme id, so it needs no theme object, unlike isThemeReady. Without an
// operator no bundle is usable.
bool MapViewThemes::isBundleUsable(const std::string& themeId, int32_t resType) const {
  style_cloud::CZvCloudResUpdateOperator* op = cloudOperator();
  return op != nullptr && op->getBundleStatus(themeId, static_cast<style_cloud::MapCloudResType>(resType)) ==
                              style_cloud::kBundleStatusReady;
}

void MapViewThemes::recordTheme(const std::string& themeId) {
  // Read before the style is given the new id below, since the record names both. Going from theme
  // \"a\" to \"b\" writes skinFrom \"a\" and skinStyle \"b\".
  const std::string current = currentThemeId();
  // Setting the same theme again is normally not recorded; a pending record lets it through once,
  // as the flag is cleared below.
  if (themeId != current || m_recordPending) {
    const MapModeState mode = m_view.getMapModeTimeState(false);
    char record[512];
    snprintf(record, sizeof(record),
             "{\"mapMode\":%d,\"mapState\":%d,\"mapTime\":%d,\"currPageId\":\"\",\"skinFrom\":\"%s\","
             "\"skinStyle\":\"%s\"}",
             mode.mapMode, mode.mapState, mode.mapTime, current.c_str(), themeId.c_str());
    EventTrackManager::Instance().onSendBehaviorLog(m_view.getEngineId(), kThemeRecordPage, kThemeRecordEvent, record,
                                                    kThemeRecordValue, kThemeRecordValue);
  }
  m_recordPending = false;
  if (CMapStyle* style = m_view.getMapStyle()) style->setCurrentThemeId(themeId);
  // The mode is read back and stored again so that only the theme name changes.
  int32_t mode = 0;
  m_view.getCurrentTheme(nullptr, &mode);
  m_view.setCurrentTheme(themeId, mode);
}

void MapViewThemes::loadFeatureProfile() {
  CZvOrvoFramework* framework = m_view.getFramework();
  auto* profile =
      framework != nullptr
          ? framework->GetControlerRegistry()->FindAs<maco::FeatureProfileControler>(kControlerFeatureProfile)
          : nullptr;
  if (profile == nullptr) return;
  // A view without a profile name of its own: the main view takes the
  // process default, any other view none.
  std::string name = m_featureProfileName;
  if (name.empty() && m_view.deviceSide().isMainView()) name = framework->GetInnerMapEnv()->getDefaultProfileName();
  // With no name left the profile is emptied, so that data loaded for an earlier name does not
  // stay in force.
  if (name.empty()) {
    profile->Clear();
    return;
  }
  CMapStyle* style = m_view.getMapStyle();
  if (style == nullptr) return;
  char file[64];
  // The name and the numeric suffix are joined by an underscore: \"city\" with a suffix of 5 would
  // give \"city_5\".
  snprintf(file, sizeof(file), "%s_%d", name.c_str(), kFeatureProfileSuffix);
  uint8_t* bytes = nullptr;
  int8_t theme = style_service::kThemeCurrent;
  const int32_t size = style->LoadResByName(file, kFeatureProfileAssetType, &bytes, &theme);
  // A failed or empty load leaves the profile's present data as it is.
  if (size > 0 && bytes != nullptr) profile->SetDataWithBuffer(bytes, size);
  // Reached whether or not the load succeeded; freeing null does nothing.
  free(bytes);
}

void MapViewThemes::setFeatureProfileName(const std::string& name) {
  // Stored before the load, which reads the name from this member. An empty name is allowed and
  // selects the fallback there.
  m_featureProfileName = name;
  loadFeatureProfile();
}

void MapViewThemes::setMapTheme(const MapThemeParameter& theme) {
  const int32_t engineId = m_view.getEngineId();
  if (theme.themeId.empty()) {
    VELD_LOGW(kThemeTag, "set theme engineid = %d, themeId is empty!", engineId);
    return;
  }
  const std::string current = currentThemeId();
  VELD_LOGI(kThemeTag, "set theme engineid = %d, curThemeid = %s, newThemeId = %s, resPath = %s, storageMode = %d",
            engineId, current.c_str(), theme.themeId.c_str(), theme.resPath.c_str(), theme.storageMode);
  const std::string path = NormaliseThemeResPath(theme.resPath);
  style_cloud::CZvCloudResUpdateOperator* op = cloudOperator();
  style_cloud::CZvResThemeBase* resource = op != nullptr ? op->findTheme(theme.themeId) : nullptr;
  // Describes the theme object as found, before anything is created. Without one, `ready` is false
  // and the path and storage mode keep their defaults.
  MapThemeResourceState state;
  state.exists = resource != nullptr;
  state.ready = isThemeReady(resource);
  if (resource != nullptr) {
    state.path = resource->path();
    state.storageMode = resource->kind();
  }
  // When no switch is needed the theme is still recorded and made current, but no theme object is
  // touched and nothing is loaded.
  if (ChooseMapTheme(theme, current, state) != MapThemeChoice::kSwitch) {
    recordTheme(theme.themeId);
    return;
  }
  // Three cases: a ready theme keeps its path and takes the requested storage mode, a missing one
  // is created with the normalised path, and one that exists but is not ready is left as it is.
  if (resource != nullptr && state.ready) {
    resource->setPathAndKind(resource->path(), theme.storageMode);
  } else if (resource == nullptr && op != nullptr) {
    resource = op->getOrCreateTheme(theme.themeId, theme.storageMode, path);
  }
  recordTheme(theme.themeId);
  CMapStyle* style = m_view.getMapStyle();
  const bool custom = theme.themeId != style_service::DefaultThemeId();
  if (style != nullptr) style->SetThemeState(custom, static_cast<int32_t>(HashStdString(theme.themeId)));

  const bool initialised = m_view.isResourcesReady();
  // The default theme stops here while the view's resources are not made; its id and theme state
  // are already set by then. A custom theme goes on, but the bundle request below still waits for
  // the resources.
  if (!custom && !initialised) {
    VELD_LOGI(kThemeTag, "theme engineid = %d, res created false", engineId);
    return;
  }
  // Asked again rather than taken from `state.ready`, since the theme object may have been created
  // or changed just above.
  const bool ready = isThemeReady(resource);
  if (ready && style != nullptr) style->GetStyleIconsList();
  loadFeatureProfile();
  // A bundle is requested only if both checks fail: the theme object's own readiness and the
  // operator's status for the id. The call passes 0 where requestThemeRes passes its caller's
  // request id.
  if (initialised && resource != nullptr && !ready && !isBundleUsable(theme.themeId, style_cloud::kResTypeMain)) {
    VELD_LOGE(kThemeTag, "bundle res invalid [%s]", theme.themeId.c_str());
    CMapViewCloudRes* cloud = style != nullptr ? style->getCloudResView() : nullptr;
    if (op != nullptr && cloud != nullptr) {
      op->requireThemeBundles(theme.themeId, static_cast<uint32_t>(engineId), cloud->engineProxy(),
                              MapCloudResourceRequestParam::kReqModeExplicit, 0, false);
    }
  }
  m_view.getMapModeTimeState(false);
  VELD_LOGI(kThemeTag, "set theme engineid = %d, themeid = %s end!", engineId, theme.themeId.c_str());
}

int32_t MapViewThemes::requestThemeRes(const std::string& themeId, int32_t requestId, const std::string& callbackData) {
  const int32_t engineId = m_view.getEngineId();
  style_cloud::CZvCloudResUpdateOperator* op = cloudOperator();
  CMapStyle* style = m_view.getMapStyle();
  CMapViewCloudRes* cloud = style != nullptr ? style->getCloudResView() : nullptr;
  style_cloud::CZvResThemeBase* resource = op != nullptr ? op->findTheme(themeId) : nullptr;
  // An id not seen before gets a theme object with the built-in storage mode and an empty path, so
  // that its state can be checked below.
  if (resource == nullptr && op != nullptr)
    resource = op->getOrCreateTheme(themeId, kThemeStorageBuiltIn, std::string());
  // Stays at this value unless a theme object is found that is not ready. From there an unusable
  // main bundle gives kThemeCallbackWaiting and a usable one kThemeCallbackRequested.
  int32_t status = kThemeCallbackReady;
  if (resource != nullptr && !isThemeReady(resource)) {
    style_cloud::ICloudResEngineProxy* proxy = cloud != nullptr ? cloud->engineProxy() : nullptr;
    if (!isBundleUsable(themeId, style_cloud::kResTypeMain)) {
      const int32_t got = op->requireThemeBundles(themeId, static_cast<uint32_t>(engineId), proxy,
                                                  MapCloudResourceRequestParam::kReqModeExplicit, requestId, false);
      // The record is taken only when the operator answers with this very request id. With
      // requestId 7, an answer of 7 looks up record 7, while an answer of 5 leaves `pending` null:
      // no timeout is posted, yet the status is still waiting.
      std::shared_ptr<style_cloud::CloudResRequestRecord> pending =
          got == requestId ? op->getEngineResTable()->FindRecord(requestId) : nullptr;
      if (pending) {
        // The request waits for the host's answer, at most the timeout.
        pending->notifyAsync = 1;
        // The caller's data travels with the record, as the method returns before the answer
        // comes.
        pending->secondText = callbackData;
        // The task runs after this call has returned, when the reference `themeId` may no longer
        // be valid, so the task holds its own copy.
        const std::string id = themeId;
        m_view.postTask(
            kExecutorLogical, [this, id, requestId]() { callbackTimeoutThemeRes(id, requestId); },
            kThemeResourceTimeoutMs, nullptr);
      }
      status = kThemeCallbackWaiting;
    } else {
      // The operator already has the bundle ready although the theme object does not, so the
      // request goes out in repeat mode and without a timeout.
      op->requireThemeBundles(themeId, static_cast<uint32_t>(engineId), proxy,
                              MapCloudResourceRequestParam::kReqModeRepeat, requestId, false);
      status = kThemeCallbackRequested;
    }
  }
  VELD_LOGI(
      kThemeTag, "request theme res engineid = %d, themeid = %s, callbackStatus = %d pResTheme = %p, themeType = %d",
      engineId, themeId.c_str(), status, static_cast<void*>(resource), resource != nullptr ? resource->kind() : -1);
  return status;
}

void MapViewThemes::callbackTimeoutThemeRes(const std::string& themeId, int32_t requestId) {
  const int32_t engineId = m_view.getEngineId();
  style_cloud::CZvCloudResUpdateOperator* op = cloudOperator();
  // Looked up again by id rather than held by the task, so a record removed in the meantime is
  // noticed.
  std::shared_ptr<style_cloud::CloudResRequestRecord> pending =
      op != nullptr ? op->getEngineResTable()->FindRecord(requestId) : nullptr;
  // An answered request left the table (or stopped waiting): no timeout.
  if (!pending || pending->notifyAsync == 0) return;
  // Cleared before the host is told, so that a repeated timeout for the same request finds it no
  // longer waiting. It is cleared even when there is no host to tell.
  pending->notifyAsync = 0;
  if (IMapViewProxy* host = m_view.getMapViewProxy()) host->onThemeResourceTimeout(engineId, themeId, requestId);
  VELD_LOGI(kThemeTag, "callback timeout theme res engineid = %d, themeid = %s", engineId, themeId.c_str());
}

void MapViewThemes::triggerCloudShaderResDownload() {
  vitrel::StateMachine* states = m_view.getStateMachine();
  // Without a state machine all three flags read false, and the request below is not made.
  const bool bundle = states != nullptr && states->GetBool(kBoolStateLightBundle);
  const bool performance = states != nullptr && states->GetBool(kBoolStateLightPerformance);
  const bool lightCloud = states != nullptr && states->GetBool(kBoolStateLightCloud);
  VELD_LOGI(kStyleUpdateTag, "[this=%p]triggerCloudShaderResDownload lightbundle:%d lightPerf:%d lightCloud:%d",
            static_cast<void*>(&m_view), bundle ? 1 : 0, performance ? 1 : 0, lightCloud ? 1 : 0);
  style_cloud::CZvCloudResUpdateOperator* op = cloudOperator();
  CMapStyle* style = m_view.getMapStyle();
  CMapViewCloudRes* cloud = style != nullptr ? style->getCloudResView() : nullptr;
  // The states must read bundle on, performance on and cloud off: 1, 1, 0 makes the request, while
  // 1, 1, 1 does not. The registry must be enabled as well, and the adapter is needed for the
  // proxy that the request goes through.
  if (bundle && performance && !lightCloud && vitrel::CloudShaderResourceRegistry::Instance().IsEnabled() &&
      op != nullptr && cloud != nullptr) {
    op->requestCloudBundleResource(kCloudShaderBundleName, static_cast<uint32_t>(m_view.getEngineId()),
                                   cloud->engineProxy(), kCloudShaderBundleType);
  }
  VELD_LOGI(kStyleUpdateTag, "[this=%p]triggerCloudShaderResDownload ---", static_cast<void*>(&m_view));
}

void MapViewThemes::loadCloudShaderRes() {
  VELD_LOGI(kStyleUpdateTag, "[this=%p]loadCloudShaderRes start -1", static_cast<void*>(&m_view));
  vitrel::CloudShaderResourceRegistry& shaders = vitrel::CloudShaderResourceRegistry::Instance();
  style_cloud::CZvCloudResUpdateOperator* op = cloudOperator();
  // All three are needed before any bundle is read; otherwise the registry is left untouched.
  if (!shaders.IsEnabled() || m_view.getMapStyle() == nullptr || op == nullptr) return;
  VELD_LOGI(kStyleUpdateTag, "[this=%p]loadCloudShaderRes start -2", static_cast<void*>(&m_view));
  // The shader bundle is looked up under the default theme's id, whichever theme the view
  // currently shows.
  const std::string theme = style_service::DefaultThemeId();
  if (isBundleUsable(theme, kCloudShaderBundleType)) {
    uint8_t* bytes = nullptr;
    uint64_t version = 0;
    bool readBackup = false;
    const int32_t size = op->loadThemeResource(theme, static_cast<style_cloud::MapCloudResType>(kCloudShaderBundleType),
                                               reinterpret_cast<const int8_t*>(kCloudShaderItem), &bytes, version,
                                               readBackup, static_cast<uint32_t>(m_view.getEngineId()), std::string());
    if (size > 0 && bytes != nullptr) {
      // The loaded buffer is released with free, whereas this pointer releases with delete[], so
      // the bytes are copied instead of handed over. LoadPackage gets the owner's address and can
      // take the copy; if it does not, the copy is released at the end of this block.
      std::unique_ptr<uint8_t[]> package(new uint8_t[static_cast<size_t>(size)]);
      memcpy(package.get(), bytes, static_cast<size_t>(size));
      shaders.LoadPackage(kCloudShaderSlot, &package, static_cast<uint32_t>(size));
    }
    free(bytes);
  }
  VELD_LOGI(kStyleUpdateTag, "[this=%p]loadCloudShaderRes start -3", static_cast<void*>(&m_view));
}

bool MapViewThemes::isCloudShaderResReady() {
  VELD_LOGI(kStyleUpdateTag, "[this=%p]isCloudShaderResReady start", static_cast<void*>(&m_view));
  bool ready = false;
  style_cloud::CZvCloudResUpdateOperator* op = cloudOperator();
  const std::string theme = style_service::DefaultThemeId();
  // Only the bundle's version item is read here, not the shader package, so the check does not
  // load any shaders. The answer stays false if the bundle is not usable.
  if (op != nullptr && m_view.getMapStyle() != nullptr && isBundleUsable(theme, kCloudShaderBundleType)) {
    uint8_t* bytes = nullptr;
    uint64_t ignored = 0;
    bool readBackup = false;
    const int32_t size =
        op->loadThemeResource(theme, static_cast<style_cloud::MapCloudResType>(kCloudShaderBundleType),
                              reinterpret_cast<const int8_t*>(kCloudShaderVersionItem), &bytes, ignored, readBackup,
                              static_cast<uint32_t>(m_view.getEngineId()), std::string());
    // The size must match exactly; a shorter or longer item is not taken as a version.
    if (size == kCloudShaderVersionBytes && bytes != nullptr) {
      uint64_t version = 0;
      // The bytes are taken in the machine's own order: on a little-endian device a first byte of
      // 1 followed by zeros gives version 1.
      memcpy(&version, bytes, sizeof(version));
      vitrel::CloudShaderResourceRegistry& shaders = vitrel::CloudShaderResourceRegistry::Instance();
      ready = shaders.AcceptVersion(version);
      // The slot's version is set only after the registry has accepted it, so a refused one is not
      // stored by this call.
      if (ready) shaders.SetVersion(kCloudShaderSlot, version, kCloudShaderVersionBytes);
    }
    free(bytes);
  }
  VELD_LOGI(kStyleUpdateTag, "[this=%p]isCloudShaderResReady end res:%d", static_cast<void*>(&m_view), ready ? 1 : 0);
  return ready;
}

}  // namespace veld
