// The ready-made layer definitions of overlay collision: one template per
// definition type (1001-1013) and one placement animation block per subtype
// (2001-2012). The collision controller makes them once and completes the
// host's item definitions from them.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "collision/mediator/overlay_collision_definition.h"

namespace veld {

class OverlayCollisionTemplates {
 public:
  OverlayCollisionTemplates();

  // A copy of the template of `type` (the default definition for a type
  // without one); a known non-zero subtype gives the copy data type 2 and
  // that subtype's animation block. The stored templates never change.
  OverlayCollisionDefinition findTemplate(int32_t type, int32_t subtype) const;

  // The stored template of `type`, or null.
  const OverlayCollisionDefinition* storedTemplate(int32_t type) const;
  // The animation block of `subtype`, or null.
  const CollisionAnimationBlock* animationBlock(int32_t subtype) const;
  const OverlayCollisionDefinition& defaultTemplate() const { return m_defaultTemplate; }

 private:
  void buildTemplates();
  void buildAnimationBlocks();

  std::unordered_map<int32_t, OverlayCollisionDefinition> m_templates;
  std::unordered_map<int32_t, CollisionAnimationBlock> m_animationBlocks;
  OverlayCollisionDefinition m_defaultTemplate;
};

}  // namespace veld
