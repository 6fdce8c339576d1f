// The animation glue of a map posture: the attribute set that camera
// animations write into (camera transform, zoom, projection centre and
// pivot), and its transfer into the posture once per logic frame.
#pragma once

#include <memory>

#include "render/base/ref_counted.h"

namespace veld {

struct MapPostureState;
class MapPostureControls;
class MapPostureGeometry;
class AnimationAttribute;
class AnimationAttributeSet;

class MapPostureAnimationSync {
 public:
  MapPostureAnimationSync(const MapPostureState& state, MapPostureControls& controls, MapPostureGeometry& geometry);
  ~MapPostureAnimationSync();
  MapPostureAnimationSync(const MapPostureAnimationSync&) = delete;
  MapPostureAnimationSync& operator=(const MapPostureAnimationSync&) = delete;

  // The attributes of keys 2, 6, 7 and 8, created when missing.
  void createAnimAttributes(vitrel::SmartPtr<AnimationAttribute> out[4]);
  // Applies and clears the animated camera attributes (logic frame): the
  // pivot first, then translation, pitch, yaw and roll, zoom, and the
  // projection centre; with a pivot the anchored operations.
  void syncAnimAttr();
  // Drops the attribute set.
  void reset();

 private:
  // The animation attribute set (created on first use).
  AnimationAttributeSet* attributeSet();

  const MapPostureState& m_state;
  MapPostureControls& m_controls;
  MapPostureGeometry& m_geometry;
  std::unique_ptr<AnimationAttributeSet> m_attributes;
};

}  // namespace veld
