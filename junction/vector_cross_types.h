// The records of a vector junction view: the attribute block the caller
// hands over with each package (VectorCrossAttr), the scene record that the
// overlay's setters and the junction-view scene fill together
// (VectorCrossOverlayData), the view configuration the scene fills
// (CrossViewParams), and the caller's out-record (VectorCrossModelInfo).
// Fields the engine does not read are carried through unread.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

// Viewport of the attribute block when the caller names none.
inline constexpr int32_t kVectorCrossDefaultViewportMax = 400;
// Zoom level of the scene's pixel coordinates when the scene names none.
inline constexpr int32_t kVectorCrossDefaultZoomLevel = 20;
// modelType before a package named one.
inline constexpr int8_t kVectorCrossNoModelType = -1;
inline constexpr int32_t kVectorCrossMatrixSize = 16;

struct VectorCrossAttr {
  uint8_t isDay = 1;  // nonzero: day images; 0: night images
  uint8_t reserved0 = 1;
  float reservedSizes[2] = {20.0f, 16.0f};
  float labelScale = 1.0f;
  uint8_t reserved1[8] = {};
  // Guide-line colour R, G, B, A.
  uint8_t guideColor[4] = {0, 0, 0, 0};
  // Guide-line style group: four pairs, one word, then s0 to s3.
  float stylePairs[8] = {};
  int32_t styleMode = 0;
  float styleValues[4] = {};
  uint8_t reserved2 = 0;
  int32_t minX = 0;
  int32_t minY = 0;
  int32_t maxX = kVectorCrossDefaultViewportMax;
  int32_t maxY = kVectorCrossDefaultViewportMax;
  int32_t reserved3 = 0;
};

// A point of the scene (only x and y are read by the overlay).
struct VectorCrossPoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
};

struct VectorCrossOverlayData {
  VectorCrossOverlayData();

  // Car position: pixel coordinates of a 256-pixel-tile world at the
  // configuration's zoom level, its height and heading (degrees).
  double carX = 0.0;
  double carY = 0.0;
  double carZ = 0.0;
  int32_t carAngle = 0;
  int32_t carTextureId = 0;
  // Guide-arrow textures: the one set with the flag on, the one set with it
  // off.
  int32_t arrowTextureIdOn = 0;
  int32_t arrowTextureIdOff = 0;
  int32_t alternativeArrowTextureId = 0;
  int32_t bkTextureResId = 0;
  float guideLineWidth = 0.0f;
  float guideLineExtra = 0.0f;
  std::vector<VectorCrossPoint> guidePoints;
  int32_t exitCount = 0;
  float exitLabelHeight = 0.0f;
  std::vector<VectorCrossPoint> exits;
  float labelMatrix[kVectorCrossMatrixSize];
  std::vector<uint8_t> extra;
  VectorCrossAttr attr;
  // The textures drawn last for the guide line and the car.
  vitrel::SmartPtr<vitrel::RefCounted> guideLineTexture;
  vitrel::SmartPtr<vitrel::RefCounted> carTexture;
};

struct VectorCrossAreaRect {
  int32_t xmin = 0;
  int32_t ymin = 0;
  int32_t xmax = 0;
  int32_t ymax = 0;
  bool operator==(const VectorCrossAreaRect& o) const {
    return xmin == o.xmin && ymin == o.ymin && xmax == o.xmax && ymax == o.ymax;
  }
  bool operator!=(const VectorCrossAreaRect& o) const { return !(*this == o); }
};

struct CrossViewParams {
  CrossViewParams();

  uint8_t reserved0[80] = {};
  float labelHeading = 0.0f;  // degrees
  float reserved1 = 60.0f;
  float reserved2 = 0.0f;
  float pixelRatio = 1.0f;
  VectorCrossAreaRect areaRect;
  float viewMatrix[kVectorCrossMatrixSize];
  float projectionMatrix[kVectorCrossMatrixSize];
  float reserved3 = 0.0f;
  float carBaseHeight = 0.0f;
  uint8_t crossPictType = 0;
  int8_t modelType = kVectorCrossNoModelType;
  uint8_t hasScenery = 0;
  uint8_t sceneryOff = 0;
  uint8_t noGuideLine = 0;
  uint8_t alwaysDrawCar = 0;
  int32_t zoomLevel = kVectorCrossDefaultZoomLevel;
  float positionScale = 1.0f;
  uint8_t reserved4[8] = {};
};

struct VectorCrossModelInfo {
  int32_t modelType = 0;
};
