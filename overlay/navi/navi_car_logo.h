// The car logo of the navigation overlay set: the logo scale that the
// compass, the tips, the cars, the skeletal car and the V2X wave take, and
// the logo type with its lift and pitch that the set's fixes apply.
// The body reads the set that holds it:
// map_navi_overlay_controller_car_logo.cpp.
#pragma once

#include <stdint.h>

namespace veld {

class MapNaviOverlayControllerInnerImpl;

class NaviCarLogo {
 public:
  explicit NaviCarLogo(MapNaviOverlayControllerInnerImpl& set) : m_set(set) {}
  NaviCarLogo(const NaviCarLogo&) = delete;
  NaviCarLogo& operator=(const NaviCarLogo&) = delete;

  // Every item group at once.
  void setCarLogoScale(float scale);
  // The groups of the navi::kItem* bits `items`; a scale not above 0 or not
  // finite is refused.
  void setCarLogoScaleByItem(float scale, int32_t items);
  float getCarLogoScale() const;

  // The set's values: type 1 and above lift the car by `zOffset` and pitch
  // it by -`pitch`.
  void setAuxParams(int32_t logoType, float pitch, float zOffset);
  float scale() const { return m_carLogoScale; }
  int32_t type() const { return m_carLogoType; }
  float zOffset() const { return m_carLogoZOffset; }
  float auxPitch() const { return m_carLogoAuxPitch; }
  // The pitch the car-following items take for the car's `pitch`.
  float pitchRule(float pitch) const;

 private:
  MapNaviOverlayControllerInnerImpl& m_set;
  float m_carLogoAuxPitch = 0.0f;
  float m_carLogoScale = 1.0f;
  float m_carLogoZOffset = 0.0f;
  int32_t m_carLogoType = 0;
};

}  // namespace veld
