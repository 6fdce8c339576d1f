// Custom extruded buildings (type code 15) and contour lines computed from
// altitude samples (type code 26).
#pragma once

#include <stdint.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"

// Heights the building overlay draws; -1 keeps the item's own height.
inline constexpr int32_t kBuildingMinHeight = 1;
inline constexpr int32_t kBuildingMaxHeight = 1000;
inline constexpr int32_t kBuildingKeepHeight = -1;

struct BuildingItem {
  std::vector<std::pair<double, double>> points;  // footprint, level-20 world units
  int32_t height = 0;
  int32_t heightScale = 0;
  std::array<float, 4> topColor = {0.0f, 0.0f, 0.0f, 0.0f};   // red, green, blue, alpha
  std::array<float, 4> sideColor = {0.0f, 0.0f, 0.0f, 0.0f};  // red, green, blue, alpha
  bool visible = true;
};

// Placeholder: keeps the building items it is given (heights brought into
// range); it extrudes and draws nothing (the building renderer is not in
// this build).
class GLBuildingOverlay : public GLOverlay, public GLSetterLog {
 public:
  // Replaces the items; every item whose height is not -1 gets its height
  // clamped into 1..1000 and its height scale set to 1.
  void SetBuildings(std::vector<std::shared_ptr<BuildingItem>> buildings);
  const std::vector<std::shared_ptr<BuildingItem>>& Buildings() const { return buildings_; }

 private:
  std::vector<std::shared_ptr<BuildingItem>> buildings_;
};

// Defaults of new contour options.
inline constexpr float kContourDefaultMaxZoom = 20.0f;
inline constexpr float kContourDefaultMinZoom = 15.0f;
inline constexpr float kContourDefaultAltitudeStep = 200.0f;
inline constexpr int32_t kContourDefaultColor = static_cast<int32_t>(0xFFCCCCCCu);
inline constexpr double kContourDefaultLineWidth = 3.0;
// Doubles per sample: x, y (level-20 world units), altitude.
inline constexpr int32_t kDoublesPerContourSample = 3;

class GLContourLineOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  GLContourLineOptions();
  void SetZoomRange(float maxZoom, float minZoom);
  void SetAltitudeRange(float minAltitude, float maxAltitude);
  void SetAltitudeStep(float step);
  void SetColor(int32_t argb);
  void SetLineWidth(double width);

  float MaxZoom() const { return maxZoom_; }
  float MinZoom() const { return minZoom_; }
  float MinAltitude() const { return minAltitude_; }
  float MaxAltitude() const { return maxAltitude_; }
  float AltitudeStep() const { return altitudeStep_; }
  int32_t Color() const { return color_; }
  double LineWidth() const { return lineWidth_; }
  // The samples, three doubles each (x, y, altitude).
  std::vector<double>& Samples() { return samples_; }
  const std::vector<double>& Samples() const { return samples_; }

 private:
  float maxZoom_ = kContourDefaultMaxZoom;
  float minZoom_ = kContourDefaultMinZoom;
  float minAltitude_ = 0.0f;
  float maxAltitude_ = 0.0f;
  float altitudeStep_ = kContourDefaultAltitudeStep;
  int32_t color_ = kContourDefaultColor;
  double lineWidth_ = kContourDefaultLineWidth;
  std::vector<double> samples_;
};
