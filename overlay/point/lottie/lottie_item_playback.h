// How a Lottie item plays its animation, as the host and the item's
// configuration set it on the item's play context: speed, repeats, the
// frame range and the stop frame, the scales, the anchor, the flip and
// whether the animation follows the map's scale, rotation and pitch or
// stays at a screen position. The setters take the item's lock and refuse
// what the play context must not take (a speed of 0 or less, a repeat count
// below 1 other than -1, an anchor outside [0, 1], an unknown flip).
#pragma once

#include <stdint.h>

#include "lottie/lottie_play_context.h"
#include "map_modules/components/lottie/map_lottie_component.h"

namespace veld {

class MapBaseOverlayItem;

class LottieItemPlayback {
 public:
  LottieItemPlayback(const MapBaseOverlayItem& item, orvo::lottie::LottiePlayContext& play);
  LottieItemPlayback(const LottieItemPlayback&) = delete;
  LottieItemPlayback& operator=(const LottieItemPlayback&) = delete;

  void setSpeed(float speed);
  float getSpeed() const;
  void setRepeatCount(int32_t count);
  int32_t getRepeatCount() const;
  void setMinFrame(int32_t frame);
  int32_t getMinFrame() const;
  void setMaxFrame(int32_t frame);
  int32_t getMaxFrame() const;
  void setStopedFrame(int32_t frame);
  int32_t getStopedFrame() const;
  void setAxisScale(float x, float y);
  void getAxisScale(float& x, float& y) const;
  void setScale(float scale);
  float getScale() const;
  void setAnchor(float x, float y);
  void getAnchor(float& x, float& y) const;
  void setFlipType(int32_t flip);
  int32_t getFlipType() const;
  void setScreenPos(bool on);
  bool isScreenPos() const;
  void setScaleWithMap(bool on);
  bool isScaleWithMap() const;
  void setRotateWithMap(bool on);
  bool isRotateWithMap() const;
  void setPitchWithMap(bool on);
  bool isPitchWithMap() const;

  // Copies a read configuration into the play context through the setters'
  // checks (a value a setter would refuse keeps the play context's), and
  // its position (caller holds the item's lock).
  void applyConfig(const LottieComponentProps& config);
  // The anchor the item's frame places the animation by.
  float anchorX() const { return m_anchorX; }
  float anchorY() const { return m_anchorY; }

 private:
  static bool AnchorValid(float x, float y) { return x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f; }

  const MapBaseOverlayItem& m_item;
  orvo::lottie::LottiePlayContext& m_play;
  float m_anchorX = 0.0f;
  float m_anchorY = 0.0f;
};

}  // namespace veld
