// Where and how a map card is drawn: its density and scale, card mode and
// automatic scale, world and screen position, render mode, tilt, rotation
// (radians) and rotation value, anchor (card units), the cull check and
// earth-barrage flags, and the style id and variant it is drawn with.
//
// Threads: the logic thread (as the card).
#pragma once

#include <stdint.h>

#include "map_modules/components/card_component/card_layout_scale.h"
#include "render/math/math.h"

namespace veld {

class CardPose {
 public:
  // A density of 0 or less counts as 1.
  void setDensity(float density) { density_ = density > 0.0f ? density : 1.0f; }
  float density() const { return density_; }
  // NaN is ignored.
  void setScale(float scale);
  float scale() const { return scale_; }
  void setCardMode(uint32_t mode) { cardMode_ = mode; }
  uint32_t cardMode() const { return cardMode_; }
  // Off also resets the auto-scale factor to 1.
  void setAutoScale(bool on) {
    autoScale_ = on;
    if (!on) autoScaleFactor_ = 1.0f;
  }
  bool getAutoScale() const { return autoScale_; }
  // The extra factor the layout pass keeps while auto scale is on.
  float autoScaleFactor() const { return autoScaleFactor_; }
  void setAutoScaleFactor(float factor) { autoScaleFactor_ = factor; }
  // Density adapt: the layout scale and the frame-buffer factor follow the
  // density and the screen density.
  void setDensityAdapt(bool on) { densityAdapt_ = on; }
  bool densityAdapt() const { return densityAdapt_; }
  // ChooseLayoutScale for `scale` at this density and the screen density.
  CardLayoutScale chooseLayoutScale(float scale) const;
  void setCullCheckEnabled(bool on) { cullCheck_ = on; }
  bool cullCheckEnabled() const { return cullCheck_; }
  void setEarthBarrage(bool on) { earthBarrage_ = on; }

  void setPosition(double x, double y, double z) { position_ = vitrel::Vector3d{x, y, z}; }
  const vitrel::Vector3d& position() const { return position_; }
  void setScreenPosition(float x, float y, float z) { screenPosition_ = vitrel::Vector3f(x, y, z); }
  void setScreenPositionRaw(float x, float y, float z) { screenPosition_ = vitrel::Vector3f{x, y, z}; }
  vitrel::Vector3f getScreenPosition() const { return screenPosition_; }
  void setRenderMode(int32_t mode, int32_t drawCount) {
    renderMode_ = mode;
    drawCount_ = drawCount;
  }
  int32_t renderMode() const { return renderMode_; }

  void setTilt(float pitchRadians) { tilt_ = pitchRadians; }
  float tilt() const { return tilt_; }
  void setRotation(float a, float b, float c);
  const float* rotation() const { return rotation_; }
  // Degrees, kept as radians of (360 - degrees); 0 stays 0.
  void setRotationDegrees(float degrees);
  float getRotationValue() const { return rotationValue_; }
  // The card's rotations about X, Y and Z, given in degrees and kept as
  // radians of (360 - degrees); X and Z within 1e-8 of 0 are kept as 0.
  void setRotationX(float degrees);
  void setRotationZ(float degrees);
  void setRotationAngles(float x, float y, float z);
  const float* cardRotation() const { return cardRotation_; }
  float getRotationZ() const { return cardRotation_[2]; }
  void setAnchor(float x, float y) { anchor_ = vitrel::Vector2f{x, y}; }
  float getAnchorX() const { return anchor_.x; }
  float getAnchorY() const { return anchor_.y; }

  void setStyleId(int64_t id) { styleId_ = id; }
  int64_t styleId() const { return styleId_; }
  void setStyleVariant(uint16_t variant) { styleVariant_ = variant; }
  uint16_t styleVariant() const { return styleVariant_; }

 private:
  float density_ = 1.0f;
  float scale_ = 1.0f;
  uint32_t cardMode_ = 1;
  bool autoScale_ = true;
  float autoScaleFactor_ = 1.0f;
  bool densityAdapt_ = false;
  float cardRotation_[3] = {0.0f, 0.0f, 0.0f};
  bool cullCheck_ = false;
  bool earthBarrage_ = false;
  int64_t styleId_ = 0;
  uint16_t styleVariant_ = 0;
  vitrel::Vector3d position_{0.0, 0.0, 0.0};
  vitrel::Vector3f screenPosition_{0.0f, 0.0f, 0.0f};
  int32_t renderMode_ = 1;
  int32_t drawCount_ = 1;
  float tilt_ = 0.0f;
  float rotation_[3] = {0.0f, 0.0f, 0.0f};
  vitrel::Vector2f anchor_{0.5f, 0.5f};
  float rotationValue_ = 0.0f;
};

}  // namespace veld
