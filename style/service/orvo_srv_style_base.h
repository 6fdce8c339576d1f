// The style service of a map view: chooses the style files of the view's
// map mode, time and state, loads them (cloud cache of the right theme,
// cloud cache of the default theme, built-in file of the host), hands them to
// the view's style framework as style data and switches styles when the mode
// state, the light or the theme change. Its theme state, its skin
// configuration slots, its resource book (icon lists and usage counts) and
// its custom styles with the map core's style requirements
// (CustomStyleRequirements) are parts of their own that the service owns.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>

#include "style/framework/zv_skin_config.h"
#include "style/framework/zv_style_framework_host.h"
#include "style/service/custom_style_requirements.h"
#include "style/service/style_resource_book.h"
#include "style/service/style_resource_utils.h"
#include "style/service/style_service_constants.h"
#include "style/service/style_service_host.h"
#include "style/service/style_skin_slots.h"
#include "style/service/style_theme_state.h"

namespace style_service {

// The map core's icon request.
struct IconRequest {
  int32_t kind = 0;
  std::string name;
  uint64_t version = 0;
  uint8_t flag = 0;
};

// The suffix of the light style file at a level (integer parameter 26);
// the level is clamped to the table, 3 counts as 2.
const char* LightLevelSuffix(int32_t level);
// Inserts `suffix` in front of the last "_" of `name` ("x_sh_25" with "_m"
// gives "x_sh_m_25"); a name without "_" gets the suffix appended.
std::string InsertLightSuffix(const std::string& name, const char* suffix);
// The cache key of a (style type, mode state).
uint64_t StyleCacheKey(int32_t type, const MapModeState& ms);

}  // namespace style_service

class CZvConfigManager;

class COrvoSrvStyleBase : public style_service::CustomStyleService {
 public:
  using MapModeState = style_service::MapModeState;
  using IconRequest = style_service::IconRequest;

  // `host` (not owned) must outlive the service; it is not called here.
  COrvoSrvStyleBase(style_service::IStyleServiceHost* host, int32_t engineId);
  virtual ~COrvoSrvStyleBase();
  COrvoSrvStyleBase(const COrvoSrvStyleBase&) = delete;
  COrvoSrvStyleBase& operator=(const COrvoSrvStyleBase&) = delete;

  // ---- style choice and switching ----
  // The file name of `styleType` for `ms`; may set ms.mapState to 0 (the
  // base style of state 0 stands in for a missing entry). Empty: none.
  std::string GetStyleName(MapModeState& ms, int32_t styleType, bool second) override;
  std::string GetStaticStyleName(const MapModeState& ms);
  std::string GetLightStyleFileName(const MapModeState& ms);
  virtual bool isStiMapMode(const MapModeState& ms);
  virtual bool setStyleData(MapModeState ms, bool updateAnimation, MapModeState* unused);
  bool SetStyleDataInner(MapModeState& ms, bool lightOpen, bool changeState);
  bool SetBaseStyleData(const std::string& name, int32_t styleType, bool skipUnchanged);
  bool SetBaseStyleCacheData(const std::string& name, int32_t styleType, const MapModeState& ms);
  // The switch of the view's map mode state (logic thread).
  bool SetStyleByMapModeInner(const style_service::SetMapModeState& sms, bool isForceClear, bool changeTheme);
  bool SetStyleByMapMode(const style_service::SetMapModeState& sms, bool changeTheme) {
    return SetStyleByMapModeInner(sms, false, changeTheme);
  }
  virtual void SetDynamicLight(bool on);
  void SetThemeState(bool customTheme, int32_t themeHash);
  void SetRuntimeThemeState(bool customTheme, bool reloadAll);
  // Parameter 281 (light state of the theme) changed.
  void OnThemeLightParam(bool value);
  bool DoCloudResourceUpdate(const std::string& resKey, int32_t assetType);
  virtual bool IsStyleInUse(const std::string& resKey, int32_t assetType);
  virtual void ReloadResource(const std::string& resKey, int32_t assetType);
  void NotifyStaticModeState(const MapModeState& ms, bool flag);
  void SetTmcResourceName(const MapModeState& ms);
  void SetTrafficSwitches(bool variant, bool blind) {
    m_trafficVariant = variant;
    m_trafficBlind = blind;
  }
  // Posts business data 9 / 8 with a copy of the bytes; a null buffer posts
  // nothing.
  virtual void PostBusinessStyleData(const uint8_t* buffer, int32_t length, int32_t value, const std::string& path);
  virtual void PostStyleData(const uint8_t* buffer, int32_t length, int32_t sceneId, int32_t styleType,
                             uint64_t version, uint32_t nameHash);

  // The custom and runtime theme state.
  const style_service::StyleThemeState& GetThemeState() const override { return m_theme; }

  // Loads the view's skin configuration document `name` ("<config>_25")
  // into slot 0 or 1 (by the custom theme flag) and records the static
  // style name. False when nothing loads.
  bool SetConfigTable(const std::string& name);
  // The skin configuration slots, the configuration name and the static
  // style name.
  style_service::StyleSkinSlots& GetSkinSlots() override { return m_skin; }

  // Loads the map or lane profile `name` (asset type 7) into the current
  // set of `manager`. Defined with the configuration manager.
  bool SetGlobalConfigTable(CZvConfigManager* manager, const char* name);

  // ---- resource loading ----
  void SetCloudResOperator(style_service::IStyleCloudResource* op) { m_cloud = op; }
  int32_t loadIconAndStyleByNameImpl(int32_t type, const std::string& name, int32_t assetType, uint8_t** out,
                                     uint64_t* version, int8_t* theme);
  int32_t loadIconAndStyleByName(int32_t type, const std::string& name, int32_t assetType, uint8_t** out,
                                 uint64_t* version, int8_t* theme) override;
  int32_t LoadResourceFromCloudCachePath(const std::string& resKey, int32_t assetType, int32_t type, uint64_t baseVer,
                                         uint8_t** out, int32_t& err, uint64_t& version, bool& readBackup,
                                         int8_t* theme, const std::string& extra);
  int32_t LoadResourceFromCloudCachePathByThemeId(const std::string& themeId, const std::string& resKey, int32_t type,
                                                  uint64_t baseVer, uint8_t** out, int32_t& err, uint64_t& version,
                                                  bool& readBackup, const std::string& extra);
  int32_t loadCustomIconOrStyle(uint32_t customStyleKey, const std::string& name, int32_t assetType, uint8_t** out,
                                uint64_t* version) override;
  bool verifyZip(const std::string& name, int32_t assetType, uint8_t** buffer, int32_t* size);
  virtual int32_t LoadResByName(const std::string& name, int32_t assetType, uint8_t** out, int8_t* theme);
  virtual int32_t DoMapLoadResourceByName(const std::string& name, uint8_t** out, const std::string& themeId);
  int32_t GetStyleIconsList();
  // Copies the first entry of the chosen list that contains `prefix`;
  // false when there is none.
  bool FindResNameByPreNameAndTheme(const std::string& prefix, bool defaultList, std::string* out);
  int32_t LoadResourceByProxy(const std::string& themeId, const std::string& name, uint8_t** out, uint64_t& version);
  virtual bool CheckResource(int32_t type, const std::string& name, int32_t assetType, uint64_t* version, bool flag);
  bool CheckStyleResource(MapModeState ms, const IconRequest& request, int32_t requestType);
  virtual uint8_t* LoadIconsByKind(IconRequest& request, int32_t* size);
  virtual bool CheckIconsByKind(const IconRequest& request);
  virtual int32_t LoadModelResource(int32_t type, const std::string& name, int32_t kind, uint8_t** out,
                                    uint16_t customStyleKey);
  bool SetCusPath(const char* path);
  const std::string& GetCusPath() const { return m_cusPath; }
  static void SetCusResPath(const char* path, int32_t kind);
  void StartUsageReport();
  // Sends the usage counts as one text line through the host's behaviour
  // log and clears them once sent (see StyleResourceBook::ReportUsage);
  // the pending report is cancelled and, with `reschedule` while reports
  // are left in the budget, the next one is scheduled on the host's report
  // timer in kUsageReportPeriodMs.
  void ReportResourceUsage(bool reschedule);
  // The style icon lists and the usage counts.
  style_service::StyleResourceBook& GetResourceBook() { return m_book; }

  // ---- custom styles and style requirements ----
  // Reloads of the built-in style files of every mode ("style_0_25",
  // "style_rule_25", "style_material_25"): true when new data was
  // posted; ReloadStyleMaterial(false) is also true when the material is
  // loaded for the runtime theme state.
  virtual bool ReloadBaseStyle();
  virtual bool ReloadStyleRule();
  virtual bool ReloadStyleMaterial(bool force);
  bool ReloadBuiltinStyle(const char* name, int32_t assetType, int32_t styleType);
  // The custom styles and the style requirements of the map core.
  style_service::CustomStyleRequirements& GetCustomStyles() { return m_custom; }

  // The file name of `styleType` in the skin entry of (mode, time, state)
  // of configuration slot `slot`; false when there is none.
  bool FindStyleFileName(int32_t mode, int32_t time, int32_t state, int32_t styleType, uint32_t slot,
                         std::string* name) override;

 protected:
  // Records the base style of mode 1, time 0, state 0 in `slot` as the
  // static style name.
  void RefreshStaticStyleName(uint32_t slot);
  bool ApplyStyleOfType(int32_t type, const std::string& name, const MapModeState& ms);

  style_service::IStyleServiceHost* m_host;
  int32_t m_engineId;
  style_service::CustomStyleRequirements m_custom;
  style_service::IStyleCloudResource* m_cloud = nullptr;
  std::string m_cusPath;
  style_service::StyleSkinSlots m_skin;
  style_service::StyleResourceBook m_book;
  style_service::StyleThemeState m_theme;
  bool m_trafficVariant = true;
  bool m_trafficBlind = false;
};
