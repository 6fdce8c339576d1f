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

// Runs the view's scene animations: once per logic frame its update steps
// the view's animation controller (the template animations of the camera,
// the cards, the labels and the smart-map scenes), and the controller's
// answer is the frame's scene type that the posture step takes (1 camera
// animations run, 2 animations produced events, 0 nothing ran). Plays the
// card labels' element animations through the same controller (null: every
// start is refused, and update answers 0).
// Its animation observers (the view's animation fluency observer) receive
// the events of the view's animation controller: category 1, code 1 for an
// animation that started, 2 for one that finished and 3 for one ended early.
class CMapSceneAnimationManager : public Animation::MapCardAnimationService {
 public:
  explicit CMapSceneAnimationManager(Animation::MapAnimationController* controller);
  ~CMapSceneAnimationManager() override;
  CMapSceneAnimationManager(const CMapSceneAnimationManager&) = delete;
  CMapSceneAnimationManager& operator=(const CMapSceneAnimationManager&) = delete;

  // Logic thread, once per frame: one frame of the label animations, then
  // the controller's update (see above);
  // 0 once shut down (the first update after the shutdown drops every
  // animation, on the logic thread where they run).
  int32_t update();
  // The scene type the last update answered.
  int32_t getSceneType() const { return m_sceneType.load(std::memory_order_acquire); }
  // Logic thread: ends the animations of `elementType` created at or
  // before `time` (below 0: whenever); `force` force-ends them (their
  // observers see them end early), otherwise they are removed. (0, any,
  // below 0) ends every animation.
  void stop(int32_t elementType, bool force, int64_t time);
  // Any thread (the view's teardown): no animation runs from now on.
  void shutdown() { m_stopped.store(true, std::memory_order_release); }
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
  bool m_cleared = false;  // logic thread: the shutdown's drop is done
  std::atomic<int32_t> m_sceneType{0};
  vitrel::SmartPtr<Animation::MapAnimationController> m_controller;
  const vitrel::SmartPtr<LabelAnimationService> m_labelAnimations;
  std::unique_ptr<EventRelay> m_relay;
};

}  // namespace veld
