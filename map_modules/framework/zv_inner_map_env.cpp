/*
 * Fills an environment's server addresses and resource directory from the host's settings. Both
 * init calls end in InitWithSettings, which stores the settings service and then runs the two host
 * setters. Each setter looks up its own key and normalizes the value through InnerEnvHostUrl; a
 * key without a value leaves the stored address as it was.
 */
#include "map_modules/framework/zv_inner_map_env.h"

#include "app/network_service.h"
#include "map_modules/framework/map_controller.h"
#include "map_modules/framework/map_thread_message_proxy.h"

namespace {

constexpr char kInnerEnvTag[] = "wormhole.request";

// The configured address of `key`, ending in "/", or empty.
std::string InnerEnvHostUrl(orvo_app::INetworkService* settings, const char* key, std::string* configured) {
  if (settings == nullptr) return std::string();
  *configured = settings->getSetting(key);
  // back() below is undefined on an empty string, so an empty setting has to leave here.
  if (configured->empty()) return std::string();
  std::string url = *configured;
  // Guarantees one closing slash for later appends: "a/b" becomes "a/b/", while "a/" stays as it
  // is.
  if (url.back() != '/') url.push_back('/');
  return url;
}

}  // namespace

void CZvInnerMapEnv::InitWithMapenv(const veld::MapEnv& mapEnv) {
  InitWithSettings(mapEnv.networkService, mapEnv.mapDataPath);
}

void CZvInnerMapEnv::InitWithSettings(orvo_app::INetworkService* settings, const std::string& mapDataPath) {
  VELD_LOGI(kInnerEnvTag, "[this=%p]InitHostUrl Begin!", static_cast<void*>(this));
  // Both setters read m_hostSettings, so it must be stored before they run.
  m_hostSettings = settings;
  SetMpsServerHostUrl();
  SetOzkServerHostUrl();
  VELD_LOGI(kInnerEnvTag, "[this=%p]InitHostUrl End!", static_cast<void*>(this));
  m_resDirectory = mapDataPath;
}

void CZvInnerMapEnv::SetMpsServerHostUrl() {
  std::string configured;
  std::string url = InnerEnvHostUrl(m_hostSettings, "ozk.mps", &configured);
  if (url.empty()) {
    VELD_LOGI(kInnerEnvTag, "[this=%p]No host_mps server host address config", static_cast<void*>(this));
    return;
  }
  m_mpsServer = url;
  VELD_LOGI(kInnerEnvTag, "[this=%p]host url of m_mpsServer=%s, hostUrl=%s", static_cast<void*>(this),
            m_mpsServer.c_str(), configured.c_str());
}

void CZvInnerMapEnv::SetOzkServerHostUrl() {
  std::string configured;
  std::string url = InnerEnvHostUrl(m_hostSettings, "ozk.m5", &configured);
  if (url.empty()) {
    VELD_LOGI(kInnerEnvTag, "[this=%p]No host_ozk server host address config", static_cast<void*>(this));
    return;
  }
  m_ozkServer = url;
  VELD_LOGI(kInnerEnvTag, "[this=%p]host url of m_ozkServer=%s, hostUrl=%s", static_cast<void*>(this),
            m_ozkServer.c_str(), configured.c_str());
}

// Copies the strings alone; m_hostSettings is left as it was in this object.
void CZvInnerMapEnv::CopyTextsFrom(const CZvInnerMapEnv& other) {
  if (&other == this) return;
  m_mpsServer = other.m_mpsServer;
  m_ozkServer = other.m_ozkServer;
  m_resDirectory = other.m_resDirectory;
}
