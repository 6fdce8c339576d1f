// The style service of a map view (CMapStyle): the view's side of the style
// service. It answers the service's questions from the view (engine
// parameters, the last applied mode state, the host's resources, the
// user parameters) and hands its style data (business data 8) to the
// view's style framework on the view's logic thread. The map controller makes it for every view it creates; the view
// keeps it for its whole life.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/business/facets/map_styles_operator_impl.h"
#include "map_modules/framework/view/style/map_view_cloud_res.h"
#include "render/base/ref_counted.h"
#include "style/service/orvo_srv_style_base.h"

class CMapStyle;
class CMapStyleControlerImpl;
class CZvStyleFramework;

namespace style_cloud {
class CZvCloudResUpdateOperator;
}  // namespace style_cloud

namespace veld {
class IMapViewOwner;
// The style state a view keeps across app starts (its record and store
// below).
struct MapStyleSavedState {
  MapModeState modeState;
  std::string baseStyleName;
};

// The theme resource a selection finds in the cloud-resource operator.
struct MapThemeResourceState {
  bool exists = false;
  bool ready = false;
  std::string path;
  int32_t storageMode = kThemeStorageBuiltIn;
};

enum class MapThemeChoice {
  kRefused,     // no theme id
  kRecordOnly,  // the theme is current already: only the setting is recorded
  kSwitch,      // the theme resource takes the requested storage mode (made when missing) and becomes current
};

// The resource path with a trailing "/" (an empty path stays empty).
std::string NormaliseThemeResPath(const std::string& path);
// What selecting `theme` does, given the current theme id and the theme's
// resource; `theme.resPath` is compared normalised.
MapThemeChoice ChooseMapTheme(const MapThemeParameter& theme, const std::string& currentThemeId,
                              const MapThemeResourceState& resource);
// The style state a map view keeps across app starts: the last applied
// mode state and the base style name, written when the app goes to the
// background (with the glyph caches) and read when the view starts again.
// The record is stored through the host's file store, one per engine id:
//   "MSST" | version u8 (1) | mode, time, state i32 | name length u16 |
//   name bytes | CRC-32 of everything before it (u32), little endian.
// A record whose length, version or check does not match is refused.

// The longest base style name a record holds.
inline constexpr size_t kStyleStateNameLimit = 1024;
// The host file store's module of the engine's small files.
inline constexpr int32_t kStyleStateFileModule = 101;

std::vector<uint8_t> EncodeStyleState(const MapStyleSavedState& state);
// False (and `out` untouched) for a damaged or foreign record.
bool DecodeStyleState(const uint8_t* data, size_t size, MapStyleSavedState* out);

// The record's file name for an engine id ("map_style_state_<id>.dat").
std::string StyleStateFileName(int32_t engineId);
// Through the installed host file store; false without one or when the
// store fails. A damaged record read back is refused with a log line.
bool SaveStyleState(int32_t engineId, const MapStyleSavedState& state);
bool LoadStyleState(int32_t engineId, MapStyleSavedState* out);

// The style's state of `style`'s view saved now (false without a last mode
// state or a store), and the record its engine saved in the last run.
bool SaveViewStyleState(::CMapStyle* style);
bool LoadViewStyleState(::CMapStyle* style, MapStyleSavedState* out);

}  // namespace veld

class CMapStyle : public vitrel::RefCounted,
                  public style_service::IStyleServiceHost,
                  public COrvoSrvStyleBase,
                  public IMapViewCloudResStyle {
 public:
  CMapStyle();
  ~CMapStyle() override;
  CMapStyle(const CMapStyle&) = delete;
  CMapStyle& operator=(const CMapStyle&) = delete;

  // The owning view (set by MapViewStyling::setMapStyle; null detaches).
  void bindView(veld::IMapViewOwner* view);
  veld::IMapViewOwner* getView() const override { return m_view; }

  // The preparation steps of the first style load: the style rules, then
  // the style materials of the runtime theme (each true when it posted new
  // data); the finishing step marks the first load done.
  bool prepareStyle() {
    ++m_prepareCount;
    return ReloadStyleRule();
  }
  bool prepareResources() {
    ++m_prepareCount;
    return ReloadStyleMaterial(false);
  }
  void finishStyle(bool /*flag*/) { m_finished = true; }

  int32_t getPrepareCount() const { return m_prepareCount; }
  bool isFinished() const { return m_finished; }

  // What the service posted last per style type (business data 8), without
  // the bytes: for the view's diagnostics.
  struct PostedStyle {
    int32_t styleType = 0;
    uint32_t nameHash = 0;
    uint64_t version = 0;
    size_t size = 0;
    bool fromCache = false;
    int32_t result = -1;  // the style framework's answer (-1: not applied yet)
  };
  const std::map<int32_t, PostedStyle>& getPostedStyles() const { return m_posted; }
  int32_t getPostedCount() const { return m_postedCount; }

  // ---- IStyleServiceHost ----
  int32_t GetEngineId() const override;
  bool IsLogOn() const override;
  bool IsMainMap() const override;
  bool GetBoolParam(int32_t id) const override;
  void SetBoolParam(int32_t id, bool value) override;
  int32_t GetIntParam(int32_t id) const override;
  void PostStyleData(style_service::StyleDataRecord record) override;
  // Business data 9: a style buffer becomes the view's internal texture of
  // its value's type (an empty or oversized buffer is refused with a log
  // line). Business data 62 (PostStaticMode): the static-mode flag and the
  // second flag go to the view's message consumer.
  void PostStyleBuffer(std::vector<uint8_t> data, int32_t value, const std::string& path) override;
  bool GetLastModeState(veld::MapModeState* out) override;
  void SetLastModeState(const veld::MapModeState& state) override;
  void PostNightTime(bool night) override;
  void PostStaticMode(bool isStatic, bool flag) override;
  void PostTmcChanged() override;
  // The render-effect light value, the light flag and the traffic style
  // name live in the view's user parameters.
  bool GetRenderEffectLight(bool* value) const override;
  void SetLightFlag(bool on) override;
  void SetTmcResourceName(const std::string& name) override;
  std::string getTmcResourceName() const;
  // The two traffic switches of the style (the variant and the blind
  // palette).
  bool getTrafficVariant() const { return m_trafficVariant; }
  bool getTrafficBlind() const { return m_trafficBlind; }
  // The usage report: its line goes to the view's behaviour log (the
  // engine's event tracking), its timer is a cancelable task of the view's
  // logic executor.
  bool SendUsageLine(const std::string& line) override;
  void ScheduleUsageReport(int64_t delayMs, std::function<void()> task) override;
  void RequireRender(int32_t reason) override;
  uint64_t GetStyleVersion(int32_t type) const override;
  void SetStyleVersion(int32_t type, uint64_t version) override;
  void SetStaticRuntimeCustomFlag(int32_t type, int8_t theme) override;
  void ChangeMode(bool forceClear, bool changed) override;
  void PurgeStyleManagers() override;
  void ApplyStyleRuleGroup() override;
  void NotifyStyleChanged() override;
  bool IsStyleCacheEnabled() const override;
  bool FindCachedStyle(uint64_t key, uint8_t* theme) override;
  void ClearStyleCache() override;
  void ResetLoadStates() override;
  bool RequireMapResource(const style_service::HostResourceRequest& request, uint8_t** out, int32_t* length) override;
  void NotifyStyleError(int32_t code, const std::string& name) override;
  void NotifyMapEvent(int32_t event, int32_t value) override;
  // The current theme id: the default theme's until a theme was recorded
  // (setCurrentThemeId); the runtime theme id is kept here and in the
  // view's framework.
  std::string GetCurrentThemeId() const override;
  void setCurrentThemeId(const std::string& themeId) { m_currentThemeId = themeId; }
  void SetRuntimeThemeId(const std::string& themeId) override;
  // Any thread: the hash of the active resource set (the runtime theme's
  // resources; 0 before a theme was decided).
  int32_t getResourceSetHash() const { return m_resourceSetHash.load(std::memory_order_acquire); }
  // The runtime theme id; the current one until one was set.
  std::string getRuntimeThemeId() const override;
  // Custom styles: the decoded data goes to the view's style framework; a
  // custom requirement without a name becomes a custom style load task on
  // the view's task pool.
  bool SetCustomStyleData(const uint8_t* buffer, int32_t length, int32_t styleType, uint16_t customKey,
                          uint64_t version, uint32_t nameHash, bool customTheme) override;
  bool AddStyleLoadTask(int32_t styleType, int32_t customKey, uint8_t taskFlag) override;

  // The controller's cloud-resource operator (not owned; null detaches):
  // the service loads and checks through it, and the view's custom style
  // loads reach it.
  void setCloudResUpdateOperator(style_cloud::CZvCloudResUpdateOperator* op);
  CMapViewCloudRes* getCloudResView() const { return m_cloudRes.get(); }
  // The reference count its cloud-resource adapter holds while posted work
  // runs (IMapViewCloudResStyle).
  const vitrel::RefCounted* cloudResHolder() const override { return this; }

  using COrvoSrvStyleBase::PostStyleData;

 private:
  veld::IMapViewOwner* m_view = nullptr;
  int32_t m_prepareCount = 0;
  bool m_finished = false;
  // The view's style framework (null without a view or framework).
  CZvStyleFramework* styleFramework() const;
  CMapStyleControlerImpl* styleController() const;
  // Hands a record to the style framework (logic thread).
  void applyStyleData(const style_service::StyleDataRecord& record);

  std::map<int32_t, PostedStyle> m_posted;
  int32_t m_postedCount = 0;
  std::string m_currentThemeId;
  std::string m_runtimeThemeId;
  std::atomic<int32_t> m_resourceSetHash{0};
  std::shared_ptr<veld::CancelableHolder>
      m_usageReport;  // the pending usage report  // of the runtime theme id; read by the texture workers
  std::unique_ptr<CMapViewCloudRes> m_cloudRes;
};
