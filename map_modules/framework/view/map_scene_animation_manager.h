// The scene animation manager of a map view, kept in the base view's service
// table (kSceneAnimationManagerService; card labels reach it under
// kCardAnimationManagerService). It holds the view's label animation
// service, which the view adds to the table under kLabelAnimationService, so
// the animations the overlay scene requests for its items come here.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "map_modules/base_api/animation/map_card_animation_service.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/overlay_scene/overlay_scene_services.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace veld {

class AnimationFluencyObserver;

class CMapSceneAnimationManager;
inline constexpr vitrel::ServiceKey<CMapSceneAnimationManager> kSceneAnimationManagerService{
    vitrel::ServiceSlot::kSceneAnimationManager};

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

  // The label animations the overlay scene hands the view (never null).
  LabelAnimationService* labelAnimations() const { return m_labelAnimations.Get(); }

 private:
  class EventRelay;

  std::atomic<bool> m_stopped{false};
  vitrel::SmartPtr<Animation::MapAnimationController> m_controller;
  const vitrel::SmartPtr<LabelAnimationService> m_labelAnimations;
  std::unique_ptr<EventRelay> m_relay;
};

}  // namespace veld
