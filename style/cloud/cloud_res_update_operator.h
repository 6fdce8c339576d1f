// The cloud-resource update operator: the single owner of the cloud-resource
// themes of the process and the entry point of everything cloud-resource
// related. It owns the themes by id, the table of built-in bundles, the
// request tracker of open bundle requests and the root directory of the
// bundle stores; it starts request passes and single requests, creates
// themes and dynamic bundles, carries a downloaded bundle's message from the
// logic thread to a background task and the result back to the logic
// thread, serves the style services' loads, checks and status queries, and
// passes the readiness of the default theme's main bundle to every view.
//
// Threads: message processing, update handling, request passes and the
// main-bundle status run on logic threads; setCloudResData and
// expandByMessage on the message task's pool thread; loads and checks on
// style-service threads. The theme table is read-locked for look-ups and
// passes and write-locked for insertion; the bundle table is read-only once
// built.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_res_messages.h"
#include "style/cloud/cloud_res_request_tracker.h"
#include "style/cloud/cloud_res_theme.h"
#include "style/cloud/cloud_res_view.h"
#include "style/service/style_service_host.h"

namespace maco {
class DataServiceLinks;
}  // namespace maco

namespace style_cloud {

// The default theme's id.
inline constexpr const char* kCloudDefaultThemeId = "f_standard";
// Subdirectory of the root directory that holds local cloud resources.
inline constexpr const char* kLocalCloudResDirName = "local_cloudres";
// Render devices visited by the main-bundle status (ids 0 to this).
inline constexpr int32_t kCloudResMaxDeviceId = 8;
// View state that carries the default theme's main-bundle readiness.
inline constexpr uint32_t kViewStateMainBundleReady = 1024;
// Separator of the fields of an update text.
inline constexpr char kUpdateTextSeparator = '|';
// What a separator in a bundle name becomes in an update text.
inline constexpr char kUpdateTextSeparatorStandIn = '_';
// Most digits of the request id of an update text.
inline constexpr size_t kUpdateTextMaxIdDigits = 10;

// The render devices of the map controller and their views.
class ICloudResDeviceRegistry {
 public:
  virtual ~ICloudResDeviceRegistry() = default;
  // Calls `visit` for every view of device `deviceId`; each view is valid
  // during its call. The number of views, or -1 when there is no such
  // device or it is marked destroyed.
  virtual int32_t forEachDeviceView(int32_t deviceId, const std::function<void(ICloudResView&)>& visit) = 0;
  // Sets boolean view state `state` of `view` (during a visit) through its
  // view-states facet.
  virtual void setViewState(ICloudResView& view, uint32_t state, bool value) = 0;
};

// The fields of an update text.
struct CloudResUpdateFields {
  std::string bundleName;
  std::string version;
  int32_t requestId = 0;
};

class CZvCloudResUpdateOperator : public ICloudResMessageReceiver, public style_service::IStyleCloudResource {
 public:
  // `environment` (the controller's map data links; not owned, may be
  // null) is handed to the request tracker and gives the store directory;
  // `devices` (not owned, may be null) the render devices and their views.
  // `clock` gives the tracker's milliseconds (empty: the monotonic clock).
  CZvCloudResUpdateOperator(maco::DataServiceLinks* environment, ICloudResDeviceRegistry* devices,
                            CloudResRequestTracker::Clock clock = CloudResRequestTracker::Clock());
  ~CZvCloudResUpdateOperator() override;
  CZvCloudResUpdateOperator(const CZvCloudResUpdateOperator&) = delete;
  CZvCloudResUpdateOperator& operator=(const CZvCloudResUpdateOperator&) = delete;

  // ---- themes ----
  CZvResThemeBase* findTheme(const std::string& themeID) const;
  // The theme of `themeID`, made when missing: a path theme for a kind
  // other than 0, else a cloud theme. An existing path theme takes the new
  // kind and path; any other existing theme is returned unchanged. Null for
  // an id that may not name a directory (empty, "..", other characters
  // than [A-Za-z0-9._-]).
  CZvResThemeBase* getOrCreateTheme(const std::string& themeID, int32_t kind, const std::string& path);
  CloudResRequestTracker* getEngineResTable() { return m_tracker.get(); }
  const MapBundleConfigTable& getBundleConfigTable() const { return m_configTable; }
  const std::string& getRootDir() const { return m_rootDir; }

  // ---- requests ----
  void triggerCloudResUpdate(const std::string& themeID, uint32_t engineId, ICloudResEngineProxy* proxy,
                             MapCloudResourceRequestParam::ReqModeType reqMode, const std::string& resVer, bool reset);
  // The request id of the main bundle's request, or 0.
  int32_t requireThemeBundles(const std::string& themeID, uint32_t engineId, ICloudResEngineProxy* proxy,
                              MapCloudResourceRequestParam::ReqModeType reqMode, int32_t reqId, bool reset);
  void requestCloudBundleResource(const std::string& themeID, uint32_t engineId, ICloudResEngineProxy* proxy,
                                  uint32_t resType);
  bool createDynamicBundleByTheme(const std::string& themeID, const MapBundleConfigParams& entry);

  // ---- messages ----
  // Logic thread: the host's message `text` for request `reqId` goes to the
  // request's theme as a message task; without a task the request's
  // outcome is reported (status 0) and its record removed.
  void processCloudResMsg(ICloudResView* view, const char* text, int32_t reqId, int32_t hostFlag);
  // Message task thread: unpacks the message's package and posts the
  // result with the request's notify message to the view.
  void setCloudResData(ICloudResView* view, const MapCloudResMessage& message) override;
  // Logic thread: applies a processed message (switch, refresh, status).
  // False for a malformed update text (counted and logged), a version that
  // may not name a store, and a request that is no longer open.
  bool handleCloudResUpdate(ICloudResView* view, const MapCloudResUpdateMsg& update);
  bool expandByMessage(ICloudResView* view, const MapCloudResMessage& message, MapCloudResBundleDLState& state,
                       std::vector<std::string>& names);
  // Separators in the bundle name become '_'.
  static std::string buildUpdateText(const MapCloudResMessage& message);
  // Splits an update text: at least three fields (more are ignored), the
  // third a decimal request id of at most 10 digits within int32. False
  // otherwise.
  static bool parseUpdateText(const std::string& text, CloudResUpdateFields* out);

  // ---- resources and status ----
  int32_t loadThemeResource(const std::string& themeID, MapCloudResType resType, const int8_t* name, uint8_t** buffer,
                            uint64_t& version, bool& readBackup, uint32_t engineId, const std::string& prefix);
  int32_t loadDefaultThemeResource(MapCloudResType resType, const int8_t* name, uint8_t** buffer, uint64_t& version,
                                   uint32_t engineId);
  bool checkCloudResource(const std::string& themeID, MapCloudResType resType, const int8_t* name, uint32_t engineId,
                          ICloudResEngineProxy* proxy, bool requestWhenMissing);
  bool isLimitedBundle(const std::string& themeID, MapCloudResType resType) const;
  // 1 not ready, 2 ready.
  int32_t getBundleStatus(const std::string& themeID, MapCloudResType resType) const;
  int32_t getDefaultBundleStatus(MapCloudResType resType) const;
  bool getBundleVersion(const std::string& themeID, MapCloudResType resType, std::string& version) const;
  void checkAllThemesStatus();
  void UpdateMainBundleStatus(bool status);

  // The engine proxy through which the presence checks of an engine's
  // style service request missing bundles (null removes it).
  void setEngineProxy(uint32_t engineId, ICloudResEngineProxy* proxy);

  // ---- style_service::IStyleCloudResource ----
  int32_t loadThemeResource(const std::string& themeId, int32_t type, const std::string& resKey, uint8_t** out,
                            uint64_t* version, bool* readBackup, int32_t engineId, const std::string& extra) override;
  bool checkCloudResource(const std::string& themeId, int32_t type, const std::string& resKey, bool flag,
                          int32_t engineId) override;

 private:
  void initBundleConfigTable();
  CZvCloudResTheme* findCloudTheme(const std::string& themeID) const;
  ICloudResEngineProxy* engineProxyOf(uint32_t engineId) const;
  // The request function of `engineId` for a theme of kind 1, else null.
  std::shared_ptr<const RequiceResProxyFunc> requestFunctionFor(const CZvResThemeBase* theme, uint32_t engineId) const;

  mutable std::shared_mutex m_themeLock;
  std::unordered_map<std::string, std::unique_ptr<CZvResThemeBase>> m_themes;
  std::string m_rootDir;
  std::unique_ptr<CloudResRequestTracker> m_tracker;
  MapBundleConfigTable m_configTable;
  ICloudResDeviceRegistry* m_devices;
  mutable std::shared_mutex m_proxyLock;
  std::unordered_map<uint32_t, ICloudResEngineProxy*> m_engineProxies;
};

}  // namespace style_cloud
