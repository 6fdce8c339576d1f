#include "OrvoCommon/gl_ground_overlay.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"

namespace {

constexpr double kGroundFullTurnDegrees = 360.0;

}  // namespace

GLGroundOverlayOptions::GLGroundOverlayOptions() : GLOverlayOptions(orvo_common::kTypeGround) {}

void GLGroundOverlayOptions::SetBounds(double x1, double y1, double x2, double y2) {
  Note("SetBounds");
  if (x1 == x1_ && y1 == y1_ && x2 == x2_ && y2 == y2_) return;
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  SetBoundRect(Rect{std::min(x1, x2), std::min(y1, y2), fabs(x2 - x1), fabs(y2 - y1)});
  boundsChanged_ = true;
}

void GLGroundOverlay::SetBearing(double degrees) {
  Note("SetBearing");
  if (!std::isfinite(degrees)) return;
  double bearing = fmod(degrees, kGroundFullTurnDegrees);
  if (bearing < 0.0) bearing += kGroundFullTurnDegrees;
  if (bearing >= kGroundFullTurnDegrees) bearing -= kGroundFullTurnDegrees;  // -tiny + 360 rounds to 360
  if (fabs(bearing - bearing_) <= kGroundBearingEpsilon) return;
  bearing_ = bearing;
  RequestRedraw();
}

void GLGroundOverlay::SetAnchor(double u, double v) {
  Note("SetAnchor");
  anchorU_ = u;
  anchorV_ = v;
  RequestRedraw();
}

void GLGroundOverlay::SetImage(orvo_common::ImageRef image) {
  Note("SetImage");
  image_ = std::move(image);
  RequestRedraw();
}

void GLGroundOverlay::SetHidden(bool hidden) {
  Note("SetHidden");
  GLOverlay::SetHidden(hidden);
}

void GLGroundOverlay::SetAlpha(float alpha) {
  Note("SetAlpha");
  GLOverlay::SetAlpha(alpha);
}
