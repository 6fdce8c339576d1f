// The scene animation manager of a map view, kept in the base view's object
// registry under id 25.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/base_api/animation/map_card_animation_service.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/framework/framework.h"

namespace veld {

inline constexpr int32_t kRegistrySceneAnimationManager = 25;

// Plays the card labels' element animations through the view's animation
// controller (null: every start is refused).
// Placeholder: of the scene animations it keeps only a stop flag; it runs
// none yet.
class CMapSceneAnimationManager : public Animation::MapCardAnimationService {
 public:
  explicit CMapSceneAnimationManager(Animation::MapAnimationController* controller)
      : Animation::MapCardAnimationService(controller) {}
  ~CMapSceneAnimationManager() override { VELD_LOGI("lifecycle", "[this=%p]~CMapSceneAnimationManager", this); }
  CMapSceneAnimationManager(const CMapSceneAnimationManager&) = delete;
  CMapSceneAnimationManager& operator=(const CMapSceneAnimationManager&) = delete;

  void stop() { m_stopped.store(true, std::memory_order_release); }
  bool isStopped() const { return m_stopped.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> m_stopped{false};
};

}  // namespace veld
