// The scene animation manager of a map view, kept in the base view's object
// registry under id 25.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "map_modules/base_api/animation/map_card_animation_service.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/framework/framework.h"

namespace veld {

class AnimationFluencyObserver;

inline constexpr int32_t kRegistrySceneAnimationManager = 25;

// Plays the card labels' element animations through the view's animation
// controller (null: every start is refused).
// Placeholder: of the scene animations it keeps only a stop flag; it runs
// none yet.
// Its animation observers (the view's animation fluency observer) receive
// the events of the view's animation controller: category 1, code 1 for an
// animation that started, 2 for one that finished and 3 for one ended early.
class CMapSceneAnimationManager : public Animation::MapCardAnimationService {
 public:
  explicit CMapSceneAnimationManager(Animation::MapAnimationController* controller);
  ~CMapSceneAnimationManager() override;
  CMapSceneAnimationManager(const CMapSceneAnimationManager&) = delete;
  CMapSceneAnimationManager& operator=(const CMapSceneAnimationManager&) = delete;

  void stop() { m_stopped.store(true, std::memory_order_release); }
  bool isStopped() const { return m_stopped.load(std::memory_order_acquire); }

  // One observer at a time (a second replaces the first); it must be
  // removed before it goes. False without an animation controller.
  bool addAnimationObserver(AnimationFluencyObserver* observer);
  void removeAnimationObserver(AnimationFluencyObserver* observer);

 private:
  class EventRelay;

  std::atomic<bool> m_stopped{false};
  vitrel::SmartPtr<Animation::MapAnimationController> m_controller;
  std::unique_ptr<EventRelay> m_relay;
};

}  // namespace veld
