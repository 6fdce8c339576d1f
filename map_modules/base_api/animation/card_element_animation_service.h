// The view's animation manager as card labels reach it: the element
// animations of a card label (a progress from 0 to 1 over a cubic Bezier
// curve) and the two outputs the label reads back every frame. The view
// framework keeps the manager in its object registry under
// kCardAnimationManagerService; MapCardAnimationService implements it on
// the view's animation controller, and the card label animator above uses it.
//
// Logic thread, except where a function says otherwise.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/animation/card_animation_curve.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace veld {

class CardElementAnimationService;
// The key of the view's animation manager in its framework's service table.
inline constexpr vitrel::ServiceKey<CardElementAnimationService> kCardAnimationManagerService{
    vitrel::ServiceSlot::kSceneAnimationManager};
// The element type of card label animations (the player kind of the label
// cards' player).
inline constexpr int32_t kCardLabelElementType = 7;
// Status values an element animation reports.
inline constexpr int32_t kCardElementStatusRunning = 2;
inline constexpr int32_t kCardElementStatusFinished = 3;

// The two outputs of one element animation as the animation manager writes
// them: its progress (0 to 1) and its status (2 running, 3 finished; 0 and
// 1 for the manager's other states).
class CardElementAnimationOutputs : public vitrel::RefCounted {
 public:
  virtual float Progress() const = 0;
  virtual int32_t Status() const = 0;
};

// What an element animation asks of the manager.
struct CardElementAnimationSpec {
  int32_t elementType = kCardLabelElementType;
  int32_t durationMs = 0;
  int32_t delayMs = 0;
  CardAnimationCurve curve;
};

// The view's animation manager as card labels see it.
class CardElementAnimationService : public vitrel::RegistryObject {
 public:
  // Starts a progress animation; its id (0 when refused) and its outputs.
  virtual uint32_t StartElementAnimation(const CardElementAnimationSpec& spec,
                                         vitrel::SmartPtr<CardElementAnimationOutputs>* outputs) = 0;
  // Removes a started animation (an unknown id is ignored).
  virtual void StopElementAnimation(uint32_t id) = 0;
};

}  // namespace veld
