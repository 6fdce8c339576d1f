// What the style service needs from the view that owns it and from the
// cloud resource cache. The view (above this library) implements
// IStyleServiceHost; the cloud resource update operator implements
// IStyleCloudResource. Tests use fakes of both.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "map_base/core/param/map_mode_state.h"

namespace style_service {

// The view's map mode state and the request to switch it (a theme change
// builds one with fadeOut 0 and force 1).
using veld::MapModeState;
using veld::SetMapModeState;

// The style data record of business data 8, applied by the view's style
// framework. A record from the cache carries no bytes, only the cache key.
struct StyleDataRecord {
  int32_t sceneId = 0;
  int32_t styleType = 0;
  uint32_t nameHash = 0;
  uint64_t version = 0;
  std::vector<uint8_t> data;
  uint8_t fromCache = 0;
  uint64_t cacheKey = 0;
};

// A request of the host's resource operation: {0, 0, name, theme id}.
struct HostResourceRequest {
  int32_t kind = 0;
  int32_t flag = 0;
  std::string name;
  std::string themeId;
};

// The view's side of the service. Everything runs on the view's logic
// thread except the resource reads (RequireMapResource), which style-load
// tasks also make.
class IStyleServiceHost {
 public:
  virtual ~IStyleServiceHost() {}

  virtual int32_t GetEngineId() const = 0;
  // Whether the view logs its informational lines.
  virtual bool IsLogOn() const { return false; }
  // Whether the view is the main map.
  virtual bool IsMainMap() const { return false; }

  // Engine parameters of the view's map environment.
  virtual bool GetBoolParam(int32_t id) const = 0;
  virtual void SetBoolParam(int32_t id, bool value) = 0;
  virtual int32_t GetIntParam(int32_t id) const = 0;

  // Business data: posts of kinds 8, 9, 61, 62, 77 and the last applied
  // mode state (kind 27).
  virtual void PostStyleData(StyleDataRecord record) = 0;
  virtual void PostStyleBuffer(std::vector<uint8_t> data, int32_t value, const std::string& path) = 0;
  virtual bool GetLastModeState(MapModeState* out) = 0;
  virtual void SetLastModeState(const MapModeState& state) = 0;
  virtual void PostNightTime(bool night) = 0;
  virtual void PostStaticMode(bool isStatic, bool flag) = 0;
  virtual void PostTmcChanged() = 0;
  virtual bool IsCardResourceInUse(const std::string& /*name*/) { return false; }

  // The resource usage report: one text line of counts to the view's
  // behaviour log (false when nothing took it), and the report timer: runs
  // `task` once after `delayMs` on the view's logic thread, replacing a
  // report still pending (an empty task only drops the pending one). A host
  // without them sends nothing and schedules nothing.
  virtual bool SendUsageLine(const std::string& /*line*/) { return false; }
  virtual void ScheduleUsageReport(int64_t /*delayMs*/, std::function<void()> /*task*/) {}

  // The user parameters: render-effect light value (false when there is no
  // render-effect flag), the light flag, the traffic style name, animation
  // bits and render requests.
  virtual bool GetRenderEffectLight(bool* value) const = 0;
  virtual void SetLightFlag(bool on) = 0;
  virtual void SetSceneRenderEffect(bool /*on*/) {}
  virtual void SetTmcResourceName(const std::string& name) = 0;
  virtual void SetAnimationSwitch(bool /*on*/, bool /*present*/) {}
  virtual void RequireRender(int32_t /*reason*/) {}
  virtual void RequireRenderFrames(int32_t /*frames*/) {}

  // The view's style framework: the version table per style type, the
  // static runtime custom flag and the mode change notifications.
  virtual uint64_t GetStyleVersion(int32_t type) const = 0;
  virtual void SetStyleVersion(int32_t type, uint64_t version) = 0;
  virtual void SetStaticRuntimeCustomFlag(int32_t /*type*/, int8_t /*theme*/) {}
  virtual void ChangeMode(bool /*forceClear*/, bool /*changed*/) {}
  virtual void PurgeStyleManagers() {}
  virtual void ApplyStyleRuleGroup() {}
  virtual void NotifyStyleChanged() {}
  virtual bool HasStaticStyleRecord() const { return false; }

  // The style manager controller's cache: enabled, an entry of `key` (its
  // recorded theme state in `*theme`), clearing and load states.
  virtual bool IsStyleCacheEnabled() const { return false; }
  virtual bool FindCachedStyle(uint64_t /*key*/, uint8_t* /*theme*/) { return false; }
  virtual void ClearStyleCache() {}
  virtual void ResetLoadStates() {}

  // The custom styles of a custom style key: the style framework's custom
  // style data (false when it was not taken), the material data of the key
  // (key 0: the default material data) and the style load task of a custom
  // requirement without a name (false when the view's task proxy does not
  // run).
  virtual bool HasStyleFramework() const { return true; }
  virtual bool SetCustomStyleData(const uint8_t* /*buffer*/, int32_t /*length*/, int32_t /*styleType*/,
                                  uint16_t /*customKey*/, uint64_t /*version*/, uint32_t /*nameHash*/,
                                  bool /*customTheme*/) {
    return false;
  }
  virtual void PrepareMaterial(uint16_t /*customKey*/, uint8_t /*themeState*/, uint32_t /*themeHash*/) {}
  virtual bool IsMaterialLoaded(uint16_t /*customKey*/, uint8_t /*themeState*/) const { return false; }
  virtual void ResetMaterialGroupVersion(uint16_t /*customKey*/) {}
  virtual bool AddStyleLoadTask(int32_t /*styleType*/, int32_t /*customKey*/, uint8_t /*taskFlag*/) { return false; }
  // Whether the view's first frame has completed.
  virtual bool IsFirstFrameDone() const { return true; }

  // Task category control of the view's task proxy.
  virtual void StopTaskCategory(int32_t /*category*/) {}
  virtual void AcceptTaskCategory(int32_t /*category*/) {}

  // The host's resource operation: a malloc'ed buffer and its length
  // (false: nothing).
  virtual bool RequireMapResource(const HostResourceRequest& request, uint8_t** out, int32_t* length) = 0;

  // Observer notifications: a style error {code, name} and map events.
  virtual void NotifyStyleError(int32_t /*code*/, const std::string& /*name*/) {}
  virtual void NotifyMapEvent(int32_t /*event*/, int32_t /*value*/) {}
  // The render framework's change notification (56: the theme changed).
  virtual void NotifyRenderChange(int32_t /*change*/) {}

  // The view's theme ids: current and runtime (the user parameters).
  virtual std::string GetCurrentThemeId() const = 0;
  virtual void SetRuntimeThemeId(const std::string& themeId) = 0;
};

// The cloud resource cache of the process.
class IStyleCloudResource {
 public:
  virtual ~IStyleCloudResource() {}
  // Loads `resKey` of cloud bundle `type` for theme `themeId`: a malloc'ed
  // buffer and its size (<= 0: nothing). May clear `readBackup` for a
  // resource it knows but could not deliver.
  virtual int32_t loadThemeResource(const std::string& themeId, int32_t type, const std::string& resKey, uint8_t** out,
                                    uint64_t* version, bool* readBackup, int32_t engineId,
                                    const std::string& extra) = 0;
  virtual bool checkCloudResource(const std::string& themeId, int32_t type, const std::string& resKey, bool flag,
                                  int32_t engineId) = 0;
};

// The process-wide id of the default theme.
const char* DefaultThemeId();

}  // namespace style_service
