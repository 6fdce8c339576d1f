// The player of a label card's animations, as the label animation state
// asks it to play, and the factory that makes one per card; the card label
// animator implements it.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "labels/card/card_animation_descriptor.h"

namespace vitrel {
class Framework;
}

namespace veld {

// Player kind of the label cards' player.
inline constexpr int32_t kLabelCardPlayerKind = 7;

// The card animation player of a label card.
class CardAnimationPlayer {
 public:
  virtual ~CardAnimationPlayer() = default;
  virtual bool isRunning() const = 0;
  // Clears the running flag.
  virtual void stop() = 0;
  // Drops every animation track and clears the running flag.
  virtual void clear() = 0;
  // Starts or updates the tracks named `name`; false when not set up.
  // `context`, when given, is the asking card's CardAnimationRecord.
  virtual bool play(const std::string& name, const CardAnimationDescriptors* descriptors, void* context,
                    bool* outFlag) = 0;
};

using CardAnimationPlayerFactory =
    std::function<std::unique_ptr<CardAnimationPlayer>(vitrel::Framework* framework, int32_t kind)>;

}  // namespace veld
