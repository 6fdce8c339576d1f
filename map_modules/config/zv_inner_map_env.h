// The inner map environment of a per-view framework: the server endpoints
// and the resource directory taken from the engine environment, the view's
// map mode state, profile name and the links to the view's companions that
// the framework's parts read.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/base_api/i_map_inner_env.h"

namespace zrc {
class MapTextureCache;
class MapResourceCache;
}  // namespace zrc
namespace veld {
class MapCollisionController;
}  // namespace veld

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
  const veld::MapModeState& getCurrentModeState() const { return m_currentModeState; }
  void setCurrentModeState(const veld::MapModeState& state) { m_currentModeState = state; }
  const veld::MapModeState& getRestoredModeState() const { return m_restoredModeState; }
  void setRestoredModeState(const veld::MapModeState& state) { m_restoredModeState = state; }
  const std::string& getMapProfileName() const { return m_mapProfileName; }
  const std::string& getDefaultProfileName() const { return m_defaultProfileName; }
  bool isMainView() const { return m_mainView; }
  void setMainView(bool mainView) { m_mainView = mainView; }
  bool getViewLogFlag() const { return m_viewLogFlag; }
  void setViewLogFlag(bool flag) { m_viewLogFlag = flag; }
  // Value handed to the resource cache and answered by getInnerEnvValue.
  int32_t getInnerValue() const { return m_innerValue; }
  void setInnerValue(int32_t value) { m_innerValue = value; }
  // Value that addresses the view in posted view messages.
  int32_t getViewValue() const { return m_viewValue; }
  void setViewValue(int32_t value) { m_viewValue = value; }

  // Links to the view's companions (none owned; null clears).
  veld::IMapThreadMessageProxy* getMessageProxy() const { return m_messageProxy; }
  void setMessageProxy(veld::IMapThreadMessageProxy* proxy) { m_messageProxy = proxy; }
  veld::MapCollisionController* getCollisionController() const { return m_collisionController; }
  void setCollisionController(veld::MapCollisionController* controller) { m_collisionController = controller; }
  void setImmersive(veld::IMapImmersive* immersive) { m_immersive = immersive; }
  zrc::MapTextureCache* getTextureCache() const { return m_textureCache; }
  void setTextureCache(zrc::MapTextureCache* cache) { m_textureCache = cache; }
  zrc::MapResourceCache* getResourceCache() const { return m_resourceCache; }
  void setResourceCache(zrc::MapResourceCache* cache) { m_resourceCache = cache; }

  // The host's touch buffer as the smart map reads it.
  void setTouchBuffer(void* data, int32_t size, int32_t capacity) {
    m_touchData = data;
    m_touchSize = size;
    m_touchCapacity = capacity;
  }
  void* getTouchData() const { return m_touchData; }
  int32_t getTouchSize() const { return m_touchSize; }
  int32_t getTouchCapacity() const { return m_touchCapacity; }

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
  veld::IMapImmersive* getImmersive() const override { return m_immersive; }
  void setMapProfileName(const std::string& name) override { m_mapProfileName = name; }

  bool getOneShotFlag(int32_t index) const { return index >= 0 && index < kOneShotFlagCount && m_oneShot[index]; }

 private:
  veld::MapModeState m_currentModeState;
  veld::MapModeState m_restoredModeState;
  std::string m_mapProfileName;
  std::string m_defaultProfileName = "default";
  bool m_mainView = false;
  bool m_viewLogFlag = true;
  int32_t m_innerValue = 0;
  int32_t m_viewValue = 0;
  veld::IMapThreadMessageProxy* m_messageProxy = nullptr;         // not owned
  veld::MapCollisionController* m_collisionController = nullptr;  // not owned
  veld::IMapImmersive* m_immersive = nullptr;                     // not owned
  zrc::MapTextureCache* m_textureCache = nullptr;                 // link, not owned
  zrc::MapResourceCache* m_resourceCache = nullptr;               // link, not owned
  void* m_touchData = nullptr;
  int32_t m_touchSize = 0;
  int32_t m_touchCapacity = 0;
  orvo_app::INetworkService* m_hostSettings = nullptr;  // not owned
  std::string m_mpsServer;
  std::string m_ozkServer;
  std::string m_resDirectory;
  std::shared_ptr<bool> m_cancelToken;
  bool m_oneShot[kOneShotFlagCount] = {};
};
