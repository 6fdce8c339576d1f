// The options of the single-model kinds of the SDK overlay engine: the OBJ
// model (type code 12), and the glTF model (type code 13) with its tap state
// and extent. Their overlays draw in the SDK models' module (model/).
//
// Threads: options and overlays are written by the overlay layer's peer
// under its lock; the tap state is also read by the thread that draws the models, so it is
// atomic; the extent is grown and read by that thread only.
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

// The visible zoom range of a glTF model by default.
inline constexpr float kGltfDefaultMaxZoom = 20.0f;
inline constexpr float kGltfDefaultMinZoom = 3.0f;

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

// What both model kinds share: the geographic position with its level-20
// world position, which also anchors the options' bounds.
class GLModelPlacedOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  explicit GLModelPlacedOptions(int32_t typeCode) : GLOverlayOptions(typeCode) {}
  void SetPosition(double latitude, double longitude, double worldX, double worldY);

  double Latitude() const { return latitude_; }
  double Longitude() const { return longitude_; }
  double WorldX() const { return worldX_; }
  double WorldY() const { return worldY_; }

 private:
  double latitude_ = 0.0;
  double longitude_ = 0.0;
  double worldX_ = 0.0;
  double worldY_ = 0.0;
};

class GL3DModelOptions : public GLModelPlacedOptions {
 public:
  GL3DModelOptions();
  void SetTexture(orvo_common::ImageRef texture);
  void SetRotation(double degrees);
  void SetFixedLength(double length);
  void SetAltitude(double altitude);
  void SetModelData(std::shared_ptr<const std::string> data);

  const orvo_common::ImageRef& Texture() const { return texture_; }
  double Rotation() const { return rotation_; }
  double FixedLength() const { return fixedLength_; }
  double Altitude() const { return altitude_; }
  const std::shared_ptr<const std::string>& ModelData() const { return modelData_; }

 private:
  orvo_common::ImageRef texture_;
  double rotation_ = 0.0;
  double fixedLength_ = 0.0;
  double altitude_ = 0.0;
  std::shared_ptr<const std::string> modelData_;
};

class GLTFOverlayOptions : public GLModelPlacedOptions {
 public:
  GLTFOverlayOptions();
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

  // The model's extent about its anchor in world units: starts at the
  // anchor (all 0) and only grows, by every draw; read by the tap test.
  void GrowBox(const float minimum[3], const float maximum[3]);
  const float* BoxMinimum() const { return boxMinimum_; }
  const float* BoxMaximum() const { return boxMaximum_; }

  // The tap state the model renderer reads at each draw.
  void FlipTapState() { tapped_.store(!tapped_.load(std::memory_order_acquire), std::memory_order_release); }
  bool TapState() const { return tapped_.load(std::memory_order_acquire); }

 private:
  double rotationX_ = 0.0;
  double rotationY_ = 0.0;
  double rotationZ_ = 0.0;
  double altitude_ = 0.0;
  double scale_ = 1.0;
  std::shared_ptr<const GLByteString> modelData_;
  int32_t animationIndex_ = 0;
  float maxZoom_ = kGltfDefaultMaxZoom;
  float minZoom_ = kGltfDefaultMinZoom;
  float boxMinimum_[3] = {0.0f, 0.0f, 0.0f};
  float boxMaximum_[3] = {0.0f, 0.0f, 0.0f};
  bool glb_ = false;
  std::map<std::string, std::string> resources_;
  std::vector<orvo_common::ImageRef> infoWindowImages_;
  std::atomic<bool> tapped_{false};
};
