/*
 * Holds the setters of the options for the two model kinds, which the overlays that draw them read
 * through the getters. A setter passes its own name to Note and stores its value unchecked, so
 * range checks are left to callers and readers. Both kinds share SetPosition, which also places
 * the bounds. Textures, model data and image lists are moved in rather than copied.
 */
#include "OrvoCommon/gl_model_overlays.h"

#include <cmath>
#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"

GL3DModelOptions::GL3DModelOptions() : GLModelPlacedOptions(orvo_common::kTypeModel) {}

void GL3DModelOptions::SetTexture(orvo_common::ImageRef texture) {
  Note("SetTexture");
  texture_ = std::move(texture);
}

void GLModelPlacedOptions::SetPosition(double latitude, double longitude, double worldX, double worldY) {
  Note("SetPosition");
  latitude_ = latitude;
  longitude_ = longitude;
  worldX_ = worldX;
  worldY_ = worldY;
  // The bounds are a box of zero size at the world position, not the extent of the model, so a
  // test against them sees a single point.
  SetBoundRect(Rect{worldX, worldY, 0.0, 0.0});
}

void GL3DModelOptions::SetRotation(double degrees) {
  Note("SetRotation");
  rotation_ = degrees;
}

void GL3DModelOptions::SetFixedLength(double length) {
  Note("SetFixedLength");
  fixedLength_ = length;
}

void GL3DModelOptions::SetAltitude(double altitude) {
  Note("SetAltitude");
  altitude_ = altitude;
}

void GL3DModelOptions::SetModelData(std::shared_ptr<const std::string> data) {
  Note("SetModelData");
  modelData_ = std::move(data);
}

GLTFOverlayOptions::GLTFOverlayOptions() : GLModelPlacedOptions(orvo_common::kTypeGltf) {}

void GLTFOverlayOptions::SetRotation(double x, double y, double z) {
  Note("SetRotation");
  rotationX_ = x;
  rotationY_ = y;
  rotationZ_ = z;
}

void GLTFOverlayOptions::SetAltitude(double altitude) {
  Note("SetAltitude");
  altitude_ = altitude;
}

void GLTFOverlayOptions::SetScale(double scale) {
  Note("SetScale");
  scale_ = scale;
}

void GLTFOverlayOptions::SetModelData(std::shared_ptr<const GLByteString> data) {
  Note("SetModelData");
  modelData_ = std::move(data);
}

void GLTFOverlayOptions::SetAnimationIndex(int32_t index) {
  Note("SetAnimationIndex");
  animationIndex_ = index;
}

void GLTFOverlayOptions::SetZoomRange(float maxZoom, float minZoom) {
  Note("SetZoomRange");
  maxZoom_ = maxZoom;
  minZoom_ = minZoom;
}

void GLTFOverlayOptions::SetGlbFormat(bool glb) {
  Note("SetGlbFormat");
  glb_ = glb;
}

void GLTFOverlayOptions::AddResource(const std::string& name, const std::string& bytes) {
  Note("AddResource");
  resources_.emplace(name, bytes);
}

void GLTFOverlayOptions::SetInfoWindowImages(std::vector<orvo_common::ImageRef> images) {
  Note("SetInfoWindowImages");
  infoWindowImages_ = std::move(images);
}

void GLTFOverlayOptions::GrowBox(const float minimum[3], const float maximum[3]) {
  // A NaN operand leaves the side as it was.
  for (int i = 0; i < 3; ++i) {
    // Both sides start at 0, so the box keeps the anchor inside: a draw spanning 2 to 5 gives 0 to
    // 5, and a later one spanning -1 to 3 widens it to -1 to 5.
    boxMinimum_[i] = std::fmin(boxMinimum_[i], minimum[i]);
    boxMaximum_[i] = std::fmax(boxMaximum_[i], maximum[i]);
  }
}
