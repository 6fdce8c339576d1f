// The junction data service's base: its kind, framework and the geometry of
// the junction's own small world. Local coordinates are Web Mercator pixel
// coordinates at the service's level, relative to the junction centre, y
// southwards; heights in metres. The base converts world points to local
// ones, fits the camera to the junction (pitched or top-down) and keeps the
// resulting matrices.
#pragma once

#include <stdint.h>

#include "junction/vector_cross_types.h"
#include "render/math/camera.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

// Web Mercator half circumference and circumference (metres).
inline constexpr double kCrossHalfCircumference = 20037508.342789285;
inline constexpr double kCrossCircumference = 40075016.68557849;
// The circumference the posture's world units use.
inline constexpr double kCrossPostureCircumference = 40075016.68557857;
inline constexpr double kCrossDegToRad = 0.017453292519943;
// Levels of the local pixel grid.
inline constexpr int32_t kCrossBaseLevel = 20;
inline constexpr int32_t kCrossServiceLevel = 22;
// Kinds of service.
inline constexpr int32_t kCrossServiceKindBase = 0;
inline constexpr int32_t kCrossServiceKindJunction = 1;
// Margin of the fitted rectangle on each side (metres).
inline constexpr double kCrossFitMargin = 0.5;
inline constexpr float kCrossEpsilon = 1e-8f;

// The camera of a junction: height factor (m), field of view and pitch
// (degrees; 90 looks straight down), near and far (0 until the pitched fit
// fills them).
struct CrossCameraRecord {
  float height = 100.0f;
  float fov = 60.0f;
  float pitch = 0.0f;
  float nearPlane = 0.0f;
  float farPlane = 0.0f;
};

struct CrossViewport {
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 0;
  int16_t height = 0;
  float minDepth = 0.0f;
  float maxDepth = 1.0f;
};

// |(m15 - m14) / (m10 - m11)| of a column-major projection: its far plane.
float ProjectionFarPlane(const float m[16]);
// Column-major orthographic projection with depth mapped to 0..1.
void MakeCrossOrthoMatrix(float l, float r, float b, float t, float n, float f, float out[16]);

class CrossRoadsMapSvcBase {
 public:
  CrossRoadsMapSvcBase(vitrel::Framework* framework, int32_t level);
  virtual ~CrossRoadsMapSvcBase();
  CrossRoadsMapSvcBase(const CrossRoadsMapSvcBase&) = delete;
  CrossRoadsMapSvcBase& operator=(const CrossRoadsMapSvcBase&) = delete;

  virtual int32_t SetCrossDataBuf(const uint8_t* data, uint32_t length, VectorCrossOverlayData* overlay,
                                  CrossViewParams* params) = 0;
  virtual bool BuildGuideRoute() { return true; }
  virtual bool BuildRouteLabels() { return true; }
  virtual bool LayoutCross(vitrel::LayoutParameter* layout) = 0;
  virtual bool LayoutLabels(int32_t traceId, vitrel::LayoutParameter* layout) {
    (void)traceId;
    (void)layout;
    return false;
  }
  virtual void SetState(int32_t type, const int32_t* value) {
    (void)type;
    (void)value;
  }
  virtual void Build(VectorCrossOverlayData* overlay, CrossViewParams* params) {
    (void)overlay;
    (void)params;
  }
  virtual bool IsCrossType100() const { return false; }
  virtual void ClearCross() {}

  int32_t GetKind() const { return kind_; }
  vitrel::Framework* GetFramework() const { return framework_; }
  int32_t GetLevel() const { return level_; }

  // Local coordinates of a world point: Web Mercator metres with
  // `sourceLevel` -1, else integer pixel coordinates at that level.
  void ToLocal(double x, double y, double z, int32_t sourceLevel, int32_t out[3]) const;
  // World pixel coordinates of (x, y) metres at the service's level, halves
  // rounded up.
  void WorldPixel(double x, double y, int32_t out[2]) const;

  // Sets the camera looking at the junction pitched: returns eye and target
  // (local). Fills the record's near and far when they are 0.
  void FitPitchedCamera(const CrossViewParams& params, const double rect[4], int32_t width, int32_t height,
                        CrossCameraRecord* record, float mapAngle, vitrel::Vector3f* eye, vitrel::Vector3f* target);
  // Sets the camera straight above the junction.
  void FitTopDownCamera(const CrossViewParams& params, const double rect[4], int32_t width, int32_t height, float fov,
                        float mapAngle);

  float GetScale() const { return scale_; }
  float GetUnitsPerPixel() const { return unitsPerPixel_; }
  float GetSecondScale() const { return secondScale_; }
  const int32_t* GetOrigin() const { return origin_; }
  CrossCameraRecord& GetCameraRecord() { return cameraRecord_; }
  const float* GetViewMatrix() const { return view_.m; }
  const float* GetProjectionMatrix() const { return projection_.m; }
  const CrossViewport& GetViewport() const { return viewport_; }
  vitrel::Camera& GetCamera() { return camera_; }

 protected:
  // The common start of both fits; false when the camera is left as it was.
  bool FitStart(const double rect[4], int32_t width, int32_t height, float fovDegrees, float* fitDistance);

  int32_t kind_ = kCrossServiceKindBase;
  vitrel::Framework* framework_ = nullptr;
  int32_t level_;
  int32_t origin_[2] = {0, 0};
  float scale_ = 1.0f;
  float unitsPerPixel_ = 1.0f;
  float secondScale_ = 1.0f;
  CrossCameraRecord cameraRecord_;
  vitrel::Camera camera_;
  vitrel::Matrix4x4f view_ = vitrel::Matrix4x4f::Identity();
  vitrel::Matrix4x4f projection_ = vitrel::Matrix4x4f::Identity();
  CrossViewport viewport_;
};
