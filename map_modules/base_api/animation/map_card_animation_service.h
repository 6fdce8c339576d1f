// The view's animation manager as card labels reach it: each element
// animation a card label plays becomes a progress animation (kind 1001) of
// the view's animation controller, with a progress output and a status
// output that the label reads back every frame. Kept in the view
// framework's service table under veld::kCardAnimationManagerService.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/animation/card_element_animation_service.h"
#include "map_modules/base_api/animation/map_animation_manager.h"

namespace Animation {

class MapCardAnimationService : public veld::CardElementAnimationService {
 public:
  // Takes a reference to `controller` (null: every start is refused).
  explicit MapCardAnimationService(MapAnimationController* controller);
  MapCardAnimationService(const MapCardAnimationService&) = delete;
  MapCardAnimationService& operator=(const MapCardAnimationService&) = delete;

  // Any thread (the controller queues the animation); 0 when refused.
  uint32_t StartElementAnimation(const veld::CardElementAnimationSpec& spec,
                                 vitrel::SmartPtr<veld::CardElementAnimationOutputs>* outputs) override;
  // Logic thread.
  void StopElementAnimation(uint32_t id) override;

 private:
  vitrel::SmartPtr<MapAnimationController> m_controller;
};

}  // namespace Animation
