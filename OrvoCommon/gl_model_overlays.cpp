#include "OrvoCommon/gl_model_overlays.h"

#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"

GLModelOptions::GLModelOptions() : GLOverlayOptions(orvo_common::kTypeModel) {}

void GLModelOptions::SetTexture(orvo_common::ImageRef texture) {
  Note("SetTexture");
  texture_ = std::move(texture);
}

void GLModelOptions::SetPosition(double latitude, double longitude, double worldX, double worldY) {
  Note("SetPosition");
  latitude_ = latitude;
  longitude_ = longitude;
  worldX_ = worldX;
  worldY_ = worldY;
  SetBoundRect(Rect{worldX, worldY, 0.0, 0.0});
}

void GLModelOptions::SetRotation(double degrees) {
  Note("SetRotation");
  rotation_ = degrees;
}

void GLModelOptions::SetFixedLength(double length) {
  Note("SetFixedLength");
  fixedLength_ = length;
}

void GLModelOptions::SetAltitude(double altitude) {
  Note("SetAltitude");
  altitude_ = altitude;
}

void GLModelOptions::SetModelData(std::shared_ptr<const std::string> data) {
  Note("SetModelData");
  modelData_ = std::move(data);
}

void GLObjModelOverlay::SetFixedDisplaySizeEnabled(bool enabled) {
  Note("SetFixedDisplaySizeEnabled");
  fixedSizeEnabled_ = enabled;
}

void GLObjModelOverlay::SetFixedDisplaySize(double x, double y) {
  Note("SetFixedDisplaySize");
  fixedSizeX_ = x;
  fixedSizeY_ = y;
}

GLGltfOverlayOptions::GLGltfOverlayOptions() : GLOverlayOptions(orvo_common::kTypeGltf) {}

void GLGltfOverlayOptions::SetPosition(double latitude, double longitude, double worldX, double worldY) {
  Note("SetPosition");
  latitude_ = latitude;
  longitude_ = longitude;
  worldX_ = worldX;
  worldY_ = worldY;
  SetBoundRect(Rect{worldX, worldY, 0.0, 0.0});
}

void GLGltfOverlayOptions::SetRotation(double x, double y, double z) {
  Note("SetRotation");
  rotationX_ = x;
  rotationY_ = y;
  rotationZ_ = z;
}

void GLGltfOverlayOptions::SetAltitude(double altitude) {
  Note("SetAltitude");
  altitude_ = altitude;
}

void GLGltfOverlayOptions::SetScale(double scale) {
  Note("SetScale");
  scale_ = scale;
}

void GLGltfOverlayOptions::SetModelData(std::shared_ptr<const GLByteString> data) {
  Note("SetModelData");
  modelData_ = std::move(data);
}

void GLGltfOverlayOptions::SetAnimationIndex(int32_t index) {
  Note("SetAnimationIndex");
  animationIndex_ = index;
}

void GLGltfOverlayOptions::SetZoomRange(float maxZoom, float minZoom) {
  Note("SetZoomRange");
  maxZoom_ = maxZoom;
  minZoom_ = minZoom;
}

void GLGltfOverlayOptions::SetGlbFormat(bool glb) {
  Note("SetGlbFormat");
  glb_ = glb;
}

void GLGltfOverlayOptions::AddResource(const std::string& name, const std::string& bytes) {
  Note("AddResource");
  resources_.emplace(name, bytes);
}

void GLGltfOverlayOptions::SetInfoWindowImages(std::vector<orvo_common::ImageRef> images) {
  Note("SetInfoWindowImages");
  infoWindowImages_ = std::move(images);
}

void GLGltfOverlay::SetAnimations(int32_t count, int32_t current) {
  animationCount_.store(count, std::memory_order_release);
  currentAnimation_.store(current, std::memory_order_release);
}

bool GLGltfOverlay::IsAnimationStopped() const {
  const int32_t state = PlaybackState();
  if (state == kGltfPlaybackStopped) return true;
  return state == kGltfPlaybackPlaying &&
         currentAnimation_.load(std::memory_order_acquire) >= animationCount_.load(std::memory_order_acquire);
}
