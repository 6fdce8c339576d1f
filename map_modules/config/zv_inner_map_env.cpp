/*
 * Resolves the view's two server endpoints from host settings and stores them with the resource
 * directory. Both endpoint setters go through one helper, which reads the settings source that
 * InitWithSettings has stored.
 */
#include "map_modules/config/zv_inner_map_env.h"

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/map_env.h"
#include "network/network_request.h"

namespace {

constexpr char kInnerEnvTag[] = "wormhole.request";

// Sets `*server` to the configured address of `key`, ending in "/"; a
// missing source or an empty setting leaves it. `host` and `member` name the
// endpoint in the log of `env`.
void InnerEnvSetHostUrl(const void* env, orvo_app::INetworkService* settings, const char* key, const char* host,
                        const char* member, std::string* server) {
  // A null source becomes an empty string, so both cases take the same early return and an
  // endpoint set earlier survives.
  const std::string configured = settings != nullptr ? settings->GetHost(key) : std::string();
  if (configured.empty()) {
    VELD_LOGI(kInnerEnvTag, "[this=%p]No host_%s server host address config", env, host);
    return;
  }
  *server = configured;
  // The text is known to be non-empty here, which back() requires. "maps" becomes "maps/", while
  // "maps/" stays as it is.
  if (server->back() != '/') server->push_back('/');
  VELD_LOGI(kInnerEnvTag, "[this=%p]host url of %s=%s, hostUrl=%s", env, member, server->c_str(), configured.c_str());
}

}  // namespace

void CZvInnerMapEnv::InitWithMapenv(const veld::MapEnv& mapEnv) {
  InitWithSettings(mapEnv.networkService, mapEnv.mapDataPath);
}

void CZvInnerMapEnv::InitWithSettings(orvo_app::INetworkService* settings, const std::string& mapDataPath) {
  VELD_LOGI(kInnerEnvTag, "[this=%p]InitHostUrl Begin!", static_cast<void*>(this));
  // Must precede the two setters, which read this member and not the parameter.
  m_hostSettings = settings;
  SetMpsServerHostUrl();
  SetOzkServerHostUrl();
  VELD_LOGI(kInnerEnvTag, "[this=%p]InitHostUrl End!", static_cast<void*>(this));
  m_resDirectory = mapDataPath;
}

void CZvInnerMapEnv::SetMpsServerHostUrl() {
  InnerEnvSetHostUrl(this, m_hostSettings, "ozk.mps", "mps", "m_mpsServer", &m_mpsServer);
}

void CZvInnerMapEnv::SetOzkServerHostUrl() {
  InnerEnvSetHostUrl(this, m_hostSettings, "ozk.m5", "ozk", "m_ozkServer", &m_ozkServer);
}

void CZvInnerMapEnv::CopyTextsFrom(const CZvInnerMapEnv& other) {
  // The settings source is not copied, so calling a setter later reads this object's own source
  // again.
  if (&other == this) return;
  m_mpsServer = other.m_mpsServer;
  m_ozkServer = other.m_ozkServer;
  m_resDirectory = other.m_resDirectory;
}
