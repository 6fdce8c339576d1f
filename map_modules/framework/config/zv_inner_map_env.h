// The inner map environment of a per-view framework: the server endpoints
// and the resource directory taken from the engine environment, the view's
// map mode state, profile name and the links to the view's companions that
// the framework's parts read.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "map_modules/base_api/i_map_inner_env.h"
#include "map_modules/base_api/map_mode_state.h"

namespace zrc {
class MapTextureCache;
class MapResourceCache;
}  // namespace zrc
class MapCollisionController;

namespace veld {
class IMapThreadMessageProxy;
class IMapImmersive;
struct MapEnv;
}  // namespace veld
namespace orvo_app {
class INetworkService;
}

class CZvInnerMapEnv : public veld::IMapInnerEnv {
 public:
  static constexpr int32_t kOneShotFlagCount = 8;

  CZvInnerMapEnv() : m_cancelToken(std::make_shared<bool>(true)) {}
  ~CZvInnerMapEnv() override { *m_cancelToken = false; }
  CZvInnerMapEnv(const CZvInnerMapEnv&) = delete;
  CZvInnerMapEnv& operator=(const CZvInnerMapEnv&) = delete;

  // Fills the endpoints from the engine environment's network service and
  // copies its map data path as the resource directory.
  void InitWithMapenv(const veld::MapEnv& mapEnv);
  // The same from a settings source (may be null) and a data path.
  void InitWithSettings(orvo_app::INetworkService* settings, const std::string& mapDataPath);
  // Each fills one endpoint from the host setting "ozk.mps" / "ozk.m5",
  // ending it in "/"; a missing source or an empty setting changes nothing.
  void SetMpsServerHostUrl();
  void SetOzkServerHostUrl();
  // Takes the three texts of another environment (not its settings source).
  void CopyTextsFrom(const CZvInnerMapEnv& other);

  orvo_app::INetworkService* GetHostSettings() const { return m_hostSettings; }
  const std::string& GetMpsServer() const { return m_mpsServer; }
  const std::string& GetOzkServer() const { return m_ozkServer; }
  const std::string& GetResourceDirectory() const { return m_resDirectory; }
  void SetResourceDirectory(const std::string& directory) { m_resDirectory = directory; }

  // Current map mode state and the one restored while the app is inactive.
  veld::MapModeState currentModeState;
  veld::MapModeState restoredModeState;
  std::string mapProfileName;
  std::string defaultProfileName = "default";
  bool mainView = false;
  bool viewLogFlag = true;
  // Value handed to the resource cache and answered by getInnerEnvValue.
  int32_t innerValue = 0;
  // Value that addresses the view in posted view messages.
  int32_t viewValue = 0;

  veld::IMapThreadMessageProxy* messageProxy = nullptr;   // not owned
  MapCollisionController* collisionController = nullptr;  // not owned
  veld::IMapImmersive* immersive = nullptr;               // not owned
  zrc::MapTextureCache* textureCache = nullptr;           // link, not owned
  zrc::MapResourceCache* resourceCache = nullptr;         // link, not owned

  // The host's touch buffer as the smart map reads it.
  void* touchData = nullptr;
  int32_t touchSize = 0;
  int32_t touchCapacity = 0;

  // Token shared with the closures the view posts: false once the
  // environment is gone.
  const std::shared_ptr<bool>& cancelToken() const { return m_cancelToken; }

  // Flags consumed by the next frame; out-of-range indexes are ignored.
  void setOneShotFlag(int32_t index) {
    if (index >= 0 && index < kOneShotFlagCount) m_oneShot[index] = true;
  }
  void clearOneShotFlag(int32_t index) override {
    if (index >= 0 && index < kOneShotFlagCount) m_oneShot[index] = false;
  }
  // --- IMapInnerEnv
  veld::IMapImmersive* getImmersive() const override { return immersive; }
  void setMapProfileName(const std::string& name) override { mapProfileName = name; }

  bool getOneShotFlag(int32_t index) const {
    return index >= 0 && index < kOneShotFlagCount && m_oneShot[index];
  }

 private:
  orvo_app::INetworkService* m_hostSettings = nullptr;  // not owned
  std::string m_mpsServer;
  std::string m_ozkServer;
  std::string m_resDirectory;
  std::shared_ptr<bool> m_cancelToken;
  bool m_oneShot[kOneShotFlagCount] = {};
};
