// Ground overlays of the SDK overlay engine: one image laid flat over a
// rectangle of the map. The options hold the rectangle in level-20 world
// units; the overlay holds the image, its bearing and its anchor.
//
// Threads: written by the overlay layer's peer under its lock (the bridge's
// reader) and read by the thread that draws the layer under the same lock.
#pragma once

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"

// Bearings closer than this to the held one change nothing (degrees).
inline constexpr double kGroundBearingEpsilon = 0.0000001;

class GLGroundOverlayOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  GLGroundOverlayOptions();

  // Two opposite corners (x1, y1), (x2, y2) in level-20 world units. When
  // the rectangle differs from the stored one it is stored with its minimum
  // corner and size (the options' bounds) and marked changed.
  void SetBounds(double x1, double y1, double x2, double y2);
  double X1() const { return x1_; }
  double Y1() const { return y1_; }
  double X2() const { return x2_; }
  double Y2() const { return y2_; }
  bool BoundsChanged() const { return boundsChanged_; }

 private:
  double x1_ = 0.0;
  double y1_ = 0.0;
  double x2_ = 0.0;
  double y2_ = 0.0;
  bool boundsChanged_ = false;
};

// Placeholder: stores its image, bearing and anchor; Draw draws nothing
// (the ground image renderer is not in this build).
class GLGroundOverlay : public GLOverlay, public GLSetterLog {
 public:
  // Brought into [0, 360); stored when it differs by more than
  // kGroundBearingEpsilon. A bearing that is not finite is ignored.
  void SetBearing(double degrees);
  double Bearing() const { return bearing_; }
  void SetAnchor(double u, double v);
  double AnchorU() const { return anchorU_; }
  double AnchorV() const { return anchorV_; }
  // May be null or empty: the overlay then shows no image.
  void SetImage(orvo_common::ImageRef image);
  const orvo_common::ImageRef& Image() const { return image_; }

  void SetHidden(bool hidden) override;
  void SetAlpha(float alpha) override;

 private:
  double bearing_ = 0.0;
  double anchorU_ = 0.0;
  double anchorV_ = 0.0;
  orvo_common::ImageRef image_;
};
