// The scene animation manager of a map view, kept in the base view's object
// registry under id 25.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/framework/framework.h"

namespace veld {

inline constexpr int32_t kRegistrySceneAnimationManager = 25;

// Placeholder: keeps a stop flag; runs no scene animations yet.
class CMapSceneAnimationManager : public vitrel::RegistryObject {
 public:
  CMapSceneAnimationManager() {}
  ~CMapSceneAnimationManager() override { VELD_LOGI("lifecycle", "[this=%p]~CMapSceneAnimationManager", this); }
  CMapSceneAnimationManager(const CMapSceneAnimationManager&) = delete;
  CMapSceneAnimationManager& operator=(const CMapSceneAnimationManager&) = delete;

  void stop() { m_stopped.store(true, std::memory_order_release); }
  bool isStopped() const { return m_stopped.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> m_stopped{false};
};

}  // namespace veld
