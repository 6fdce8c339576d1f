// The records of a vector junction view: the attribute block the caller
// hands over with each package (VectorCrossAttr), the scene record that the
// overlay's setters and the junction-view scene fill together
// (VectorCrossOverlayData), the view configuration the scene fills
// (CrossViewParams), and the caller's out-record (VectorCrossModelInfo).
// Fields the engine does not read are carried through unread.
#pragma once

#include <stdint.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "junction/cross_route_mesh.h"
#include "render/base/ref_counted.h"

namespace glyph {
class RenderRS;
}
namespace vitrel {
class Framework;
}

// The card text renderer the junction's cards draw their texts with (none:
// texts are left out) and its glyph engine.
struct CrossCardText {
  glyph::RenderRS* renderer = nullptr;
  int32_t engineId = 0;
};
// The card text renderer of a view.
using CrossCardTextSource = std::function<CrossCardText(const vitrel::Framework* view)>;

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

  // The junction view's fields.
  // Current position on the route (world pixel units of the route points).
  double positionX = 0.0;
  double positionY = 0.0;
  // Non-zero: pitched views without a route line draw the arrow 1.5 times
  // as wide.
  int32_t arrowWidening = 0;
  // Navigation line width times the service's scale (and the widening).
  float guideArrowWidth = 0.0f;
  // The service's second scale (always 1).
  float outputScale = 1.0f;
  // The navigation route in local coordinates, trimmed to the visible
  // ground of a pitched view.
  std::vector<VectorCrossPoint> routePoints;
  // Local positions of the route-label point pairs and their two id words.
  std::vector<VectorCrossPoint> routeLabelPoints;
  std::vector<std::pair<int32_t, int32_t>> routeLabelIds;
  // Orthographic projection of the fitted rectangle.
  float orthoMatrix[kVectorCrossMatrixSize];
  // The posture's route samples while a glide is possible (not owned).
  const std::vector<std::array<double, 3>>* routeSamples = nullptr;

  // The textures drawn last for the guide line and the car.
  vitrel::SmartPtr<vitrel::RefCounted> guideLineTexture;
  vitrel::SmartPtr<vitrel::RefCounted> carTexture;
  // Makes the tessellator of the route lines (empty: the junction draws no
  // guide arrow).
  CrossRouteMeshFactory routeMeshFactory;
  // The view's card text renderer (empty: the cards draw no text).
  CrossCardTextSource cardTextSource;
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

  // The junction view's fields.
  // Midpoint of the bounds and the bounds (min x, min y, max x, max y),
  // Web Mercator metres.
  double centre[2] = {};
  double bounds[4] = {};
  // The blob's quantisation frame (x, y of its two corners).
  double modelOrigin[2] = {};
  double modelFarCorner[2] = {};
  float mapAngle = 0.0f;         // degrees
  float topDownFov = 60.0f;      // degrees, for the unpitched fit
  float unitsPerPixel = 1.0f;    // after the camera fit
  float naviLineWidth = 0.0f;    // first value of the navigation line
  float naviLineValue = 0.0f;    // second value (0 without points)
  uint8_t showType = 0;          // kCrossShowType*
  uint8_t crossType = 0;         // common-data cross type (255 for -1) or derived
  uint8_t pitched = 0;           // the common camera is pitched
  uint8_t backdropPresent = 0;   // a backdrop record with both codes
  uint8_t routeLinePresent = 0;  // navigation line value above 1e-5
  uint8_t showCar = 0;
  int32_t level = 0;       // the service's local level
  float dataScale = 1.0f;  // common-data "scale"

  // The bounds fitted to the viewport's aspect with 0.5 m margins: x0, y0,
  // x1, y1.
  void FittedRect(double out[4]) const;
};

// Show types of CrossViewParams.
inline constexpr uint8_t kCrossShowNone = 0;
inline constexpr uint8_t kCrossShowLabels = 1;
inline constexpr uint8_t kCrossShowKeys = 2;

struct VectorCrossModelInfo {
  int32_t modelType = 0;
};
