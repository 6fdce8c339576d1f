#include "OrvoCommon/gl_marker_overlay.h"

#include <math.h>

#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"

namespace {

constexpr float kMarkerFullTurnDegrees = 360.0f;

}  // namespace

GLMarkerOptions::GLMarkerOptions() : GLOverlayOptions(orvo_common::kTypeMarker) { SetLevel(kMarkerDefaultLevel); }

void GLMarkerOptions::SetPosition(double x, double y) {
  Note("SetPosition");
  x_ = x;
  y_ = y;
  SetBoundRect(Rect{x, y, 0.0, 0.0});
}

void GLMarkerOptions::SetAltitude(float altitude) {
  Note("SetAltitude");
  if (altitude < 0.0f) return;
  altitude_ = altitude;
}

void GLMarkerOptions::SetTitle(const std::string& title) {
  Note("SetTitle");
  title_ = title;
}

void GLMarkerOptions::SetAnchorU(float u) {
  Note("SetAnchorU");
  anchorU_ = u;
}

void GLMarkerOptions::SetAnchorV(float v) {
  Note("SetAnchorV");
  anchorV_ = v;
}

void GLMarkerOptions::SetAngleOffset(float degrees) {
  Note("SetAngleOffset");
  angleOffset_ = degrees;
}

void GLMarkerOptions::SetRotate(float degrees) {
  Note("SetRotate");
  rotate_ = degrees;
}

void GLMarkerOptions::SetPeriod(int32_t period) {
  Note("SetPeriod");
  period_ = period;
}

void GLMarkerOptions::SetScreenX(int32_t x) {
  Note("SetScreenX");
  screenX_ = x;
}

void GLMarkerOptions::SetScreenY(int32_t y) {
  Note("SetScreenY");
  screenY_ = y;
}

void GLMarkerOptions::SetViewMode(bool viewMode) {
  Note("SetViewMode");
  viewMode_ = viewMode;
}

void GLMarkerOptions::SetOffsetX(int32_t x) {
  Note("SetOffsetX");
  offsetX_ = x;
}

void GLMarkerOptions::SetOffsetY(int32_t y) {
  Note("SetOffsetY");
  offsetY_ = y;
}

void GLMarkerOptions::SetFlat(bool flat) {
  Note("SetFlat");
  flat_ = flat;
}

void GLMarkerOptions::SetAlpha(float alpha) {
  Note("SetAlpha");
  alpha_ = alpha;
}

void GLMarkerOptions::SetCollisionDetection(bool on) {
  Note("SetCollisionDetection");
  collisionDetection_ = on;
}

void GLMarkerOptions::SetIcons(std::vector<orvo_common::ImageRef> icons) {
  Note("SetIcons");
  icons_ = std::move(icons);
}

void GLMarkerOptions::SetTop(bool top) {
  top_ = top;
  UpdateTopLevel();
}

void GLMarkerOptions::SetZIndex(int32_t zIndex) {
  Note("SetZIndex");
  GLOverlayOptions::SetZIndex(zIndex);
  UpdateTopLevel();
}

void GLMarkerOptions::UpdateTopLevel() {
  if (top_ || GetZIndex() == INT32_MAX) {
    if (Level() != kMarkerTopLevel) {
      levelBelowTop_ = Level();
      SetLevel(kMarkerTopLevel);
    }
  } else if (Level() == kMarkerTopLevel) {
    SetLevel(levelBelowTop_);
  }
}

bool GLMarkerOptions::IsInBounds(const Rect& view) const {
  if (viewMode_) return true;
  return GLOverlayOptions::IsInBounds(view);
}

void GLMarkerOverlay::ApplyOptions(GLMarkerOptions* options) {
  Note("ApplyOptions");
  if (options == nullptr) return;
  SetOptions(options);
  if (!options->ViewMode()) {
    x_ = options->PositionX();
    y_ = options->PositionY();
  }
  const float angle =
      fmodf(kMarkerFullTurnDegrees - fmodf(options->Rotate(), kMarkerFullTurnDegrees), kMarkerFullTurnDegrees);
  rotateAngle_ = angle;
  options->SetRotate(angle);
  icons_ = options->Icons();
  SetAlpha(options->Alpha());
  RequestRedraw();
}

void GLMarkerOverlay::GetPosition(double* x, double* y) const {
  const auto* options = dynamic_cast<const GLMarkerOptions*>(GetOptions());
  *x = options != nullptr ? options->PositionX() : 0.0;
  *y = options != nullptr ? options->PositionY() : 0.0;
}

float GLMarkerOverlay::GetHeight() const {
  const auto* options = dynamic_cast<const GLMarkerOptions*>(GetOptions());
  return options != nullptr ? options->Altitude() : 0.0f;
}

int32_t GLMarkerOverlay::InfoWindowOffsetX() const {
  const auto* options = dynamic_cast<const GLMarkerOptions*>(GetOptions());
  return options != nullptr ? options->OffsetX() : 0;
}

int32_t GLMarkerOverlay::InfoWindowOffsetY() const {
  const auto* options = dynamic_cast<const GLMarkerOptions*>(GetOptions());
  return options != nullptr ? options->OffsetY() : 0;
}
