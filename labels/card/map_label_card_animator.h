// The element animator of card labels (player kind 7): each card element
// animation it plays becomes a progress animation of the view's animation
// manager, and the animator reads the progress and status back every frame.
//
// The view's animation manager is reached through the framework's service
// table (kCardAnimationManagerService) as a CardElementAnimationService (declared with its
// implementation beside the view's animation manager); a view without one
// plays no element animation (play answers false).
//
// Logic thread only.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "labels/card/card_animation_descriptor.h"
#include "labels/card/card_animation_player.h"
#include "map_modules/base_api/animation/card_element_animation_service.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace veld {

// The element type of card label animations is the player kind of the
// label cards' player.
static_assert(kCardLabelElementType == kLabelCardPlayerKind, "card element type");

// One played element animation.
struct ElementAnimationRecord {
  float startValue = 0.0f;
  uint32_t animationId = 0;
  vitrel::SmartPtr<CardElementAnimationOutputs> outputs;
  int32_t property = kCardAnimatedNone;
  CardAnimationValue from;
  CardAnimationValue to;

  // startValue + (1 - startValue) * progress.
  float ScaledProgress() const;
  bool Finished() const;
};

class MapLabelCardAnimator : public CardAnimationPlayer {
 public:
  MapLabelCardAnimator(vitrel::Framework* framework, int32_t elementType);
  // Stops the element animations still playing.
  ~MapLabelCardAnimator() override;
  MapLabelCardAnimator(const MapLabelCardAnimator&) = delete;
  MapLabelCardAnimator& operator=(const MapLabelCardAnimator&) = delete;

  // One progress animation (kind 1001) for `animation`: null when the view
  // has no animation manager or it refused the animation.
  virtual std::unique_ptr<ElementAnimationRecord> CreateElementAnimation(const CardAnimationDescriptor& animation,
                                                                         float startValue);

  // CardAnimationPlayer. play starts the animations of `name` the first
  // time it is asked for them, then reports them: the animating flag is set
  // while one of them runs, and *outFlag (when given) tells whether all
  // have finished. `context`, when given, is the asking card's
  // CardAnimationRecord: its frame, when it has one, takes the current
  // opacity and scale of the animations. False for an empty name or list, or when an animation
  // could not be started.
  bool isRunning() const override { return animating_; }
  void stop() override { animating_ = false; }
  void clear() override;
  bool play(const std::string& name, const CardAnimationDescriptors* descriptors, void* context,
            bool* outFlag) override;

  // The value of `property` of the animations of `name` at their current
  // progress (the first component of the from and to values); `fallback`
  // when none animates it.
  float ValueOf(const std::string& name, int32_t property, float fallback) const;
  int32_t elementType() const { return elementType_; }
  size_t animationCount() const;

 private:
  // The view's service, looked up on first need and then held, so that
  // clearing never reaches back into the framework. A view without one is
  // asked again only once its service table has changed.
  CardElementAnimationService* Service();

  vitrel::Framework* framework_;
  vitrel::SmartPtr<CardElementAnimationService> service_;
  // The service table's change count when the service was last missed.
  uint64_t missedAt_ = 0;
  bool missed_ = false;
  int32_t elementType_;
  bool animating_ = false;
  std::map<std::string, std::vector<std::unique_ptr<ElementAnimationRecord>>> animations_;
};

// The player factory of MapLabelAnimation that makes the card label
// animator.
std::unique_ptr<CardAnimationPlayer> CreateMapLabelCardAnimator(vitrel::Framework* framework, int32_t kind);

}  // namespace veld
