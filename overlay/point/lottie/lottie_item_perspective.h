// How a Lottie item sits in the map's perspective: its foreshortening (a
// scale coefficient between a near and a far distance, the last one kept),
// the height mode that tells which edge of the animation stands on its
// position, and whether the sky hides it. The host's setters and getters
// take the item's lock; the item's frame reads the values without.
#pragma once

#include <stdint.h>

namespace veld {

class IMapView;
class MapBaseOverlayItem;

class LottieItemPerspective {
 public:
  explicit LottieItemPerspective(const MapBaseOverlayItem& item);
  LottieItemPerspective(const LottieItemPerspective&) = delete;
  LottieItemPerspective& operator=(const LottieItemPerspective&) = delete;

  // `params` (near distance, near coefficient, far distance, far
  // coefficient) or null.
  void setForeshortening(bool on, const float* params);
  float getForeshorteningCoef() const;
  void setHeightMode(int32_t mode);
  int32_t getHeightMode() const;
  void setSkyClip(bool on);
  bool getSkyClip() const;

  // --- the item's frame (no lock)
  // The world height factor of the height mode.
  double heightFactor() const;
  // The foreshortening coefficient at a world point, kept as the last one;
  // 1 with foreshortening off or without posture.
  float coefficientAt(IMapView* view, double x, double y, double z);
  bool standsOnBottomEdge() const;
  bool clipsAtSky() const { return m_skyClip; }

 private:
  const MapBaseOverlayItem& m_item;
  bool m_foreshortening = false;
  float m_nearDistance;
  float m_nearCoef;
  float m_farDistance;
  float m_farCoef;
  float m_lastCoef = 1.0f;
  int32_t m_heightMode = 0;
  bool m_skyClip = true;
};

}  // namespace veld
