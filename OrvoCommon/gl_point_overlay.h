// The base of the overlay kinds that stand at one map point and may carry an
// information window the Java side draws (markers, the OBJ model's point):
// whether the window may be shown and whether it is, where it sits relative
// to the point, the point's height above the ground, its screen bounds and
// its world position.
//
// Threads: like GLOverlay, written by the overlay layer's peer under its lock
// and read by the thread that draws the layer.
#pragma once

#include <stdint.h>

#include "OrvoCommon/gl_overlay.h"

// A point overlay's screen rectangle: x, y, width, height in pixels.
struct GLScreenBounds {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};

// The screen bounds of a point overlay that has no options.
inline constexpr double kPointNoScreenBounds = -1.0;

class GLPointOverlay : public GLOverlay {
 public:
  GLPointOverlay() = default;
  ~GLPointOverlay() override = default;

  bool IsInfoWindowEnabled() const { return infoWindowEnabled_; }
  void SetInfoWindowEnabled(bool enabled) { infoWindowEnabled_ = enabled; }
  // Stores the value and marks the window for a redraw; kinds may gate it
  // on IsInfoWindowEnabled.
  virtual void SetInfoWindowShown(bool shown);
  bool IsInfoWindowShown() const { return infoWindowShown_; }
  bool GetAuxiliaryFlag() const { return auxiliaryFlag_; }
  int32_t GetInfoWindowOffsetX() const { return infoWindowOffsetX_; }
  int32_t GetInfoWindowOffsetY() const { return infoWindowOffsetY_; }
  int32_t GetScreenX() const { return screenX_; }
  int32_t GetScreenY() const { return screenY_; }
  // The options' bounds rectangle; (-1, -1, -1, -1) without options.
  virtual GLScreenBounds GetScreenBounds();
  // The point in level-20 world units.
  virtual void GetPosition(double* x, double* y) const = 0;
  // Height of the point above the map surface, world units.
  float GetHeight() const { return height_; }

  // Whether the Java side must follow a change of the point.
  bool InfoWindowDirty() const { return infoWindowDirty_; }

 protected:
  void SetInfoWindowShownValue(bool shown) { infoWindowShown_ = shown; }
  void SetInfoWindowDirty(bool dirty) { infoWindowDirty_ = dirty; }
  void SetInfoWindowOffset(int32_t x, int32_t y) {
    infoWindowOffsetX_ = x;
    infoWindowOffsetY_ = y;
  }
  void SetHeight(float height) { height_ = height; }

 private:
  int32_t screenX_ = 0;
  int32_t screenY_ = 0;
  int32_t infoWindowOffsetX_ = 0;
  int32_t infoWindowOffsetY_ = 0;
  bool auxiliaryFlag_ = false;
  bool infoWindowEnabled_ = true;
  bool infoWindowShown_ = false;
  bool infoWindowDirty_ = false;
  float height_ = 0.0f;
};
