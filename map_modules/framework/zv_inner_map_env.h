// The inner map environment of a per-view framework: the view's map mode
// state, profile name and the links to the view's companions that the
// framework's parts read.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "map_modules/framework/map_mode_state.h"

namespace zrc {
class MapTextureCache;
class MapResourceCache;
}  // namespace zrc
class MapCollisionController;

namespace veld {
class IMapThreadMessageProxy;
class IMapImmersive;
}  // namespace veld

class CZvInnerMapEnv {
 public:
  static constexpr int32_t kOneShotFlagCount = 8;

  CZvInnerMapEnv() : m_cancelToken(std::make_shared<bool>(true)) {}
  ~CZvInnerMapEnv() { *m_cancelToken = false; }
  CZvInnerMapEnv(const CZvInnerMapEnv&) = delete;
  CZvInnerMapEnv& operator=(const CZvInnerMapEnv&) = delete;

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
  void clearOneShotFlag(int32_t index) {
    if (index >= 0 && index < kOneShotFlagCount) m_oneShot[index] = false;
  }
  bool getOneShotFlag(int32_t index) const {
    return index >= 0 && index < kOneShotFlagCount && m_oneShot[index];
  }

 private:
  std::shared_ptr<bool> m_cancelToken;
  bool m_oneShot[kOneShotFlagCount] = {};
};
