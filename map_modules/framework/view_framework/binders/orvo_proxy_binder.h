// The proxy binder: the view-level services the map core reaches through
// the framework's object registry: the view's proxy (host operations,
// resources, style requests), render requests and the map-mode questions
// map-core layers ask every frame.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/framework/view_framework/binders/orvo_binder_events.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"

class CoreUserParameter;

// Alpha factors of GetLayerAlpha.
inline constexpr float kLayerAlphaRenderRequest = 0.35f;
inline constexpr float kLayerAlphaStandard = 0.7f;
// The map time of night.
inline constexpr int32_t kMapTimeNight = 1;
// The label refresh source of the map core's immediate refreshes.
inline constexpr int32_t kLabelRefreshSourceMapCore = 5;
// Map states of the navigation family (1001 to 1998).
inline constexpr int32_t kMapStateNaviFirst = 1001;
inline constexpr int32_t kMapStateNaviLast = 1998;

class OrvoProxyBinder : public CZvRegisteredComponent {
 public:
  OrvoProxyBinder(vitrel::Framework* framework, int32_t engineId);
  ~OrvoProxyBinder() override {}

  // The view's proxy (not owned; null: the forwarding operations answer
  // 0, false or nothing).
  void SetProxy(veld::IMapCoreProxySink* proxy) { m_proxy = proxy; }
  veld::IMapCoreProxySink* GetProxy() const { return m_proxy; }
  int32_t GetEngineId() const { return m_engineId; }

  void ProxyNotify(int32_t first, int32_t second);
  void ProxyRequest(int64_t a, int64_t b, int64_t c, int64_t d);
  // The behaviour log of the view's engine (values 1 and 1); false when no
  // behaviour-log sink takes it.
  bool SendBehaviorLog(const std::string& first, const std::string& second, const std::string& third);
  void RequireMapRender(int32_t reason);
  void ForwardStyleRequest(const maco::RequireStyleParam& param);
  // True when the current style loads the named resource (the style of
  // the current map mode state for null); `option` is not used.
  bool LoadStyleResource(const char* name, int32_t option);
  // The host's bytes for the name; false and `out` untouched without them.
  bool RequireResource(const char* name, std::vector<uint8_t>* out);
  bool IsNightMode() const;
  bool IsSpecialMapState() const;
  float GetLayerAlpha(bool flag) const;
  bool IsStandardMapState() const;
  // Marks an immediate label refresh (source 5); nothing without the
  // view's user parameters.
  void RefreshLabelImediately();

  // The rules behind the questions, on given values.
  static bool IsSpecialState(int32_t mapState);
  // `renderRequestValue`: the user parameters' render-request state value;
  // `alphaParam`: boolean engine parameter 136.
  static float LayerAlpha(const veld::MapModeState& modeState, bool renderRequestValue, bool alphaParam, bool flag);
  static bool IsStandardState(const veld::MapModeState& modeState);

  // Zeroes the references (before the binder is let go).
  void Clear();

 private:
  veld::MapModeState ModeState() const;
  CoreUserParameter* UserParameter() const;

  int32_t m_engineId;
  vitrel::Framework* m_framework;
  veld::IMapCoreProxySink* m_proxy = nullptr;
};
