// The single-model kinds of the SDK overlay engine: the OBJ model (type code
// 12) with its options, and the glTF model (type code 13) with its options,
// tap state and playback state.
//
// Threads: options and overlays are written by the overlay layer's peer
// under its lock; the tap state and the playback state are also read and
// written by the thread that draws the models, so both are atomic.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"

// Playback states of a glTF model's animation.
inline constexpr int32_t kGltfPlaybackIdle = 0;
inline constexpr int32_t kGltfPlaybackPlaying = 2;
inline constexpr int32_t kGltfPlaybackStopped = 3;

// Bytes handed over whole, such as a model file: sized once and filled by
// whoever makes them (not zeroed first), then only read.
class GLByteString {
 public:
  GLByteString() = default;
  explicit GLByteString(size_t size) : data_(size > 0 ? new char[size] : nullptr), size_(size) {}
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return std::string_view(data_.get(), size_); }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

class GLModelOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  GLModelOptions();
  void SetTexture(orvo_common::ImageRef texture);
  // The geographic position with its level-20 world position.
  void SetPosition(double latitude, double longitude, double worldX, double worldY);
  void SetRotation(double degrees);
  void SetFixedLength(double length);
  void SetAltitude(double altitude);
  void SetModelData(std::shared_ptr<const std::string> data);

  const orvo_common::ImageRef& Texture() const { return texture_; }
  double Latitude() const { return latitude_; }
  double Longitude() const { return longitude_; }
  double WorldX() const { return worldX_; }
  double WorldY() const { return worldY_; }
  double Rotation() const { return rotation_; }
  double FixedLength() const { return fixedLength_; }
  double Altitude() const { return altitude_; }
  const std::shared_ptr<const std::string>& ModelData() const { return modelData_; }

 private:
  orvo_common::ImageRef texture_;
  double latitude_ = 0.0;
  double longitude_ = 0.0;
  double worldX_ = 0.0;
  double worldY_ = 0.0;
  double rotation_ = 0.0;
  double fixedLength_ = 0.0;
  double altitude_ = 0.0;
  std::shared_ptr<const std::string> modelData_;
};

// Placeholder: stores its fixed-size settings and info-window state; it
// parses and draws no model (the OBJ renderer is not in this build).
class GLObjModelOverlay : public GLOverlay, public GLSetterLog {
 public:
  void SetFixedDisplaySizeEnabled(bool enabled);
  void SetFixedDisplaySize(double x, double y);
  bool FixedDisplaySizeEnabled() const { return fixedSizeEnabled_; }
  double FixedDisplaySizeX() const { return fixedSizeX_; }
  double FixedDisplaySizeY() const { return fixedSizeY_; }

  bool IsInfoWindowShown() const { return infoWindowShown_; }
  void SetInfoWindowShown(bool shown) { infoWindowShown_ = shown; }
  int32_t InfoWindowOffsetX() const { return 0; }
  int32_t InfoWindowOffsetY() const { return 0; }

 private:
  bool fixedSizeEnabled_ = false;
  double fixedSizeX_ = 0.0;
  double fixedSizeY_ = 0.0;
  bool infoWindowShown_ = false;
};

class GLGltfOverlayOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  GLGltfOverlayOptions();
  // The geographic position with its level-20 world position.
  void SetPosition(double latitude, double longitude, double worldX, double worldY);
  void SetRotation(double x, double y, double z);
  void SetAltitude(double altitude);
  void SetScale(double scale);
  void SetModelData(std::shared_ptr<const GLByteString> data);
  void SetAnimationIndex(int32_t index);
  void SetZoomRange(float maxZoom, float minZoom);
  void SetGlbFormat(bool glb);
  // Inserts the resource under its name; a name held already keeps its
  // first bytes.
  void AddResource(const std::string& name, const std::string& bytes);
  // Replaces the list.
  void SetInfoWindowImages(std::vector<orvo_common::ImageRef> images);

  double Latitude() const { return latitude_; }
  double Longitude() const { return longitude_; }
  double WorldX() const { return worldX_; }
  double WorldY() const { return worldY_; }
  double RotationX() const { return rotationX_; }
  double RotationY() const { return rotationY_; }
  double RotationZ() const { return rotationZ_; }
  double Altitude() const { return altitude_; }
  double Scale() const { return scale_; }
  const std::shared_ptr<const GLByteString>& ModelData() const { return modelData_; }
  int32_t AnimationIndex() const { return animationIndex_; }
  float MaxZoom() const { return maxZoom_; }
  float MinZoom() const { return minZoom_; }
  bool GlbFormat() const { return glb_; }
  const std::map<std::string, std::string>& Resources() const { return resources_; }
  const std::vector<orvo_common::ImageRef>& InfoWindowImages() const { return infoWindowImages_; }

  // The tap state the model renderer reads at each draw.
  void FlipTapState() { tapped_.store(!tapped_.load(std::memory_order_acquire), std::memory_order_release); }
  bool TapState() const { return tapped_.load(std::memory_order_acquire); }

 private:
  double latitude_ = 0.0;
  double longitude_ = 0.0;
  double worldX_ = 0.0;
  double worldY_ = 0.0;
  double rotationX_ = 0.0;
  double rotationY_ = 0.0;
  double rotationZ_ = 0.0;
  double altitude_ = 0.0;
  double scale_ = 1.0;
  std::shared_ptr<const GLByteString> modelData_;
  int32_t animationIndex_ = 0;
  float maxZoom_ = 0.0f;
  float minZoom_ = 0.0f;
  bool glb_ = false;
  std::map<std::string, std::string> resources_;
  std::vector<orvo_common::ImageRef> infoWindowImages_;
  std::atomic<bool> tapped_{false};
};

// Placeholder: keeps the model's playback state and animation count as the
// model renderer would set them; it parses and draws no model (the glTF
// renderer is not in this build) and its screen hit test answers no hit.
class GLGltfOverlay : public GLOverlay {
 public:
  void SetPlaybackState(int32_t state) { playback_.store(state, std::memory_order_release); }
  int32_t PlaybackState() const { return playback_.load(std::memory_order_acquire); }
  // The animations the loaded model has and the one that plays.
  void SetAnimations(int32_t count, int32_t current);
  // True in state 3, or in state 2 while no animation is current (the
  // current index is not below the number of animations).
  bool IsAnimationStopped() const;
  bool HitTestScreen(double x, double y) const {
    (void)x;
    (void)y;
    return false;
  }

 private:
  std::atomic<int32_t> playback_{kGltfPlaybackIdle};
  std::atomic<int32_t> animationCount_{0};
  std::atomic<int32_t> currentAnimation_{0};
};
