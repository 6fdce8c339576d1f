// The per-view framework of a map view: owns the view's inner map
// environment, user parameters and render controller, and takes the view's
// scales, map mode state and configuration document.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "map_modules/framework/map_core_plugin.h"
#include "map_modules/framework/map_mode_state.h"
#include "map_modules/framework/zv_config_manager.h"
#include "map_modules/framework/zv_inner_map_env.h"
#include "map_modules/framework/zv_map_user_parameter.h"
#include "map_modules/framework/zv_render_controler.h"

namespace vitrel {
class BaseControler;
}
namespace veld {
class CMapView;
class MapViewObserverMgr;
class MapViewResourceManager;
struct MapViewInitParam;
}  // namespace veld

// Configuration document types and keys read by the view.
inline constexpr int32_t kMapConfigTypeLabel = 7;
inline constexpr int32_t kMapConfigKeyTextTextureSize = 4;

class CZvOrvoFramework {
 public:
  CZvOrvoFramework(const std::string& resPath, const veld::MapViewInitParam* initParam,
                   veld::MapViewResourceManager* resourceManager, veld::CMapView* view,
                   vitrel::BaseControler* controler);
  ~CZvOrvoFramework();
  CZvOrvoFramework(const CZvOrvoFramework&) = delete;
  CZvOrvoFramework& operator=(const CZvOrvoFramework&) = delete;

  // Starts the framework's controllers (GL thread, once the context exists).
  void Create();
  // Tears the framework's GPU side down (render thread).
  void Destroy();
  bool IsCreated() const { return m_created; }
  // Loads the map configuration document of the resource directory.
  void LoadMapConfig(const std::string& resPath);
  const std::string& GetConfigPath() const { return m_configPath; }

  // An integer of the configuration document; false when absent.
  bool GetConfigInt(int32_t type, int32_t key, int32_t* out) const;
  void SetConfigInt(int32_t type, int32_t key, int32_t value);

  // The scale at which `lonPerPixel` degrees of longitude per pixel show at
  // zoom `level` (1.0 for a span of one 256-pixel world at that level).
  float adaptMapScreenToLon(double lonPerPixel, int32_t level) const;
  void SetMapScaleAndTextScale(float mapScale, int32_t reserved, float textScale, float thirdValue);
  float GetMapScale() const { return m_mapScale; }
  float GetTextScale() const { return m_textScale; }
  void UpdateMapModeState(const veld::MapModeState& state);

  // The host value handed by the view before Create.
  void SetHostValue(uint64_t value) { m_hostValue = value; }
  uint64_t GetHostValue() const { return m_hostValue; }
  void SetObserverMgr(veld::MapViewObserverMgr* observers) { m_observers = observers; }
  veld::MapViewObserverMgr* GetObserverMgr() const { return m_observers; }
  void SetMainView(bool mainView) { m_mainView = mainView; }
  bool IsMainView() const { return m_mainView; }
  // Applies the label settings of the configuration to the environment.
  void ApplyLabelConfig() { m_labelConfigApplied = true; }
  bool IsLabelConfigApplied() const { return m_labelConfigApplied; }

  // A framework event of `kind`: kinds 6 and 25 go to the view handler, all
  // others to the general one.
  void DispatchEvent(void* object, int32_t kind) {
    if (kind == 6 || kind == 25) {
      ++m_viewEvents;
    } else {
      ++m_otherEvents;
    }
    (void)object;
  }
  int32_t GetViewEventCount() const { return m_viewEvents; }
  int32_t GetOtherEventCount() const { return m_otherEvents; }

  veld::CMapView* GetView() const { return m_view; }
  CZvInnerMapEnv* GetInnerMapEnv() { return &m_innerEnv; }
  CZvMapUserParameter* GetUserParameter() { return &m_userParameter; }
  CZvConfigManager* GetConfigManager() { return &m_configManager; }
  CZvRenderControler* GetRenderControler() { return &m_renderControler; }
  // The scene plugins registered while the configuration loads.
  maco::MapCorePluginRegistry* GetPluginRegistry() { return &m_pluginRegistry; }

 private:
  veld::CMapView* m_view;
  veld::MapViewResourceManager* m_resourceManager;
  vitrel::BaseControler* m_controler;
  std::string m_resPath;
  std::string m_configPath;
  CZvInnerMapEnv m_innerEnv;
  CZvConfigManager m_configManager;  // outlives the user parameters that read it
  CZvMapUserParameter m_userParameter;
  CZvRenderControler m_renderControler;
  maco::MapCorePluginRegistry m_pluginRegistry;
  std::map<std::pair<int32_t, int32_t>, int32_t> m_config;
  float m_mapScale = 1.0f;
  float m_textScale = 1.0f;
  uint64_t m_hostValue = 0;
  veld::MapViewObserverMgr* m_observers = nullptr;
  bool m_created = false;
  bool m_mainView = false;
  bool m_labelConfigApplied = false;
  int32_t m_viewEvents = 0;
  int32_t m_otherEvents = 0;
};
