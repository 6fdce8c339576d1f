/*
 * Ties a map view to its user parameters, configuration values, scales and mode state. The
 * constructor wires the parameters to the configuration manager and, given a view, to that view's
 * engine and environment. Configuration integers live in a map keyed by (type, key), apart from
 * the path that LoadMapConfig records.
 */
#include "map_modules/framework/zv_orvo_framework.h"

#include "map_modules/framework/map_thread_message_proxy.h"
#include "map_modules/framework/map_view.h"

CZvOrvoFramework::CZvOrvoFramework(const std::string& resPath, const veld::MapViewInitParam* /*initParam*/,
                                   veld::MapViewResourceManager* resourceManager, veld::CMapView* view,
                                   vitrel::BaseControler* controler)
    : m_view(view), m_resourceManager(resourceManager), m_controler(controler), m_resPath(resPath) {
  // The user parameters read this view's configuration and own its camera
  // controls, which exist from the start so that the posture answers before
  // the first frame.
  m_userParameter.SetConfigManager(&m_configManager);
  // A null view is accepted; the user parameters then get no engine id or environment.
  if (view != nullptr) {
    m_userParameter.SetEngineId(view->getEngineId());
    m_userParameter.BindFramework(view->GetMapEnv());
  }
}

CZvOrvoFramework::~CZvOrvoFramework() { VELD_LOGI("lifecycle", "[this=%p]~CZvOrvoFramework", this); }

void CZvOrvoFramework::Create() { m_created = true; }

void CZvOrvoFramework::Destroy() { m_created = false; }

void CZvOrvoFramework::LoadMapConfig(const std::string& resPath) {
  // The view's scene plugins are in place before the document is read.
  veld::CMapView::registerViewScenePlugins(&m_pluginRegistry);
  m_configPath = resPath;
}

bool CZvOrvoFramework::GetConfigInt(int32_t type, int32_t key, int32_t* out) const {
  auto it = m_config.find(std::make_pair(type, key));
  // An absent entry leaves *out untouched, so a caller may preset a default; a null out just tests
  // for presence.
  if (it == m_config.end()) return false;
  if (out != nullptr) *out = it->second;
  return true;
}

void CZvOrvoFramework::SetConfigInt(int32_t type, int32_t key, int32_t value) {
  m_config[std::make_pair(type, key)] = value;
}

float CZvOrvoFramework::adaptMapScreenToLon(double lonPerPixel, int32_t level) const {
  // The negated comparison also rejects NaN. Level 30 as the upper bound keeps the shift below
  // within 32 unsigned bits.
  if (!(lonPerPixel > 0.0) || level < 0 || level > 30) return 1.0f;
  // At level 1 the world is 512 pixels wide, or 0.703125 degrees per pixel; a lonPerPixel of
  // 0.3515625 then gives scale 2.
  const double worldPixels = 256.0 * static_cast<double>(1u << level);
  return static_cast<float>((360.0 / worldPixels) / lonPerPixel);
}

void CZvOrvoFramework::SetMapScaleAndTextScale(float mapScale, int32_t /*reserved*/, float textScale,
                                               float /*thirdValue*/) {
  m_mapScale = mapScale;
  m_textScale = textScale;
}

void CZvOrvoFramework::UpdateMapModeState(const veld::MapModeState& state) {
  m_innerEnv.currentModeState = state;
}
